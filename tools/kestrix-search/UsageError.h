#pragma once

#include <QString>
#include <stdexcept>

namespace kestrix {

// A command line that cannot run: a bad option, an unknown name, a refused search.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace kestrix
