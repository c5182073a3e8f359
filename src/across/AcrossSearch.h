#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "db/RunHooks.h"
#include "project/SearchRun.h"
#include "query/Criterion.h"

namespace kestrix {

// A criterion on a statistic named once for every project: "adj_P_Val < 0.05",
// "ABS(logFC) >= 1". The statistic is looked up in each project's Statistic table.
struct AcrossCriterion {
    QString text;  // as given
    QString statistic;
    bool absolute = false;
    CompareOperator op = CompareOperator::Equal;
    QString cutOff;
};

// Reads "STAT OP CUTOFF" or "ABS(STAT) OP CUTOFF"; empty `error` when it is one.
struct AcrossCriterionRead {
    AcrossCriterion criterion;
    QString error;
};
AcrossCriterionRead readAcrossCriterion(const QString& text);

// One search asked of every project.
struct AcrossRequest {
    // The identifier column as asked; each project's own spelling is found by findMatchingName.
    QString identifierColumn;
    // In the list's order, distinct ignoring case.
    QStringList identifiers;
    QList<AcrossCriterion> criteria;
    QStringList classes;  // class ids; none: no class narrows the rows
    QStringList fields;   // Results columns asked for; none: see longForm
    QString statistic;    // the wide form's statistic; empty for none
};

// The identifiers of a list's text (see parseIdentifierLines), distinct ignoring case, in
// order; a first line that names `column` (see nameKey) is its header and left out.
QStringList identifiersOf(const QString& text, const QString& column);

// The rows one project gave.
struct ProjectAnswer {
    QString database;  // the path as given or found
    QString project;   // Project of Kestrix Display
    // The project's own names of what was asked: the identifier column, the wide statistic, the
    // fields (one a field asked, in order).
    QString identifierColumn;
    QString statistic;
    QStringList fields;
    SearchResult result;  // every column of Results
};

// A file that answered nothing, and why.
struct ProjectFailure {
    QString database;
    QString message;
    QString details;  // what the message leaves out, such as a failing statement
};

struct AcrossOutcome {
    std::vector<ProjectAnswer> answers;  // in the order of the files
    QList<ProjectFailure> failures;
    bool cancelled = false;

    qsizetype rowCount() const;
};

// Where a search across projects has got to: project `number` (from 1) of `total`, named by its
// project name once it is known, else by its file.
struct AcrossProgress {
    int number = 0;
    int total = 0;
    QString name;
};

// The statement that one project runs: its Results rows whose identifier column holds one of
// `values`, in the classes (any of them) and within every criterion.
QString acrossStatement(const QString& column, const QStringList& values,
                        const QStringList& classIds, const QList<Criterion>& criteria);

// Runs `request` on one project file; DbError, with a message naming the file, when it cannot
// answer (no database, damaged, no project information, a name it lacks). RunCancelled once
// `hooks` are cancelled. `named` is told the project's name as soon as it is read.
ProjectAnswer answerProject(const QString& database, const AcrossRequest& request,
                            const RunHooks& hooks = {},
                            const std::function<void(const QString&)>& named = {});

// Whether searchAcross keeps each file's answer for the same search run again while the file
// is unchanged (on at first). A command that runs one search turns it off: the answers would
// only be held twice.
void keepAnswers(bool keep);

// How many files are read at once. Each file's reader decodes its pages on every core, so one
// at a time already uses them all and keeps the run's peak at one file's; two at a time were
// about a tenth faster for a third more memory.
inline constexpr int kAcrossWorkers = 1;

// Runs `request` on every file, kAcrossWorkers at a time, the answers in the order of
// `databases`; a file that cannot answer is listed with its message and the others go on.
// Stops, `cancelled` set, once the hooks' cancel flag is. The hooks and `progress` are called
// one at a time, from the workers' threads.
AcrossOutcome searchAcross(const QStringList& databases, const AcrossRequest& request,
                           const RunHooks& hooks = {},
                           const std::function<void(const AcrossProgress&)>& progress = {});

}  // namespace kestrix
