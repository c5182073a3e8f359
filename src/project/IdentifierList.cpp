/*
 * Turns pasted text or the bytes of a file into identifiers and finds which values of a column
 * they name, ignoring case. Bytes become text in identifierText, text becomes lines of fields in
 * LineSplitter, and matchIdentifiers looks the fields up in a FoldedValues index built afresh for
 * that call. The match refers to values by index, so it holds only for the list that was passed
 * in. A file that cannot be read comes back as a message in the result.
 */
#include "project/IdentifierList.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <string>

#include "format/JetTextCodec.h"

namespace kestrix {

namespace {

// A space does not separate, so an identifier may have blanks inside it.
bool isSeparator(QChar c) {
    return c == u'\t' || c == u',' || c == u';';
}

// Splits lines into fields; a field's text is taken from the input whole when it ends.
class LineSplitter {
public:
    // Keeps a view, not a copy: the text must outlive the splitter. One splitter serves one run,
    // since run() does not reset its position or its lines.
    explicit LineSplitter(QStringView text) : text_(text) {}

    QList<QStringList> run() {
        const qsizetype n = text_.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text_[i];
            // A quote opens a quoted identifier only where nothing but blanks precedes it in the
            // field, and only once per field. So 5"x keeps its quote, and "a" "b" gives a"b".
            if (c == u'"' && !quoted_ && text_.mid(start_, i - start_).trimmed().isEmpty()) {
                const qsizetype close = closingQuote(i);
                if (close >= 0) {
                    // Jumping to the closing quote keeps separators and line breaks inside the
                    // quotes from ending the field. Without a closing quote the scan goes on, and
                    // the opening quote is ordinary text.
                    i = close;
                    start_ = close + 1;
                    continue;
                }
            }
            if (isSeparator(c)) {
                endField(i);
                start_ = i + 1;
            } else if (c == u'\n' || c == u'\r') {
                endLine(i);
                if (c == u'\r' && i + 1 < n && text_[i + 1] == u'\n') {
                    ++i;
                }
                start_ = i + 1;
            }
        }
        // The last line may lack a line break; if it had one, this ends an empty line, which is
        // dropped.
        endLine(n);
        return lines_;
    }

private:
    // Reads the quoted identifier that opens at `open` into quotedText_; the index of its
    // closing quote, or -1 (and nothing read) when it has none.
    qsizetype closingQuote(qsizetype open) {
        // Collected locally and stored only once the closing quote is found, so a failed search
        // leaves the field's state untouched.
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
        const QString value = quoted_ ? quotedText_ + own.toString() : own.toString();
        if (!value.isEmpty()) {
            fields_ << value;
        }
        quotedText_.clear();
        quoted_ = false;
    }

    void endLine(qsizetype end) {
        endField(end);
        if (!fields_.isEmpty()) {
            lines_ << fields_;
        }
        fields_.clear();
    }

    QStringView text_;
    qsizetype start_ = 0;  // where the text of the field being read begins
    QString quotedText_;
    bool quoted_ = false;
    QStringList fields_;
    QList<QStringList> lines_;
};

// The values by their case-folded text; values equal but for case are chained.
class FoldedValues {
public:
    // Each folded text maps to its last index, and earlier_ links back from there. For A, b, a the
    // map holds 2 for "a", earlier_[2] is 0 and earlier_[0] is -1.
    explicit FoldedValues(const QStringList& values) : earlier_(size_t(values.size()), -1) {
        latest_.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString folded = values.at(i).toCaseFolded();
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
    // A byte-order mark is not a blank to trimmed(), so left in place it would become part of the
    // first identifier and keep a quote there from opening.
    if (text.startsWith(QChar(0xFEFF))) {
        text = text.mid(1);
    }
    return LineSplitter(text).run();
}

IdentifierMatch matchIdentifiers(QStringView text, const QStringList& values) {
    const FoldedValues folded(values);
    const QList<QStringList> lines = parseIdentifierLines(text);
    const auto anyKnown = [&folded](const QStringList& fields) {
        return std::any_of(fields.cbegin(), fields.cend(), [&folded](const QString& field) {
            return folded.find(field.toCaseFolded()) >= 0;
        });
    };
    IdentifierMatch match;
    // A first line that matches nothing, above lines that match something, names the column.
    qsizetype first = 0;
    // With the values P1 and P2, the lines "Accession" and "P1" give a header and one match.
    // "Accession" alone, or above lines that match nothing either, is counted as an identifier not
    // found.
    if (lines.size() > 1 && !anyKnown(lines.constFirst()) &&
        std::any_of(lines.cbegin() + 1, lines.cend(), anyKnown)) {
        match.header = lines.constFirst();
        first = 1;
    }
    std::vector<bool> checked(size_t(values.size()), false);
    QSet<QString> unknown;
    for (qsizetype l = first; l < lines.size(); ++l) {
        for (const QString& identifier : lines.at(l)) {
            const QString key = identifier.toCaseFolded();
            qsizetype value = folded.find(key);
            if (value < 0) {
                // Compared by folded text but listed as first written, so abc followed by ABC adds
                // only abc.
                if (!unknown.contains(key)) {
                    unknown.insert(key);
                    match.unmatched << identifier;
                    ++match.identifiers;
                }
                continue;
            }
            // Testing the last value of a chain is enough, because the loop below marks the whole
            // chain at once. For the values A, b, a, the identifier "a" marks 2 and 0 yet counts
            // once, and a later "A" is skipped here.
            if (checked[size_t(value)]) {
                continue;  // named before
            }
            ++match.identifiers;
            for (; value >= 0; value = folded.earlier(value)) {
                checked[size_t(value)] = true;
            }
        }
    }
    // Walking the flags by index yields ascending matches whatever the order of the identifiers.
    for (size_t i = 0; i < checked.size(); ++i) {
        if (checked[i]) {
            match.matched.push_back(qsizetype(i));
        }
    }
    return match;
}

QString matchSummary(const IdentifierMatch& match) {
    QString text;
    if (!match.header.isEmpty()) {
        text = QStringLiteral("The first line (\"%1\") was read as a header. ")
                   .arg(match.header.join(QStringLiteral(", ")));
    }
    const qsizetype missing = match.unmatched.size();
    // Formatted apart from the header sentence, so a percent sign in a header field is not taken
    // for a placeholder. The noun follows the total: "0 of 1 identifier matched".
    text += QStringLiteral("%1 of %2 %3 matched, %4 not found%5")
                .arg(match.identifiers - missing)
                .arg(match.identifiers)
                .arg(match.identifiers == 1 ? QStringLiteral("identifier")
                                            : QStringLiteral("identifiers"))
                .arg(missing)
                .arg(QChar(missing > 0 ? u':' : u'.'));
    return text;
}

QString identifierText(const QByteArray& bytes) {
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    // Storing the result as a QString makes the decoding happen here; hasError() tells about it
    // only afterwards.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    std::string decoded;
    // Reached when the bytes are not valid UTF-8, such as 0xE9 followed by an ASCII letter. The
    // codec's output is then read as UTF-8.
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
    // A file can open and still fail while being read; without this check, the part read so far
    // would pass for the whole list.
    if (in.error() != QFileDevice::NoError) {
        file.error =
            QStringLiteral("The file \"%1\" cannot be read: %2.").arg(path, in.errorString());
        return file;
    }
    file.text = identifierText(bytes);
    return file;
}

}  // namespace kestrix
