/*
 * Converts QString text to UTF-8 on its way into the exception and back on its way out; without
 * details, details() returns an empty string.
 */
#include "db/DbError.h"

#include <QString>

namespace kestrix {

DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()) {}

DbError::DbError(const QString& message, const QString& details)
    : std::runtime_error(message.toStdString()), details_(details.toStdString()) {}

QString DbError::message() const {
    return QString::fromUtf8(what());
}

QString DbError::details() const {
    return QString::fromUtf8(details_);
}

}  // namespace kestrix
