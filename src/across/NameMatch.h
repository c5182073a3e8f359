#pragma once

#include <QString>
#include <QStringList>

namespace kestrix {

// A column name with case, blanks, underscores and hyphens left out: "Gene Symbol", "GeneSymbol"
// and "gene_symbol" share one key.
QString nameKey(const QString& name);

// The index in `names` of the one that `name` means: the same text, else the one name equal
// ignoring case, else the one with the same nameKey; -1 for none, or where a step finds several.
qsizetype findMatchingName(const QStringList& names, const QString& name);

// The names quoted and joined for a message: "\"A\", \"B\"", or "none".
QString quotedNames(const QStringList& names);

}  // namespace kestrix
