#include "query/Criterion.h"

#include <QRegularExpression>

namespace kestrix {

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ') {
        ++begin;
    }
    while (end > begin && text.at(end - 1) == u' ') {
        --end;
    }
    return text.mid(begin, end - begin);
}

namespace {

bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString CriterionLine(const QString& column, const QString& operatorItem, const QString& cutOff,
                      bool absolute) {
    const QString op = TrimBlanks(operatorItem);
    const QString value = TrimBlanks(cutOff);
    if (absolute) {
        return QStringLiteral("ABS(") + column + QStringLiteral(") ") + op + u' ' + value;
    }
    return column + u' ' + op + u' ' + value;
}

bool IsNumber(const QString& text) {
    // Anchored to the whole text: a bare "$" would also accept a trailing line break.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?")));
    return number.match(TrimBlanks(text)).hasMatch();
}

bool IsPlainIdentifier(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    const QChar first = name.at(0);
    if (!(first.isLetter() || first == u'_')) {
        return false;
    }
    for (const QChar c : name) {
        if (!(c.isLetter() || IsAsciiDigit(c) || c == u'_')) {
            return false;
        }
    }
    return true;
}

QString NotPlainNameMessage(const QString& what, const QString& name) {
    return QStringLiteral(
               "The %1 \"%2\" cannot be searched: it must be a plain name (a letter or "
               "underscore, then letters, digits or underscores).")
        .arg(what, name);
}

QString BracketInNameMessage(const QString& column) {
    return QStringLiteral(
               "The identifier column \"%1\" cannot be searched: its name holds a "
               "closing bracket \"]\".")
        .arg(column);
}

QString MatchValuesStatement(const QString& column) {
    return QStringLiteral("select distinct [") + column + QStringLiteral("] from Results ") +
           QStringLiteral("where Results.[") + column + QStringLiteral("] <> \"\"");
}

QString FieldListFor(const QStringList& columns) {
    QString list;
    for (const QString& name : columns) {
        list += QStringLiteral(", Results.[") + name + u']';
    }
    // The leading comma goes; the blank after it stays.
    return list.isEmpty() ? list : list.mid(1);
}

}  // namespace kestrix
