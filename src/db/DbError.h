#pragma once

#include <stdexcept>
#include <string>

class QString;

namespace kestrix {

// The one error of the database layer: a message a person can act on (which file, what went wrong).
// It holds the message as UTF-8, so that the reader program raises it without Qt.
class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& utf8) : std::runtime_error(utf8) {}
    explicit DbError(const QString& message);

    QString message() const;
};

}  // namespace kestrix
