#pragma once

// The text a Recordset gives for a value that the shared fixtures' CSV files or the interop
// dumps write in their own form (Java number forms, ISO dates, hex bytes, true/false).

#include <QString>
#include <string>

#include "db/ValueText.h"
#include "format/JetType.h"

namespace expected {

// "18.5000" -> "18.5", "-0.000000" -> "0".
inline QString ExactDecimal(QString s) {
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) {
            s.chop(1);
        }
        if (s.endsWith(u'.')) {
            s.chop(1);
        }
    }
    if (s == QStringLiteral("-0")) {
        s = QStringLiteral("0");
    }
    return s;
}

// "yyyy-MM-ddTHH:mm:ss" -> the date at midnight, the time on 1899-12-30, otherwise both.
inline QString DateTime(const QString& s) {
    const QString date = s.left(10);
    const QString time = s.mid(11, 8);
    if (date == QStringLiteral("1899-12-30")) {
        return time;
    }
    if (time == QStringLiteral("00:00:00")) {
        return date;
    }
    return date + u' ' + time;
}

inline QString Text(kestrix::JetType type, const QString& source) {
    using kestrix::JetType;
    std::string out;
    switch (type) {
        case JetType::Double:
            kestrix::ValueText::appendDouble(out, source.toDouble());
            break;
        case JetType::Single:  // Through double: toFloat refuses the largest Single written with 8
                               // digits.
            kestrix::ValueText::appendSingle(out, float(source.toDouble()));
            break;
        case JetType::Currency:
        case JetType::Decimal:
            return ExactDecimal(source);
        case JetType::DateTime:
            return DateTime(source);
        case JetType::Boolean:
            return source == QStringLiteral("true") ? QStringLiteral("True")
                                                    : QStringLiteral("False");
        case JetType::Binary:
        case JetType::Ole:
            kestrix::ValueText::appendBinary(out, std::size_t(source.size() / 2));
            break;
        case JetType::Guid:
            return source.toUpper();
        default:
            return source;
    }
    return QString::fromStdString(out);
}

}  // namespace expected
