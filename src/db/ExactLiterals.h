#pragma once

#include <QString>
#include <QStringView>
#include <functional>

namespace kestrix::ExactLiterals {

// Whether `column` (qualified by `table`, empty when the statement names none) is a column
// held as exact decimal text (Currency, Decimal).
using IsExactColumn = std::function<bool(QStringView table, QStringView column)>;

// `statement` with every plain decimal literal compared directly with an exact decimal
// column (`Cost >= 922337203685477.5807`, `-0.5 < [Results].[Cost]`) written as a text
// literal, so that the engine compares it with the column's digits in numeric order rather
// than as the nearest double; `ABS(Cost)` so compared becomes the column's digits without
// their sign, in the same order. Anything else (another expression on either side, a number
// with an exponent) is left as it stands.
QString quote(const QString& statement, const IsExactColumn& isExact);

}  // namespace kestrix::ExactLiterals
