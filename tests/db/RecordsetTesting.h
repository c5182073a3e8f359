#pragma once

// What the Recordset tests share: the shared fixtures by name and the message of an error.

#include <QString>

#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"

namespace recordset {

inline QString Fixture(const QString& name) {
    return SharedFiles::path(QStringLiteral("fixtures/") + name);
}

inline QString Connect(const QString& file) {
    return kestrix::connectionStringFor(Fixture(file));
}

// The message of the DbError that `work` raises; empty text when it raises none.
template <typename Work>
QString ErrorOf(Work work) {
    try {
        work();
    } catch (const kestrix::DbError& e) {
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
    return QString();
}

// The start of the filtered search's statement.
inline constexpr const char* kFiltered =
    "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
    "[Class-Indicator].ID ";

}  // namespace recordset
