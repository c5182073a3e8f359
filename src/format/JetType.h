#pragma once

#include <array>
#include <cstdint>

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
    LargeNumber,   // Access 2016 and later: a signed 64-bit whole number
    ExtendedDate,  // Access 2019 and later: a date to 100 ns from year 1 to 9999, as text
    Unknown,
};

// What the file format fixes for one column type, for reading and writing alike.
struct JetTypeFacts {
    JetType type;
    std::uint8_t code;       // the type byte of a column definition
    std::uint8_t fixedSize;  // bytes of a fixed-length column; 0 when its length varies
    bool longValue;          // kept on long-value pages, the row holding a 12-byte reference
    bool inNullMask;         // no bytes in the row: the null mask bit is the value (Yes/No)
};

// One entry a type, in the order of the enum.
inline constexpr std::array<JetTypeFacts, 18> kJetTypeFacts{{
    {JetType::Boolean, 0x01, 1, false, true},
    {JetType::Byte, 0x02, 1, false, false},
    {JetType::Integer, 0x03, 2, false, false},
    {JetType::LongInteger, 0x04, 4, false, false},
    {JetType::Currency, 0x05, 8, false, false},
    {JetType::Single, 0x06, 4, false, false},
    {JetType::Double, 0x07, 8, false, false},
    {JetType::DateTime, 0x08, 8, false, false},
    {JetType::Binary, 0x09, 0, false, false},
    {JetType::Text, 0x0A, 0, false, false},
    {JetType::Ole, 0x0B, 0, true, false},
    {JetType::Memo, 0x0C, 0, true, false},
    {JetType::Guid, 0x0F, 16, false, false},
    {JetType::Decimal, 0x10, 17, false, false},
    {JetType::Complex, 0x12, 4, false, false},
    {JetType::LargeNumber, 0x13, 8, false, false},
    {JetType::ExtendedDate, 0x14, 42, false, false},
    {JetType::Unknown, 0x00, 0, false, false},
}};

constexpr const JetTypeFacts& factsOf(JetType type) {
    const auto index = static_cast<std::size_t>(type);
    return index < kJetTypeFacts.size() ? kJetTypeFacts[index] : kJetTypeFacts.back();
}

// The type a column definition's type byte names; Unknown for a byte no type has.
constexpr JetType jetTypeFromCode(std::uint8_t code) {
    for (const JetTypeFacts& facts : kJetTypeFacts) {
        if (facts.code == code && facts.type != JetType::Unknown) {
            return facts.type;
        }
    }
    return JetType::Unknown;
}

// The type byte a column of `type` is written with; 0 for Unknown.
constexpr std::uint8_t jetTypeCode(JetType type) {
    return factsOf(type).code;
}

// Bytes of a fixed-length column (a Yes/No column counts 1 though the row holds none);
// 0 for the variable-length types.
constexpr int fixedSize(JetType type) {
    return factsOf(type).fixedSize;
}

constexpr bool isLongValue(JetType type) {
    return factsOf(type).longValue;
}

constexpr bool isInNullMask(JetType type) {
    return factsOf(type).inNullMask;
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kJetTypeFacts.size(); ++i) {
            if (static_cast<std::size_t>(kJetTypeFacts[i].type) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kJetTypeFacts follows the order of JetType");

}  // namespace kestrix
