#pragma once

#include <stdexcept>
#include <string>

class QString;

namespace kestrix {

// The one error of the database layer: a message a person can act on (which file, what went wrong).
// It holds the message as UTF-8, so that the reader program raises it without Qt. The details are
// what only a reader who asks for them needs, such as the failing statement.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& utf8, std::string detailsUtf8 = {})
        : std::runtime_error(utf8), details_(std::move(detailsUtf8)) {}
    explicit DbError(const QString& message);
    DbError(const QString& message, const QString& details);

    QString message() const;
    QString details() const;

private:
    std::string details_;
};

}  // namespace kestrix
