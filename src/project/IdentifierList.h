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

// An identifier not found that a spreadsheet seems to have made of a symbol: a date such as
// 2-Sep (from SEPT2) or a number such as 2.31E+19 (from 2310009E13).
struct SpreadsheetGuess {
    QString identifier;   // as given
    bool date = true;     // a date, else a number
    QStringList symbols;  // the values it may have been, as the column holds them
};

// What a list of identifiers matched among the values of an identifier column.
struct IdentifierMatch {
    std::vector<qsizetype> matched;  // indexes of the values matched, ascending
    QStringList unmatched;           // identifiers that match no value, in the order given
    qsizetype identifiers = 0;       // distinct identifiers (case ignored), the header's excepted
    QStringList header;              // the first line's fields when it was read as a header
    std::vector<SpreadsheetGuess> mangled;  // the unmatched that look made by a spreadsheet
};

// How the lines of a list are read.
struct IdentifierReading {
    bool header = false;  // the first line names the fields and is matched with nothing
    int field = -1;       // the field of each line that holds the identifier, or -1: every one
};

// The fields of the first line of `text`, as the columns of a table: split at the first tab,
// comma or semicolon it holds, empty fields kept.
QStringList firstIdentifierLine(QStringView text);
// Whether a header field `name` names the identifier column `column`, ignoring case and blanks
// ("gene symbol" names "GeneSymbol").
bool namesColumn(const QString& name, const QString& column);
// The first of `fields` that names `column`, or -1.
int namedField(const QStringList& fields, const QString& column);
// How a list is read unless the user says otherwise: when a field of the first line names
// `column`, that line is a header and that field the one read; else every field of every line.
IdentifierReading readingFor(QStringView text, const QString& column);

// Matches the identifiers of `text` with `values` as `reading` says, ignoring case and the
// blanks around each. A table read by one field is split at its first line's separator only.
IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values,
                                 const IdentifierReading& reading);
// As above, every field read, and the first line read as a header when none of its fields
// matches a value while a field of a later line does.
IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values);

// The identifiers of `unmatched` that look like symbols a spreadsheet turned into dates or
// numbers, each with the values of `values` it may have been.
std::vector<SpreadsheetGuess> spreadsheetGuesses(const QStringList& unmatched,
                                                 const QStringList& values);
// One line on a guess: "2-Sep looks like a symbol a spreadsheet turned into a date; it may
// have been SEPT2 or SEPTIN2."
QString spreadsheetNote(const SpreadsheetGuess& guess);

// What a match found, to show above the identifiers not found: "297 of 300 identifiers matched,
// 3 not found:" (a full stop when all matched), after a sentence on the header if one was read;
// "(1 looks like a symbol a spreadsheet turned into a date or number)" before the colon when
// some of them look so.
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
