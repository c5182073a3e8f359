// The reading of identifier lists (pasted text or a text file) and their matching with a
// column's values: the bytes before the first 0x01 are the file, the lines after it the values.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "project/IdentifierList.h"

namespace {

// Prints the broken rule with the text that broke it, then aborts, so that libFuzzer reports a
// crash for this input.
[[noreturn]] void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    // Without a 0x01 the whole input is the list and there are no values, so any reported match
    // fails below.
    const qsizetype cut = all.indexOf('\x01');
    const QString text = kestrix::identifierText(cut < 0 ? all : all.left(cut));
    const QStringList values =
        cut < 0 ? QStringList() : QString::fromUtf8(all.mid(cut + 1)).split(u'\n');

    // Every field of every line, trimmed and case-folded; the values get the same folding, so "
    // abc" and "ABC" compare equal.
    QSet<QString> named;
    const QList<QStringList> lines = kestrix::parseIdentifierLines(text);
    for (const QStringList& line : lines) {
        if (line.isEmpty()) {
            fail("an empty line was kept", text);
        }
        for (const QString& field : line) {
            if (field.isEmpty()) {
                fail("an empty identifier was kept", text);
            }
            named.insert(field.trimmed().toCaseFolded());
        }
    }

    const kestrix::IdentifierMatch match = kestrix::matchIdentifiers(text, values);
    QSet<QString> folded;
    for (const QString& v : values) {
        folded.insert(v.trimmed().toCaseFolded());
    }
    // Starting at -1 admits index 0, and the strict comparison rejects repeated indexes as well as
    // descending ones. The range test must come before values.at(i).
    qsizetype previous = -1;
    for (const qsizetype i : match.matched) {
        if (i <= previous || i >= values.size()) {
            fail("matched indexes out of order or range", QString::number(i));
        }
        if (!named.contains(values.at(i).trimmed().toCaseFolded())) {
            fail("a value matched that no identifier names", values.at(i));
        }
        previous = i;
    }
    // The converse of the loop above: an identifier left over must equal no value after folding.
    for (const QString& identifier : match.unmatched) {
        if (folded.contains(identifier.trimmed().toCaseFolded())) {
            fail("an identifier that names a value was reported unmatched", identifier);
        }
    }
    // A set holds each folded spelling once: fields "A", "a" and "B" give two entries, so a count
    // of three identifiers would fail.
    if (match.unmatched.size() > match.identifiers || match.identifiers > named.size()) {
        fail("the counts do not add up", kestrix::matchSummary(match));
    }
    return 0;
}
