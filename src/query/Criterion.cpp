/*
 * Cleans and tests what a search is asked for, and writes the pieces of SQL text it is built from.
 * checkCriterion trims and tests one comparison, and criterionText writes such a comparison out.
 * Names go into the SQL bare or between brackets and cut-offs go in as typed, while the functions
 * that write them test nothing. The tests and refusals therefore have to come first, as
 * fieldListRefusal does before fieldListFor.
 */
#include "query/Criterion.h"

#include <QRegularExpression>
#include <iterator>

namespace kestrix {

namespace {

// `text` without the characters `drop` takes at either end.
template <typename Drop>
QString trimmed(const QString& text, Drop drop) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && drop(text.at(begin))) {
        ++begin;
    }
    // Stopping at `begin` lets a text made only of dropped characters come out empty.
    while (end > begin && drop(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString trimBlanks(const QString& text) {
    return trimmed(text, [](QChar c) { return c == u' '; });
}

QString trimCutOff(const QString& text) {
    // Space, then tab, LF, VT, FF and CR.
    return trimmed(text, [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); });
}

QString criterionText(const Criterion& criterion) {
    // The items carry leading blanks, so "    >=" is written as ">=".
    const QString op = trimBlanks(QLatin1String(kOperatorItems[int(criterion.op)]));
    if (criterion.absolute) {
        return QStringLiteral("ABS(") + criterion.statistic + QStringLiteral(") ") + op + u' ' +
               criterion.cutOff;
    }
    return criterion.statistic + u' ' + op + u' ' + criterion.cutOff;
}

QStringList criterionTexts(const QList<Criterion>& criteria) {
    QStringList texts;
    texts.reserve(criteria.size());
    for (const Criterion& criterion : criteria) {
        texts << criterionText(criterion);
    }
    return texts;
}

CriterionCheck checkCriterion(const QString& statistic, const QString& operatorText,
                              const QString& cutOff, bool absolute) {
    CriterionCheck check;
    check.criterion.statistic = statistic;
    check.criterion.absolute = absolute;
    check.criterion.cutOff = trimCutOff(cutOff);
    const QString op = trimBlanks(operatorText);
    check.unknownOperator = true;
    // The position of the matching item becomes the operator, so kOperatorItems and
    // CompareOperator must change together: ">=" matches item 4 and gives GreaterOrEqual. Without
    // a match, `op` keeps its default Equal and only unknownOperator tells the two cases apart.
    for (int i = 0; i < int(std::size(kOperatorItems)); ++i) {
        if (op == trimBlanks(QLatin1String(kOperatorItems[i]))) {
            check.criterion.op = CompareOperator(i);
            check.unknownOperator = false;
        }
    }
    check.cutOffNotNumber = !isNumber(check.criterion.cutOff);
    check.statisticNotPlain = !isPlainIdentifier(statistic);
    return check;
}

// Accepts "5", "5.", ".5" and "-2.5e3"; refuses "", ".", "1e" and "1,5".
bool isNumber(const QString& text) {
    // Anchored to the whole text: a bare "$" would also accept a trailing line break.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(
        QStringLiteral("[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?")));
    return number.match(trimBlanks(text)).hasMatch();
}

// Non-ASCII letters pass, but digits must be ASCII. The test goes by UTF-16 unit, so a letter
// stored as a surrogate pair is refused.
bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    const QChar first = name.at(0);
    if (!(first.isLetter() || first == u'_')) {
        return false;
    }
    for (const QChar c : name) {
        if (!(c.isLetter() || isAsciiDigit(c) || c == u'_')) {
            return false;
        }
    }
    return true;
}

// Both values are filled in by one call, so a "%2" inside `what` is not taken for the place of the
// name.
QString notPlainNameMessage(const QString& what, const QString& name) {
    return QStringLiteral(
               "The %1 \"%2\" cannot be searched: it must be a plain name (a letter or "
               "underscore, then letters, digits or underscores).")
        .arg(what, name);
}

QString bracketInNameMessage(const QString& column) {
    return QStringLiteral(
               "The identifier column \"%1\" cannot be searched: its name holds a "
               "closing bracket \"]\".")
        .arg(column);
}

// Rows where the column is Null drop out too, since comparing Null with anything is not true. The
// name must hold no ']', which would end the bracket early.
QString matchValuesStatement(const QString& column) {
    return QStringLiteral("select distinct [") + column + QStringLiteral("] from Results ") +
           QStringLiteral("where Results.[") + column + QStringLiteral("] <> \"\"");
}

QString resultsColumnsStatement() {
    return QStringLiteral("SELECT * FROM Results WHERE 1 = 2");
}

QString fieldListRefusal(const QStringList& columns) {
    for (const QString& column : columns) {
        if (column.contains(u']')) {
            return QStringLiteral(
                       "The column \"%1\" of Results cannot be shown: its name holds a closing "
                       "bracket \"]\".")
                .arg(column);
        }
    }
    return {};
}

int sortIndexFor(int selectedIndex, const QString& selectedText) {
    return selectedText.isEmpty() ? -1 : selectedIndex;
}

// Cuts a long list into at most 32 consecutive slices and joins each the same way, which keeps the
// order of the terms. 100 terms give a step of 4 and 25 groups; 2000 give a step of 63 and 32
// groups, which are split again. The result has no outer parentheses, so a caller that mixes it
// with another operator must add them.
QString joinBalanced(const QStringList& terms, const QString& op) {
    constexpr qsizetype kGroup = 32;
    if (terms.size() <= kGroup) {
        return terms.join(op);
    }
    // Rounded up: rounding down would turn 33 terms into 33 groups, one over the limit.
    const qsizetype step = (terms.size() + kGroup - 1) / kGroup;
    QStringList groups;
    for (qsizetype i = 0; i < terms.size(); i += step) {
        groups << u'(' + joinBalanced(terms.mid(i, step), op) + u')';
    }
    return groups.join(op);
}

QString fieldListFor(const QStringList& columns) {
    QString list;
    for (const QString& name : columns) {
        list += QStringLiteral(", Results.[") + name + u']';
    }
    // The leading comma goes; the blank after it stays.
    return list.isEmpty() ? list : list.mid(1);
}

}  // namespace kestrix
