/*
 * Turns pasted or file text into lists of identifiers, matches them with a column's values and
 * words the outcome. A file comes in through readIdentifierFile, which decodes it with
 * identifierText; text is cut into fields by LineSplitter, and matchLines looks those fields up in
 * FoldedValues. What finds no value goes on to spreadsheetGuesses, and matchSummary and
 * spreadsheetNote put the result into sentences. A field index from readingFor holds only for text
 * split the same way again, which is why firstIdentifierLine and the matching by one field both
 * ask tableSeparators.
 */
#include "project/IdentifierList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "format/JetTextCodec.h"

namespace kestrix {

namespace {

// Which characters separate the fields of a line.
enum class Separators { Any, Tab, Comma, Semicolon };

bool separates(QChar c, Separators separators) {
    switch (separators) {
        case Separators::Any:
            return c == u'\t' || c == u',' || c == u';';
        case Separators::Tab:
            return c == u'\t';
        case Separators::Comma:
            return c == u',';
        case Separators::Semicolon:
            return c == u';';
    }
    return false;
}

// Splits lines into fields; a field's text is taken from the input whole when it ends. Every
// field is kept, empty ones too, so a field's place is its column; lines with no text are
// left out.
class LineSplitter {
public:
    // The splitter keeps a view, so the text must outlive it, and its progress stays in members,
    // so one object serves one run(). maxLines counts lines kept, not line breaks: with 1, empty
    // lines above the first line with text are passed over. -1 reads to the end.
    LineSplitter(QStringView text, Separators separators, qsizetype maxLines = -1)
        : text_(text), separators_(separators), maxLines_(maxLines) {}

    // Scans from left to right with start_ at the beginning of the open field; a separator or line
    // break closes that field at i. In a,"b,c" the quote at index 2 jumps to its partner at 6 and
    // start_ becomes 7, so the comma at 4 splits nothing and the end of the text closes the field
    // as b,c.
    QList<QStringList> run() {
        const qsizetype n = text_.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text_[i];
            // A quote opens a quoted identifier only where nothing but blanks stands before it in
            // the field, so the one in 5" stays a character. quoted_ bars a second quoted part in
            // the same field.
            if (c == u'"' && !quoted_ && text_.mid(start_, i - start_).trimmed().isEmpty()) {
                const qsizetype close = closingQuote(i);
                // A quote with no partner falls through as an ordinary character; a stray one thus
                // does not swallow the separators and lines after it.
                if (close >= 0) {
                    i = close;
                    start_ = close + 1;
                    continue;
                }
            }
            if (separates(c, separators_)) {
                endField(i);
                start_ = i + 1;
            } else if (c == u'\n' || c == u'\r') {
                endLine(i);
                if (c == u'\r' && i + 1 < n && text_[i + 1] == u'\n') {
                    ++i;
                }
                start_ = i + 1;
                if (maxLines_ >= 0 && lines_.size() >= maxLines_) {
                    return lines_;
                }
            }
        }
        // The last line may lack a line break. If the text does end in one, this closes a single
        // empty field, which endLine drops.
        endLine(n);
        return lines_;
    }

private:
    // Reads the quoted identifier that opens at `open` into quotedText_; the index of its
    // closing quote, or -1 (and nothing read) when it has none.
    qsizetype closingQuote(qsizetype open) {
        // Collected apart and stored only at the closing quote, so a failed search leaves the
        // state of the field as it was.
        QString inside;
        for (qsizetype j = open + 1; j < text_.size(); ++j) {
            if (text_[j] != u'"') {
                inside += text_[j];
            } else if (j + 1 < text_.size() && text_[j + 1] == u'"') {
                inside += u'"';
                ++j;
            } else {
                quotedText_ = inside;
                quoted_ = true;
                return j;
            }
        }
        return -1;
    }

