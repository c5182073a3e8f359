#pragma once

namespace kestrix {

// Column types of a Jet table, as the file stores them.
enum class JetType {
    Boolean,
    Byte,
    Integer,
    LongInteger,
    Currency,
    Single,
    Double,
    DateTime,
    Binary,
    Text,
    Ole,
    Memo,
    Guid,
    Decimal,
    Complex,
    Unknown,
};

}  // namespace kestrix
