#pragma once

#include "format/JetType.h"

namespace kestrix {

// How values of a Jet type are put in order, wherever they are sorted (the grid, identifier
// lists): numbers by value, Currency and Decimal by exact value, Yes/No as Jet holds them
// (True -1 before False 0), dates by time, everything else as text (an Extended Date's text
// is written so that its order as text is its order in time).
enum class JetOrder { Number, ExactDecimal, Boolean, DateTime, Text };

constexpr JetOrder jetOrderOf(JetType type) {
    switch (type) {
        case JetType::Byte:
        case JetType::Integer:
        case JetType::LongInteger:
        case JetType::LargeNumber:
        case JetType::Single:
        case JetType::Double:
            return JetOrder::Number;
        case JetType::Currency:
        case JetType::Decimal:
            return JetOrder::ExactDecimal;
        case JetType::Boolean:
            return JetOrder::Boolean;
        case JetType::DateTime:
            return JetOrder::DateTime;
        default:
            return JetOrder::Text;
    }
}

// The rank of a Yes/No value: Jet holds True as -1, so it comes first in ascending order.
constexpr double booleanRank(bool isTrue) {
    return isTrue ? -1.0 : 0.0;
}

}  // namespace kestrix
