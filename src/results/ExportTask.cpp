/*
 * Describes an export of the grid's rows and runs it with the writer of the chosen format. The
 * task is built from the grid first; runExportTask then reads nothing of the grid but its table.
 */
#include "results/ExportTask.h"

#include <numeric>

#include "export/ResultRows.h"
#include "export/XlsxWriter.h"
#include "project/BackgroundTask.h"
#include "results/GridModel.h"

namespace kestrix {

std::vector<qsizetype> shownOrder(const GridModel& grid) {
    std::vector<qsizetype> shown(std::size_t(grid.rowCount()));
    std::iota(shown.begin(), shown.end(), qsizetype(0));
    return grid.storedRows(shown);
}

ExportTask exportTaskOf(const GridModel& grid, std::vector<qsizetype> stored) {
    ExportTask task;
    task.header = grid.headerCells();
    for (int c = 0; c < grid.Cols(); ++c) {
        task.types.push_back(grid.columnType(c));
    }
    task.order = std::move(stored);
    task.columns = grid.storedColumns();
    // The grid's own table, not a copy: it must stay in place and unchanged until the export ends.
    task.table = &grid.dataRows();
    return task;
}

ExportTaskOutcome runExportTask(const ExportTask& exportTask, BackgroundTask& task) {
    CsvWriter csv;
    XlsxWriter workbook;
    ExportWriter& writer =
        exportTask.format == ExportFormat::Workbook ? static_cast<ExportWriter&>(workbook) : csv;
    // Protected files and hooks must be set before writeFile, which does the whole export in one
    // call.
    for (const QString& path : exportTask.protectedFiles) {
        writer.protectFile(path);
    }
    WriteHooks hooks;
    hooks.cancel = task.cancelFlag();
    hooks.progress = [&task](qint64 bytes) {
        WorkProgress progress;
        progress.step = WorkProgress::Step::WritingFile;
        progress.done = bytes;
        task.report(progress);
    };
    writer.setWriteHooks(hooks);
    const ResultRows rows(exportTask.header, *exportTask.table, &exportTask.types,
                          &exportTask.order,
                          exportTask.columns.empty() ? nullptr : &exportTask.columns);
    ExportTaskOutcome outcome;
    outcome.written = writer.writeFile(exportTask.fileName, rows);
    // A cancel that comes once the file is written does not count.
    outcome.cancelled = !outcome.written && task.isCancelled();
    outcome.error = writer.errorString();
    // For a workbook csv has written nothing, so the value has a meaning for CSV alone.
    outcome.encoding = csv.encoding();
    return outcome;
}

}  // namespace kestrix
