#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "across/AcrossSearch.h"
#include "db/TextTable.h"
#include "export/ResultRows.h"
#include "format/JetType.h"

namespace kestrix {

// A table of the answer, as the exports write it.
struct AcrossTable {
    QStringList header;
    std::vector<JetType> types;
    TextTable rows;

    ResultRows resultRows() const { return ResultRows(header, rows, &types); }
};

// The columns of the long form after Database and Project: the fields asked for, else every
// column of Results that every answering project has (matched as findMatchingName matches, in
// the first one's order). The identifier column is named as asked, the others as the first
// answering project names them.
QStringList longFormColumns(const AcrossOutcome& outcome, const AcrossRequest& request);

// One row per row found: Database, Project, then longFormColumns; projects in the order of the
// files, rows as each search gave them. A column's type is the one every project gives it, else
// Text.
AcrossTable longForm(const AcrossOutcome& outcome, const AcrossRequest& request);

// Where a long-form row comes from: the answer and its row.
struct LongFormRow {
    qsizetype answer = -1;
    qsizetype row = -1;
};
LongFormRow longFormSource(const AcrossOutcome& outcome, qsizetype row);

// The wide form: one row per identifier of the list that a project holds (in the list's
// order), one column per answering project, each cell the statistic of that project's row for
// the identifier; of several rows, the one of the largest absolute value (the first of equal
// ones), Null rows aside.
struct WideForm {
    QString column;     // the identifier column as asked
    QString statistic;  // as asked
    QStringList identifiers;
    QStringList projects;   // column labels: the project name, with its file where two share one
    QStringList databases;  // the file of each column
    // Row by row, a cell a project.
    std::vector<std::optional<double>> values;
    QStringList texts;               // the cell's text as the value is written; empty for Null
    std::vector<int> counts;         // rows the project holds for the identifier
    std::vector<qsizetype> sources;  // the row of the answer's result taken; -1 for none

    qsizetype rowCount() const { return identifiers.size(); }
    qsizetype columnCount() const { return projects.size(); }
    qsizetype at(qsizetype row, qsizetype project) const { return row * columnCount() + project; }
};
WideForm wideForm(const AcrossOutcome& outcome, const AcrossRequest& request);

// The identifiers of the request that no answering project holds, in the list's order.
QStringList identifiersHeldNowhere(const AcrossOutcome& outcome, const AcrossRequest& request);

// The wide form as a table: the identifier column, a column a project, then a column a project
// headed "Rows: " and its label with the count of its rows for the identifier.
AcrossTable wideTable(const WideForm& wide);

}  // namespace kestrix
