#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace kestrix {

// The five operator items of the composer, each six characters, right-aligned with blanks.
inline const char* const kOperatorItems[] = {"     =", "     <", "     >", "    <=", "    >="};

// The comparisons a criterion makes, in the order of kOperatorItems.
enum class CompareOperator { Equal, Less, Greater, LessOrEqual, GreaterOrEqual };

// One criterion of a filtered search: a statistic compared with a cut-off.
struct Criterion {
    QString statistic;      // the Results column, as it goes into the statement
    bool absolute = false;  // compares ABS(statistic)
    CompareOperator op = CompareOperator::Equal;
    QString cutOff;  // as typed, without leading or trailing white space (trimCutOff)

    friend bool operator==(const Criterion&, const Criterion&) = default;
};

// Removes leading and trailing blanks (the space character only), as the labels and the
// composer's inputs are trimmed.
QString trimBlanks(const QString& text);

// Removes leading and trailing ASCII white space (space, tab, line feed, vertical tab, form feed,
// carriage return) from a cut-off: a number pasted from a spreadsheet cell ends in a tab or a
// line break, and kestrix-search's reading of a criterion drops the same characters around it.
QString trimCutOff(const QString& text);

// The criterion as the statement and the criteria list write it: "S >= 2", or "ABS(S) >= 2".
QString criterionText(const Criterion& criterion);
QStringList criterionTexts(const QList<Criterion>& criteria);

// A criterion as a composer (the search window, kestrix-search) takes it in, and every fault
// that keeps it out of a statement; each composer reports the faults in its own order and words.
struct CriterionCheck {
    // Built whatever the faults: `operatorText` trimmed of blanks (spaces only), `cutOff` of
    // white space (trimCutOff).
    Criterion criterion;
    bool unknownOperator = false;  // none of = < > <= >= (an operator item's blanks aside)
    // See isNumber, of the trimmed cut-off: it goes into the statement as it then stands.
    bool cutOffNotNumber = false;
    bool statisticNotPlain = false;  // see isPlainIdentifier: the statistic goes in bare

    bool ok() const { return !unknownOperator && !cutOffNotNumber && !statisticNotPlain; }
};
CriterionCheck checkCriterion(const QString& statistic, const QString& operatorText,
                              const QString& cutOff, bool absolute);

// A cut-off the statement can take as typed: after trimming blanks (spaces only; checkCriterion
// trims a cut-off's white space before it asks), an optional sign, digits with an optional
// decimal point (or a point and digits), an optional exponent.
bool isNumber(const QString& text);

// A name usable bare in SQL: a letter or underscore, then letters, digits or underscores.
bool isPlainIdentifier(const QString& name);

// The refusal, shown under "Input Required", of a name that must be a plain identifier;
// `what` says which kind of name it is ("class id", "statistic").
QString notPlainNameMessage(const QString& what, const QString& name);

// The refusal of an identifier column name holding ']' (it goes between brackets).
QString bracketInNameMessage(const QString& column);

// The refusal of a Results column whose name holds ']' (it goes between brackets in the field
// list); empty when every column of `columns` can be named.
QString fieldListRefusal(const QStringList& columns);

// The statement that lists the distinct non-empty values of an identifier column.
QString matchValuesStatement(const QString& column);

// The statement that gives the columns of Results and none of its rows.
QString resultsColumnsStatement();

// The sort choice as the statement takes it: the selected index of the sort list, or -1 when
// nothing is selected or the selected item's text is empty.
int sortIndexFor(int selectedIndex, const QString& selectedText);

// `terms` joined by `op` (" And ", " or ") so that any number of them stays within the
// engine's expression depth: up to 32 terms are joined as they stand; more are split into
// parenthesised groups of at most 32, recursively.
QString joinBalanced(const QStringList& terms, const QString& op);

// The field list "Refresh Data" builds from the checked column names, in order:
// " Results.[A], Results.[B]". Empty when no name is given.
QString fieldListFor(const QStringList& columns);

}  // namespace kestrix

Q_DECLARE_METATYPE(kestrix::Criterion)
