#pragma once

#include <stdexcept>
#include <string>

#include "pack/PackError.h"

namespace kestrix::pack {

// A value that does not fit its column; the caller adds the file and line.
class FieldError : public std::runtime_error {
public:
    // column -1: the row as a whole.
    FieldError(int column, const std::string& message)
        : std::runtime_error(withNulShown(message)), column_(column) {}
    int column() const noexcept { return column_; }

private:
    int column_;
};

}  // namespace kestrix::pack
