/*
 * Finds a column name in a list by ever looser comparisons, and quotes names for messages.
 */
#include "across/NameMatch.h"

namespace kestrix {

QString nameKey(const QString& name) {
    QString key;
    key.reserve(name.size());
    for (const QChar c : name.toCaseFolded()) {
        if (!c.isSpace() && c != u'_' && c != u'-') {
            key += c;
        }
    }
    return key;
}

namespace {

// The one index whose name `same` takes as `name`; -1 for none or several.
template <typename Same>
qsizetype findOne(const QStringList& names, Same same) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (same(names.at(i))) {
            if (found >= 0) {
                // Unlike -1 for none, -2 lets findMatchingName stop at an ambiguity instead of
                // going on to the looser key.
                return -2;
            }
            found = i;
        }
    }
    return found;
}

}  // namespace

qsizetype findMatchingName(const QStringList& names, const QString& name) {
    const qsizetype exact = names.indexOf(name);
    if (exact >= 0) {
        return exact;
    }
    const qsizetype folded =
        findOne(names, [&](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    // Looking for "gene" among "Gene" and "GENE" gives -2 here, which is returned as -1 without
    // trying nameKey.
    if (folded != -1) {
        return std::max<qsizetype>(folded, -1);
    }
    const QString key = nameKey(name);
    // A name of only blanks, underscores and hyphens has an empty key, which would match any other
    // such name.
    if (key.isEmpty()) {
        return -1;
    }
    return std::max<qsizetype>(findOne(names, [&](const QString& n) { return nameKey(n) == key; }),
                               -1);
}

QString quotedNames(const QStringList& names) {
    if (names.isEmpty()) {
        return QStringLiteral("none");
    }
    QStringList quoted;
    for (const QString& n : names) {
        quoted << u'"' + n + u'"';
    }
    return quoted.join(QStringLiteral(", "));
}

}  // namespace kestrix
