#pragma once

#include <QString>
#include <QtGlobal>

#include "db/RunHooks.h"

namespace kestrix {

// Where a long piece of work (a search, an export) has got to, for a progress display.
struct WorkProgress {
    enum class Step {
        ReadingTable,      // rows of `table` read from the file: `done` of `total`
        RunningStatement,  // the statement runs; `done` counts the rows found so far
        FillingGrid,       // the rows found go to the grid
        WritingFile,       // `done` bytes of the export written
    };
    Step step = Step::RunningStatement;
    QString table;
    qint64 done = 0;
    qint64 total = 0;  // 0 where it is not known

    static WorkProgress of(const RunProgress& run);
    bool sameStep(const WorkProgress& other) const {
        return step == other.step && table == other.table;
    }
};

// What a progress display says: "Reading the table Results: 40,000 of 150,000 rows".
QString progressText(const WorkProgress& progress);

}  // namespace kestrix
