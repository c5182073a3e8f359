/*
 * Starts from the narrowest type and lets each added value only rule types out, so the result is
 * the narrowest type still standing.
 */
#include "pack/TypeInference.h"

#include <cstdint>

#include "format/JetTextCodec.h"
#include "pack/FieldParser.h"

namespace kestrix::pack {

void TypeInference::add(const std::string& value) {
    any_ = true;
    if (whole_) {
        const auto v = FieldParser::wholeNumber(value);
        whole_ = v && *v >= INT32_MIN && *v <= INT32_MAX;
    }
    // Values seen while whole_ held were whole numbers, so this test starts with the first value
    // that was not.
    if (number_ && !whole_) {
        number_ = FieldParser::number(value).has_value();
    }
    // Up to 255 bytes is up to 255 characters; only longer values need counting.
    if (!longText_ && value.size() > 255) {
        // 200 characters of two bytes each are 400 bytes but only 200 units, which still fit Text.
        longText_ = JetTextCodec::utf16Length(value) > 255;
    }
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
