#include "pack/TypeInference.h"

#include <cstdint>

#include "format/JetTextCodec.h"
#include "pack/FieldParser.h"

namespace kestrix::pack {

void TypeInference::add(std::string_view value, bool quoted) {
    any_ = true;
    if ((whole_ || number_) && (quoted || FieldParser::hasLeadingZero(value))) {
        whole_ = number_ = false;
    }
    if (whole_) {
        const auto v = FieldParser::wholeNumber(value);
        whole_ = v && *v >= INT32_MIN && *v <= INT32_MAX;
    }
    if (number_ && !whole_) {
        // Jet 4 has no 64-bit whole-number type: a whole number that a Double cannot hold
        // exactly makes the column Text, which keeps it as written. (Currency holds whole
        // numbers only up to 922337203685477, below 2^53, where Double holds them all.)
        number_ = FieldParser::number(value).has_value() &&
                  !FieldParser::roundedWholeNumber(value).has_value();
    }
    // Up to 255 bytes is up to 255 characters; only longer values need counting.
    if (!longText_ && value.size() > 255) {
        longText_ = JetTextCodec::utf16Length(value) > 255;
    }
}

void TypeInference::merge(const TypeInference& other) {
    // Each flag holds for every value seen, or for one of them.
    any_ = any_ || other.any_;
    whole_ = whole_ && other.whole_;
    number_ = number_ && other.number_;
    longText_ = longText_ || other.longText_;
}

JetType TypeInference::type() const {
    // whole_ starts out true, so without this check a column without values would become Long
    // Integer.
    if (!any_) {
        return JetType::Text;
    }
    if (whole_) {
        return JetType::LongInteger;
    }
    if (number_) {
        return JetType::Double;
    }
    return longText_ ? JetType::Memo : JetType::Text;
}

}  // namespace kestrix::pack
