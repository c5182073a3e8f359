#pragma once

#include <QString>
#include <stdexcept>

namespace kestrix {

// The one error of the database layer: a message a person can act on (which file, what went wrong).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

}  // namespace kestrix
