/*
 * Builds the SELECT statement of a search from the state of its controls, or refuses with a
 * message and the control to focus. buildSearchQuery picks one of two builders by mode. Each
 * collects the ticked items, makes its checks in a fixed order, returns at the first refusal and
 * only then writes the SQL. A QueryResult thus carries either a statement or a message, and `ok`
 * tells which. Nothing is kept between calls.
 */
#include "query/SearchState.h"

#include "query/Criterion.h"

namespace kestrix {

namespace {

QueryResult refuse(const QString& message, FocusTarget focus) {
    QueryResult result;
    result.message = message;
    result.focus = focus;
    return result;
}

QueryResult built(QString statement) {
    QueryResult result;
    result.ok = true;
    result.statement = std::move(statement);
    return result;
}

// An item without a check state counts as unticked, so a short list of states is not read past its
// end. The index must not be negative.
bool isChecked(const std::vector<bool>& checks, qsizetype index) {
    return index < qsizetype(checks.size()) && checks[size_t(index)];
}

QString statementHead(const QString& fieldList) {
    return QStringLiteral("select ") + fieldList;
}

}  // namespace

QueryResult BuildFilteredQuery(const QString& fieldList, const FilteredSearch& search) {
    QStringList checkedIds;
    for (qsizetype i = 0; i < qsizetype(search.classChecked.size()); ++i) {
        if (isChecked(search.classChecked, i)) {
            // value() gives an empty text where a tick has no id beside it; the identifier test
            // below then refuses the search instead of silently leaving that class out.
            checkedIds << search.classIds.value(i);
        }
    }
    if (checkedIds.isEmpty()) {
        return refuse(QStringLiteral("You Must Select A Function"), FocusTarget::lstClass);
    }
    for (const QString& id : checkedIds) {
        if (!isPlainIdentifier(id)) {
            return refuse(notPlainNameMessage(QStringLiteral("class id"), id),
                          FocusTarget::lstClass);
        }
    }
    // An index outside the sort columns, -1 included, means no Order By rather than a refusal.
    const bool sorted = search.sortIndex >= 0 && search.sortIndex < search.sortColumns.size();
    const QString sortColumn = sorted ? search.sortColumns.at(search.sortIndex) : QString();
    if (sorted && !isPlainIdentifier(sortColumn)) {
        return refuse(notPlainNameMessage(QStringLiteral("statistic"), sortColumn),
                      FocusTarget::lstSort);
    }

    QString sql = statementHead(fieldList);
    sql += QStringLiteral(" from  Results inner join ");
    sql += QStringLiteral("[Class-Indicator] on Results.ID = [Class-Indicator].ID ");
    // And binds tighter than or, so without the parentheses the criteria would apply to the last
    // class alone. Ids A and B with one criterion need the form (A = 1 or B = 1) And S >= 2; a
    // single id needs no parentheses.
    const bool grouped = checkedIds.size() > 1;
    for (qsizetype i = 0; i < checkedIds.size(); ++i) {
        if (i == 0) {
            sql += grouped ? QStringLiteral(" where ([Class-Indicator].")
                           : QStringLiteral(" where [Class-Indicator].");
        } else {
            sql += QStringLiteral(" or [Class-Indicator].");
        }
        sql += checkedIds.at(i) + QStringLiteral(" = 1 ");
    }
    if (grouped) {
        sql += u')';
    }
    // One flat chain however many there are; the engine's adapter groups a long one.
    for (const QString& line : criterionTexts(search.criteria)) {
        sql += QStringLiteral("And ") + line + u' ';
    }
    if (sorted) {
        sql += QStringLiteral("Order By ") + sortColumn + u' ';
        sql += search.ascending ? QStringLiteral("ASC ") : QStringLiteral("DESC ");
    }
    return built(sql);
}

QueryResult BuildSequenceQuery(const QString& fieldList, const SequenceSearch& search) {
    // Tested before the values, so with neither chosen the message asks for the column.
    if (search.column.isEmpty()) {
        return refuse(QStringLiteral("You Must Select A Parameter To Search On"),
                      FocusTarget::None);
    }
    QStringList values;
    for (qsizetype i = 0; i < qsizetype(search.matchChecked.size()); ++i) {
        // A tick with no value beside it is skipped here, unlike a class tick without an id, which
        // is refused.
        if (isChecked(search.matchChecked, i) && i < search.matchValues.size()) {
            values << search.matchValues.at(i);
        }
    }
    if (values.isEmpty()) {
        return refuse(QStringLiteral("You Must Select one"), FocusTarget::lstMatch);
    }
    if (search.column.contains(u']')) {
        return refuse(bracketInNameMessage(search.column), FocusTarget::lstSeqID);
    }

    QString sql = statementHead(fieldList) + QStringLiteral(" from  Results ");
    const bool grouped = values.size() > 1;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i == 0) {
            sql +=
                grouped ? QStringLiteral(" where (Results.[") : QStringLiteral(" where Results.[");
        } else {
            sql += QStringLiteral(" or Results.[");
        }
        QString literal = values.at(i);
        // A doubled apostrophe stays inside the literal instead of ending it: 5'UTR is written as
        // '5''UTR'.
        literal.replace(u'\'', QStringLiteral("''"));
        sql += search.column + QStringLiteral("] = '") + literal + QStringLiteral("' ");
    }
    if (grouped) {
        sql += u')';
    }
    return built(sql);
}

// Only the half of the state that the mode names is read, so the other half cannot cause a
// refusal.
QueryResult buildSearchQuery(const QString& fieldList, const SearchState& state) {
    return state.filterMode ? BuildFilteredQuery(fieldList, state.filtered)
                            : BuildSequenceQuery(fieldList, state.sequence);
}

}  // namespace kestrix