    void endField(qsizetype end) {
        // Text after a closing quote joins the quoted text.
        const QStringView own = text_.mid(start_, end - start_).trimmed();
        // Only the unquoted part is trimmed: " a " in quotes keeps its blanks, and "b" x becomes
        // bx. toString copies, so the fields do not depend on the lifetime of the input.
        fields_ << (quoted_ ? quotedText_ + own.toString() : own.toString());
        quotedText_.clear();
        quoted_ = false;
    }

    // A line such as ,, has nothing but empty fields and is dropped, while ,x is kept with its
    // empty first field, so that x stays at index 1.
    void endLine(qsizetype end) {
        endField(end);
        if (std::any_of(fields_.cbegin(), fields_.cend(),
                        [](const QString& field) { return !field.isEmpty(); })) {
            lines_ << fields_;
        }
        fields_.clear();
    }

    QStringView text_;
    Separators separators_;
    qsizetype maxLines_;
    qsizetype start_ = 0;  // where the text of the field being read begins
    QString quotedText_;
    bool quoted_ = false;
    QStringList fields_;
    QList<QStringList> lines_;
};

// The mark is not a blank, so trimming would leave it on the first identifier, which would then
// miss its value; it would also keep a quote right after it from opening a quoted field.
QStringView withoutMark(QStringView text) {
    return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
}

// The separator of a table: the first tab, comma or semicolon of its first line, outside
// quotes.
Separators tableSeparators(QStringView text) {
    const QList<QStringList> first = LineSplitter(text, Separators::Any, 1).run();
    if (first.isEmpty() || first.constFirst().size() < 2) {
        return Separators::Any;
    }
    // The order of this list decides, not the place in the line: a;b,c is split at the comma into
    // a;b and c. Splitting with the real splitter, instead of searching for the character, leaves
    // out separators inside quotes.
    for (const Separators one : {Separators::Tab, Separators::Comma, Separators::Semicolon}) {
        const QList<QStringList> split = LineSplitter(text, one, 1).run();
        if (!split.isEmpty() && split.constFirst().size() > 1) {
            return one;
        }
    }
    return Separators::Any;
}

// A value's text as lists name it: blanks around it do not count, nor does case.
QString matchKey(const QString& text) {
    return text.trimmed().toCaseFolded();
}

// The values by their case-folded text; values equal but for case are chained.
class FoldedValues {
public:
    // latest_ holds the last index for each folded text, and earlier_ links back from there. For
    // SEPT2, TP53, sept2 the entry of sept2 is 2, earlier_[2] is 0 and earlier_[0] is -1, which
    // ends the chain.
    explicit FoldedValues(const QStringList& values) : earlier_(size_t(values.size()), -1) {
        latest_.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString folded = matchKey(values.at(i));
            const auto it = latest_.find(folded);
            if (it == latest_.end()) {
                latest_.insert(folded, i);
            } else {
                earlier_[size_t(i)] = *it;
                *it = i;
            }
        }
    }
    // The last value equal to `folded`, or -1.
    qsizetype find(const QString& folded) const { return latest_.value(folded, -1); }
    // The value before `value` that is equal to it, or -1.
    qsizetype earlier(qsizetype value) const { return earlier_[size_t(value)]; }

private:
    QHash<QString, qsizetype> latest_;
    std::vector<qsizetype> earlier_;
};

}  // namespace

QList<QStringList> parseIdentifierLines(QStringView text) {
    QList<QStringList> lines = LineSplitter(withoutMark(text), Separators::Any).run();
    // An empty string compares equal to QString(), so this drops the empty fields. Places are lost
    // with them, so these lines suit matching on every field, not on one column.
    for (QStringList& line : lines) {
        line.removeAll(QString());
    }
    return lines;
}

QStringList firstIdentifierLine(QStringView text) {
    text = withoutMark(text);
    // The separator is settled first, then the line is split again with it alone. For id,"a;b" the
    // comma is chosen and the semicolon stays inside the second field.
    const QList<QStringList> first = LineSplitter(text, tableSeparators(text), 1).run();
    return first.isEmpty() ? QStringList() : first.constFirst();
}

