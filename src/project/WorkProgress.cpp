/*
 * Converts a statement run's progress into the wider WorkProgress and words it for display. Counts
 * and sizes are written by the default locale, so separators follow the user's settings.
 */
#include "project/WorkProgress.h"

#include <QLocale>

namespace kestrix {

WorkProgress WorkProgress::of(const RunProgress& run) {
    WorkProgress progress;
    // Every run step other than ReadingTable is shown as the statement running.
    progress.step =
        run.step == RunProgress::Step::ReadingTable ? Step::ReadingTable : Step::RunningStatement;
    progress.table = run.table;
    progress.done = run.done;
    progress.total = run.total;
    return progress;
}

QString progressText(const WorkProgress& progress) {
    const QLocale locale;
    switch (progress.step) {
        case WorkProgress::Step::ReadingTable:
            // A total of 0 means unknown, so the text then gives only the rows read, without "of".
            if (progress.total > 0) {
                return QStringLiteral("Reading the table %1: %2 of %3 rows")
                    .arg(progress.table, locale.toString(progress.done),
                         locale.toString(progress.total));
            }
            return QStringLiteral("Reading the table %1: %2 rows")
                .arg(progress.table, locale.toString(progress.done));
        case WorkProgress::Step::RunningStatement:
            if (progress.done > 0) {
                return QStringLiteral("Running the search\u2026 %1 rows found")
                    .arg(locale.toString(progress.done));
            }
            return QStringLiteral("Running the search\u2026");
        case WorkProgress::Step::FillingGrid:
            return QStringLiteral("Filling the grid\u2026");
        case WorkProgress::Step::WritingFile:
            if (progress.done > 0) {
                // Traditional units step by 1024 and one decimal is kept: 1536 bytes shows as 1.5
                // kilobytes.
                return QStringLiteral("Writing the file\u2026 %1 written")
                    .arg(locale.formattedDataSize(progress.done, 1,
                                                  QLocale::DataSizeTraditionalFormat));
            }
            return QStringLiteral("Writing the file\u2026");
    }
    // Reached only if step holds a value outside the enumerators.
    return {};
}

}  // namespace kestrix
