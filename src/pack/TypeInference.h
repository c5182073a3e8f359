#pragma once

#include <string_view>

#include "format/JetType.h"

namespace kestrix::pack {

// Picks a column's type from its values: Long Integer when every non-Null value is a whole
// number within 32 bits, Double when every one is a number that a Double holds (a whole number
// written in digits must be held exactly: past 2^53 not every one is), otherwise Text up to 255
// characters and Memo beyond. A column without values becomes Text. Only a value written
// without quotes can make a column a number, and none written with a leading zero (00123):
// such a column holds identifiers, which stay as written.
class TypeInference {
public:
    // A value that is not Null; `quoted`: it was written in double quotes.
    void add(std::string_view value, bool quoted = false);
    // Takes in the values that `other` saw: the type is that of both sets of values together.
    void merge(const TypeInference& other);
    JetType type() const;

private:
    bool any_ = false;
    bool whole_ = true;
    bool number_ = true;
    bool longText_ = false;
};

}  // namespace kestrix::pack
