#pragma once

#include <stdexcept>
#include <string>

namespace kestrix::pack {

// A failure of packing: bad input (exit status 2) or a failed read or write (exit status 1).
class PackError : public std::runtime_error {
public:
    enum class Kind { Input, Io };

    PackError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    static PackError input(const std::string& message) { return {Kind::Input, message}; }
    static PackError io(const std::string& message) { return {Kind::Io, message}; }

    Kind kind() const noexcept { return kind_; }
    int exitStatus() const noexcept { return kind_ == Kind::Io ? 1 : 2; }

private:
    Kind kind_;
};

}  // namespace kestrix::pack
