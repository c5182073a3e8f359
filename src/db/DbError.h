#pragma once

#include <QString>
#include <stdexcept>

namespace kestrix {

// The one error of the database layer: a message a person can act on (which file, what went wrong).
class DbError : public std::runtime_error {
public:
    // `details` is what only a reader who asks for it needs, such as the failing statement.
    explicit DbError(const QString& message, const QString& details = QString())
        : std::runtime_error(message.toStdString()), message_(message), details_(details) {}
    const QString& message() const noexcept { return message_; }
    const QString& details() const noexcept { return details_; }

private:
    QString message_;
    QString details_;
};

}  // namespace kestrix
