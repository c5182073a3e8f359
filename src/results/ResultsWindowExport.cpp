// The results window's export: the rows shown or the rows selected, to CSV or a workbook, off
// this thread.

#include "db/Recordset.h"
#include "project/SearchSource.h"
#include "results/ExportTask.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "results/SelectionText.h"
#include "ui/Prompts.h"
#include "ui/WindowTask.h"

namespace kestrix {

// Takes an export from the click to the closing message. Both click handlers turn back while task_
// is busy, ask for a file, and pass stored row numbers to exportRows, which claims task_, gathers
// the rows and settings into a job and runs it. The outcome comes back to exportWritten, which
// frees task_ again, so each successful begin is matched by an end there.
bool ResultsWindow::askExportFile(QString& fileName, ExportFormat& format) {
    QString chosen;
    fileName = kestrix::Prompts::current().saveFileName(
        this, QLatin1String(kCsvFilter) + QStringLiteral(";;") + QLatin1String(kWorkbookFilter),
        &chosen);
    format = exportFormatFor(fileName, chosen);
    // An empty name means no file was chosen, and the callers then stop without a message.
    return !fileName.isEmpty();
}

void ResultsWindow::cmdExport_Click() {
    if (task_->isBusy()) {
        return;
    }
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
    if (!askExportFile(fileName, format)) {
        return;
    }
    if (format == ExportFormat::Workbook) {
        exportWorkbook(fileName);
    } else {
        ExportCSV(fileName);
    }
}

void ResultsWindow::ExportCSV(const QString& fileName) {
    exportRows(fileName, ExportFormat::Csv, shownOrder(*grid_));
}

void ResultsWindow::exportWorkbook(const QString& fileName) {
    exportRows(fileName, ExportFormat::Workbook, shownOrder(*grid_));
}

// The numbers in `stored` refer to the grid's stored rows, not to positions on screen, so callers
// translate first.
void ResultsWindow::exportRows(const QString& fileName, ExportFormat format,
                               std::vector<qsizetype> stored) {
    WorkProgress writing;
    writing.step = WorkProgress::Step::WritingFile;
    // ExportCSV and exportWorkbook do not check isBusy themselves, so a refused begin is what
    // stops a second export here.
    if (!task_->begin(writing)) {
        return;
    }
    // Shared ownership keeps the job alive for as long as the work function that captured it.
    auto job = std::make_shared<ExportTask>(exportTaskOf(*grid_, std::move(stored)));
    job->fileName = fileName;
    job->format = format;
    // Neither the database the rows came from nor the one open now is ever written over.
    job->protectedFiles << shownDatabase_;
    if (const SearchSource* source = openSource()) {
        job->protectedFiles << dataSourceOf(source->connectionString());
    }
    task_->run<ExportTaskOutcome>(
        [job](BackgroundTask& task) { return runExportTask(*job, task); },
        [this, format](ExportTaskOutcome& outcome) { exportWritten(outcome, format); });
}

void ResultsWindow::exportWritten(const ExportTaskOutcome& outcome, ExportFormat format) {
    // Ended before the message and the signal, so that whatever answers exportFinished finds the
    // task free.
    task_->end();
    // A cancelled export says nothing: the file is as it was.
    if (!outcome.written && !outcome.cancelled) {
        tell(outcome.error, kAppTitle, MessageIcon::Critical);
    } else if (outcome.written) {
        QString text = QStringLiteral("Export Completed");
        if (format == ExportFormat::Csv && outcome.encoding == CsvWriter::Encoding::Utf8WithBom) {
            text += QStringLiteral(
                "\nSome cells hold characters that Windows-1252 cannot represent, so the file "
                "was written as UTF-8 with a byte-order mark.");
        }
        tell(text, QStringLiteral("Export Complete"), MessageIcon::Information);
    }
    // Sent after success, failure and cancellation alike.
    emit exportFinished();
}

void ResultsWindow::mnuExportSelected_Click() {
    if (task_->isBusy()) {
        return;
    }
    const std::vector<qsizetype> chosen = selectedRows(grdResults->selectedRanges());
    if (chosen.empty()) {
        return;
    }
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
    if (!askExportFile(fileName, format)) {
        return;
    }
    exportRows(fileName, format, grid_->storedRows(chosen));
}

}  // namespace kestrix
