#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "db/Utf8Text.h"
#include "format/JetType.h"

namespace kestrix {

// A field value of the current row: Null, or its text form (UTF-8) by Jet type.
class Value {
public:
    Value() = default;
    Value(std::string_view utf8, bool isNull, JetType type)
        : utf8_(utf8), null_(isNull), type_(type) {}

    bool isNull() const { return null_; }
    JetType type() const { return type_; }
    // The text form; empty text for Null (as where values are joined).
    std::string_view utf8() const { return utf8_; }
    QString text() const { return utf8Text(utf8_); }

private:
    std::string utf8_;  // a copy: the cell's text may be formatted for the read
    bool null_ = true;
    JetType type_ = JetType::Unknown;
};

}  // namespace kestrix
