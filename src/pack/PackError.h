#pragma once

#include <stdexcept>
#include <string>

namespace kestrix::pack {

// A message as what() gives it: a C string, which a NUL byte would end, so a NUL (from a name
// or value in the file) is shown as \0.
inline std::string withNulShown(std::string text) {
    for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
        text.replace(at, 1, "\\0");
    }
    return text;
}

// A failure of packing: bad input (exit status 2) or a failed read or write (exit status 3), as
// kestrix-search tells a usage error from a file it cannot read.
class PackError : public std::runtime_error {
public:
    enum class Kind { Input, Io };

    PackError(Kind kind, const std::string& message)
        : std::runtime_error(withNulShown(message)), kind_(kind) {}
    static PackError input(const std::string& message) { return {Kind::Input, message}; }
    static PackError io(const std::string& message) { return {Kind::Io, message}; }

    Kind kind() const noexcept { return kind_; }
    int exitStatus() const noexcept { return kind_ == Kind::Io ? kExitIo : kExitInput; }

    static constexpr int kExitInput = 2;
    static constexpr int kExitIo = 3;

private:
    Kind kind_;
};

}  // namespace kestrix::pack
