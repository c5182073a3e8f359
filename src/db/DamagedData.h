#pragma once

#include <exception>

namespace kestrix {

// Stored bytes that break the file format, found by code that knows neither the file nor the
// table; the reader of the table turns it into a DbError naming both.
class DamagedData : public std::exception {
public:
    explicit DamagedData(const char* what) : what_(what) {}
    const char* what() const noexcept override { return what_; }

private:
    const char* what_;  // a string literal
};

}  // namespace kestrix