bool namesColumn(const QString& name, const QString& column) {
    // Blanks go from inside the name too, not just from its ends as in matchKey; other characters
    // count, so gene_symbol does not name GeneSymbol. A column name that is empty or blank is
    // named by nothing.
    const auto squeezed = [](const QString& text) {
        QString kept;
        for (const QChar c : text) {
            if (!c.isSpace()) {
                kept += c;
            }
        }
        return kept.toCaseFolded();
    };
    const QString wanted = squeezed(column);
    return !wanted.isEmpty() && squeezed(name) == wanted;
}

int namedField(const QStringList& fields, const QString& column) {
    // When two fields name the column, the leftmost one is read.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (namesColumn(fields.at(i), column)) {
            return int(i);
        }
    }
    return -1;
}

IdentifierReading readingFor(QStringView text, const QString& column) {
    IdentifierReading reading;
    // Header and field are set together: the line that gave the field index holds names, so it
    // must not be matched as data. With no such field the defaults stand, and the first line is
    // matched like the others.
    const int named = namedField(firstIdentifierLine(text), column);
    if (named >= 0) {
        reading.header = true;
        reading.field = named;
    }
    return reading;
}

namespace {

// Matches the identifiers of `lines` from `first` on, every field or the one `field`.
IdentifierMatch matchLines(const QList<QStringList>& lines, qsizetype first, int field,
                           const QStringList& values) {
    const FoldedValues folded(values);
    IdentifierMatch match;
    std::vector<bool> checked(size_t(values.size()), false);
    QSet<QString> unknown;
    // Takes one identifier into the result. Blank ones do not count, and a repeat that differs
    // only in case adds nothing, so identifiers is the number of distinct keys. An unknown one
    // keeps its first spelling for the message.
    const auto take = [&](const QString& identifier) {
        const QString key = matchKey(identifier);
        if (key.isEmpty()) {
            return;
        }
        qsizetype value = folded.find(key);
        if (value < 0) {
            if (!unknown.contains(key)) {
                unknown.insert(key);
                match.unmatched << identifier;
                ++match.identifiers;
            }
            return;
        }
        // The loop below marks a whole chain at once, so the flag of its last value, the one find
        // returns, speaks for the others.
        if (checked[size_t(value)]) {
            return;  // named before
        }
        ++match.identifiers;
        // One identifier matches every value equal to it but for case: sept2 marks both SEPT2 and
        // sept2, yet counts as one identifier.
        for (; value >= 0; value = folded.earlier(value)) {
            checked[size_t(value)] = true;
        }
    };
    for (qsizetype l = first; l < lines.size(); ++l) {
        const QStringList& line = lines.at(l);
        // A negative field means every field. Otherwise a line too short to have the field is
        // passed over and not counted as unmatched.
        if (field < 0) {
            for (const QString& identifier : line) {
                take(identifier);
            }
        } else if (field < line.size()) {
            take(line.at(field));
        }
    }
    // Going through the flags by index gives ascending indexes without duplicates, whatever the
    // order of the list.
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i]) {
            match.matched.push_back(qsizetype(i));
        }
    }
    match.mangled = spreadsheetGuesses(match.unmatched, values);
    return match;
}

}  // namespace

IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values) {
    const FoldedValues folded(values);
    const QList<QStringList> lines = parseIdentifierLines(text);
    const auto anyKnown = [&folded](const QStringList& fields) {
        return std::any_of(fields.cbegin(), fields.cend(), [&folded](const QString& field) {
            return folded.find(matchKey(field)) >= 0;
        });
    };
    // A first line that matches nothing, above lines that match something, names the column.
    qsizetype first = 0;
    QStringList header;
    // A lone line is not taken for a header, nor is a first line with no match below it. With the
    // value TP53, Gene above TP53 makes Gene the header; Gene above XYZ leaves both among the
    // unmatched, so a list of unknown identifiers loses none of them.
    if (lines.size() > 1 && !anyKnown(lines.constFirst()) &&
        std::any_of(lines.cbegin() + 1, lines.cend(), anyKnown)) {
        header = lines.constFirst();
        first = 1;
    }
    IdentifierMatch match = matchLines(lines, first, -1, values);
    match.header = header;
    return match;
}

IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values,
                                 const IdentifierReading& reading) {
    text = withoutMark(text);
    // A table read by one column is split at its own separator only, so that a field's
    // place is its column.
    QList<QStringList> lines =
        LineSplitter(text, reading.field >= 0 ? tableSeparators(text) : Separators::Any).run();
    QStringList header;
    // The empty fields kept for their places are of no use in the summary, so they are removed
    // from this copy only. With no lines the header stays empty, and matchLines, starting at 1,
    // has nothing to read.
    if (reading.header && !lines.isEmpty()) {
        header = lines.constFirst();
        header.removeAll(QString());
    }
    IdentifierMatch match = matchLines(lines, reading.header ? 1 : 0, reading.field, values);
    match.header = header;
    return match;
}

namespace {

// The month a word names as a spreadsheet reads one ("Sep", "Sept", "September"), 1 to 12, or 0.
int monthNamed(const QString& word) {
    static const char* const kMonths[] = {"january",   "february", "march",    "april",
                                          "may",       "june",     "july",     "august",
                                          "september", "october",  "november", "december"};
    const QString lower = word.toLower();
    if (lower == QLatin1String("sept")) {
        return 9;
    }
    // The names differ within their first three letters, so a prefix of that length fits one month
    // at most: Mar gives 3 and May gives 5, while Ma, which could be either, gives 0.
    for (int m = 0; m < 12; ++m) {
        if (lower.size() >= 3 && QLatin1String(kMonths[m]).startsWith(lower)) {
            return m + 1;
        }
    }
    return 0;
}

// The month of a symbol's letters that a spreadsheet reads as a month (SEPT2, MARCH1, DEC1),
// or that a symbol renamed from one begins with (SEPTIN2, MARCHF1, MARC1); 0 for others.
int monthOfSymbol(const QString& letters) {
    // SEPTIN and MARCHF are not beginnings of a month's name, so monthNamed would give 0 for them
    // and SEPTIN2 could not be offered for 2-Sep.
    const QString upper = letters.toUpper();
    if (upper == QLatin1String("SEPTIN")) {
        return 9;
    }
    if (upper == QLatin1String("MARCHF") || upper == QLatin1String("MARC")) {
        return 3;
    }
    return monthNamed(letters);
}

// The month and number of a date a spreadsheet wrote: "2-Sep", "02-Sep-2021", "Sep-02".
std::optional<std::pair<int, int>> spreadsheetDate(const QString& text) {
    // The number of the symbol ends up as the day, so the day is captured and a year is allowed
    // but ignored: 02-Sep-2021 gives month 9 and number 2. The form with the month first takes no
    // year, so Sep-2021 is no date here.
    static const QRegularExpression dayFirst(
        QStringLiteral("^(\\d{1,2})[-/ .]([A-Za-z]{3,9})\\.?(?:[-/ .](?:\\d{2}|\\d{4}))?$"));
    static const QRegularExpression monthFirst(
        QStringLiteral("^([A-Za-z]{3,9})\\.?[-/ .](\\d{1,2})$"));
    QRegularExpressionMatch found = dayFirst.match(text);
    int number = 0;
    QString month;
    if (found.hasMatch()) {
        number = found.captured(1).toInt();
        month = found.captured(2);
    } else if ((found = monthFirst.match(text)).hasMatch()) {
        month = found.captured(1);
        number = found.captured(2).toInt();
    } else {
        return std::nullopt;
    }
    const int m = monthNamed(month);
    // The bounds are the same for every month, so 31-Feb passes; a word that is no month, as in
    // 2-abc, does not.
    if (m == 0 || number < 1 || number > 31) {
        return std::nullopt;
    }
    return std::make_pair(m, number);
}

// A number as a spreadsheet writes a long one, "2.31E+19", rewritten as QString::number
// writes it; empty text for other texts. `digits` gets its number of decimals.
QString spreadsheetNumber(const QString& text, int& digits) {
    static const QRegularExpression shape(QStringLiteral("^(\\d)(?:\\.(\\d+))?E\\+?(\\d{1,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch found = shape.match(text);
    if (!found.hasMatch()) {
        return QString();
    }
    // The count of decimals tells how far the number was rounded, and the caller rounds its
    // candidates to the same length. Writing the value anew evens out spellings: 2.31e19 and
    // 2.31E+19 both become 2.31E+19.
    digits = int(found.captured(2).size());
    const double value =
        (found.captured(1) + u'.' + found.captured(2) + QStringLiteral("E") + found.captured(3))
            .toDouble();
    return QString::number(value, 'E', digits);
}

}  // namespace

std::vector<SpreadsheetGuess> spreadsheetGuesses(const QStringList& unmatched,
                                                 const QStringList& values) {
    std::vector<SpreadsheetGuess> guesses;
    if (unmatched.isEmpty()) {
        return guesses;
    }
    static const QRegularExpression dateSymbol(QStringLiteral("^([A-Za-z]+)(\\d+)$"));
    static const QRegularExpression numberSymbol(QStringLiteral("^\\d+[Ee]\\d+$"));
    // The symbols a spreadsheet may have changed, read once for the whole list.
    QHash<int, QStringList> bySymbolDate;  // month * 100 + number
    QStringList numberLike;
    QSet<QString> seen;
    // Symbols are sorted into dates and numbers up front, so each identifier below needs a lookup
    // or a pass over the few number-like ones, not over the whole column. Of values equal but for
    // case, the first spelling is kept.
    for (const QString& value : values) {
        const QString text = value.trimmed();
        if (seen.contains(matchKey(text))) {
            continue;
        }
        seen.insert(matchKey(text));
        const QRegularExpressionMatch date = dateSymbol.match(text);
        if (date.hasMatch()) {
            const int month = monthOfSymbol(date.captured(1));
            if (month > 0) {
                // SEPT2 and SEPTIN2 both go under 9 * 100 + 2 = 902, the key that 2-Sep looks up.
                // Digits too long for an int convert to 0, and spreadsheetDate gives no number
                // below 1, so such a symbol is not offered.
                bySymbolDate[month * 100 + date.captured(2).toInt()] << text;
            }
        } else if (numberSymbol.match(text).hasMatch()) {
            numberLike << text;
        }
    }
    for (const QString& identifier : unmatched) {
        const QString text = identifier.trimmed();
        // The guess is kept even when no value fits: its symbols are then empty, and
        // spreadsheetNote says so.
        if (const auto date = spreadsheetDate(text)) {
            guesses.push_back(
                {identifier, true, bySymbolDate.value(date->first * 100 + date->second)});
            continue;
        }
        int digits = 0;
        const QString number = spreadsheetNumber(text, digits);
        if (number.isEmpty()) {
            continue;
        }
        SpreadsheetGuess guess{identifier, false, {}};
        for (const QString& symbol : std::as_const(numberLike)) {
            // Compared as text, since rounding has lost the other digits: 2310009E13 is
            // 2.310009E+19, which with two decimals reads 2.31E+19. Several symbols may round to
            // the same text, and each is offered.
            if (QString::number(symbol.toUpper().toDouble(), 'E', digits) == number) {
                guess.symbols << symbol;
            }
        }
        guesses.push_back(guess);
    }
    return guesses;
}

QString spreadsheetNote(const SpreadsheetGuess& guess) {
    // Both texts go into one arg call, so a %2 within the identifier is not taken for a
    // placeholder.
    QString text =
        QStringLiteral("%1 looks like a symbol a spreadsheet turned into a %2")
            .arg(guess.identifier, guess.date ? QStringLiteral("date") : QStringLiteral("number"));
    if (guess.symbols.isEmpty()) {
        return text + QStringLiteral("; no value of the column fits it.");
    }
    // The last symbol is set apart for the "or": three symbols read as A, B or C, two as A or B,
    // and one stands alone.
    QStringList quoted = guess.symbols;
    const QString last = quoted.takeLast();
    return text + QStringLiteral("; it may have been %1.")
                      .arg(quoted.isEmpty()
                               ? last
                               : quoted.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
}

QString matchSummary(const IdentifierMatch& match) {
    QString text;
    if (!match.header.isEmpty()) {
        text = QStringLiteral("The first line (\"%1\") was read as a header. ")
                   .arg(match.header.join(QStringLiteral(", ")));
    }
    // The matched count is taken from the identifiers, not from match.matched, which counts
    // values: one identifier that hits SEPT2 and sept2 is 1 of 1 here, though matched holds two
    // indexes.
    const qsizetype missing = match.unmatched.size();
    text += QStringLiteral("%1 of %2 %3 matched, %4 not found%5")
                .arg(match.identifiers - missing)
                .arg(match.identifiers)
                .arg(match.identifiers == 1 ? QStringLiteral("identifier")
                                            : QStringLiteral("identifiers"))
                .arg(missing)
                .arg(QChar(missing > 0 ? u':' : u'.'));
    if (!match.mangled.empty()) {
        const qsizetype looks = qsizetype(match.mangled.size());
        // The guesses come from the unmatched, so the text ends in a colon at this point. It is
        // cut off and put back after the bracket.
        text.chop(1);
        text += QStringLiteral(" (%1 %2 like %3 a spreadsheet turned into %4):")
                    .arg(looks)
                    .arg(looks == 1 ? QStringLiteral("looks") : QStringLiteral("look"))
                    .arg(looks == 1 ? QStringLiteral("a symbol") : QStringLiteral("symbols"))
                    .arg(looks == 1 ? QStringLiteral("a date or number")
                                    : QStringLiteral("dates or numbers"));
    }
    return text;
}

QString identifierText(const QByteArray& bytes) {
    // A byte-order mark settles the encoding, so it is looked for before any guess; text with a
    // mark is returned even if parts of it do not decode.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // decode returns a lazy result that runs on conversion to QString, so the text has to be built
    // before hasError is asked.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    std::string decoded;
    // The fallback for bytes that are not UTF-8. fromStdString reads UTF-8, so decodeJet3 has to
    // leave UTF-8 in decoded.
    JetTextCodec::decodeJet3(decoded, reinterpret_cast<const unsigned char*>(bytes.constData()),
                             size_t(bytes.size()));
    return QString::fromStdString(decoded);
}

IdentifierFile readIdentifierFile(const QString& path) {
    IdentifierFile file;
    const QFileInfo info(path);
    if (info.isDir()) {
        file.error =
            QStringLiteral("\"%1\" is a folder, not a text file of identifiers.").arg(path);
        return file;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        file.error =
            QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, in.errorString());
        return file;
    }
    // Read one byte past the limit, so a larger file (or an endless device) is told apart.
    const QByteArray bytes = in.read(kMaxIdentifierFileBytes + 1);
    if (bytes.size() > kMaxIdentifierFileBytes) {
        file.error = QStringLiteral(
                         "The file \"%1\" is larger than %2 MiB, too large for a list of "
                         "identifiers.")
                         .arg(path)
                         .arg(kMaxIdentifierFileBytes >> 20);
        return file;
    }
    // A failed read returns few bytes or none, which would otherwise pass for a short or empty
    // list.
    if (in.error() != QFileDevice::NoError) {
        file.error =
            QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, in.errorString());
        return file;
    }
    file.text = identifierText(bytes);
    return file;
}

}  // namespace kestrix
