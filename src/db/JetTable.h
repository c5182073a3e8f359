#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/JetType.h"

namespace kestrix {

// One column of a Jet table.
struct JetColumn {
    std::string name;  // UTF-8
    JetType type = JetType::Unknown;
    int scale = 0;  // fraction digits of a Decimal column
    // An expression column (Access 2010 and later): the row keeps the expression's last
    // result, of `type`, wrapped in a header of its own.
    bool calculated = false;
};

// One user table of a Jet file, with its columns in stored order.
struct JetTableInfo {
    std::string name;  // UTF-8
    std::vector<JetColumn> columns;
    std::int64_t rowCount = 0;  // as the table definition counts them
};

// One decoded field: what the snapshot stores for it.
struct JetCell {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view bytes;  // UTF-8 text or binary data; valid until the next row
};

}  // namespace kestrix
