#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "db/TextTable.h"
#include "export/CsvWriter.h"
#include "export/ExportWriter.h"
#include "format/JetType.h"

namespace kestrix {

class BackgroundTask;
class GridModel;

// One export of the grid's rows as the results window makes it off its own thread. It holds
// copies of what may change while it runs (the order a sort gives, the names); the rows are
// the grid's own, which no search replaces while an export runs.
struct ExportTask {
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
    // Files never written: the databases the rows come from and the one open now.
    QStringList protectedFiles;
    QStringList header;
    std::vector<JetType> types;
    // The TextTable rows written, in the order written.
    std::vector<qsizetype> order;
    // The TextTable columns written, in the order shown; empty: as stored.
    std::vector<int> columns;
    const TextTable* table = nullptr;
};

struct ExportTaskOutcome {
    bool written = false;
    bool cancelled = false;
    QString error;  // why nothing was written
    CsvWriter::Encoding encoding = CsvWriter::Encoding::Windows1252;
};

// Every row the grid shows, in the order shown, as TextTable rows.
std::vector<qsizetype> shownOrder(const GridModel& grid);
// An export of the grid's rows `stored` (TextTable rows, in the order written), its names and
// types; the file, the format and the protected files are still to be set.
ExportTask exportTaskOf(const GridModel& grid, std::vector<qsizetype> stored);

// Writes the export on the calling thread, reporting the bytes through `task` and stopping
// (the target left as it was) when it is cancelled.
ExportTaskOutcome runExportTask(const ExportTask& exportTask, BackgroundTask& task);

}  // namespace kestrix
