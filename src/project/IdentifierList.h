#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace kestrix {

// The identifiers of a pasted text or a text file, line by line: one a line, or several
// separated by tabs, commas or semicolons. Blanks around an identifier are trimmed; one in
// double quotes is taken as it stands ("" inside for one quote), separators and line breaks in
// it included. Empty identifiers and empty lines are left out; a leading byte-order mark too.
QList<QStringList> parseIdentifierLines(QStringView text);

// What a list of identifiers matched among the values of an identifier column.
struct IdentifierMatch {
    std::vector<qsizetype> matched;  // indexes of the values matched, ascending
    QStringList unmatched;           // identifiers that match no value, in the order given
    qsizetype identifiers = 0;       // distinct identifiers (case ignored), the header's excepted
    QStringList header;              // the first line's fields when it was read as a header
};

// Matches the identifiers of `text` with `values`, ignoring case. The first line is read as a
// header, and matched with nothing, when none of its fields matches a value while a field of a
// later line does.
IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values);

// What a match found, to show above the identifiers not found: "297 of 300 identifiers matched,
// 3 not found:" (a full stop when all matched), after a sentence on the header if one was read.
QString matchSummary(const IdentifierMatch& match);

// The text of a file of identifiers: UTF-8, UTF-16 or UTF-32 as its byte-order mark says, else
// UTF-8 when it is valid UTF-8, else Windows-1252.
QString identifierText(const QByteArray& bytes);

// A file of identifiers read whole, or the reason it could not be.
struct IdentifierFile {
    QString text;
    QString error;  // a message naming the file; empty when it was read
};

// Reads the file at `path` (at most kMaxIdentifierFileBytes) with identifierText.
IdentifierFile readIdentifierFile(const QString& path);

inline constexpr qint64 kMaxIdentifierFileBytes = qint64(64) << 20;

}  // namespace kestrix
