// The database layer on fixtures/big.mdb, timed side by side with mdb-export of the same table:
// (a) mdb-export big.mdb Results > FILE, (b) a cold Open of SELECT * FROM Results and a
// walk over every field, (c) the same with the snapshot kept, (d) the four start-up lookups
// cold. Prints the medians and the ratios b/a, c/a, d/a; also, for information, the warm run
// of a statement text the snapshot has not run before (its kept result cannot be reused).

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"

namespace {

// Times the reads through Recordset as ratios to an mdb-export of the same file, so that the
// verdict depends less on the machine. Each round measures the export, clears the shared
// SnapshotCache, walks the table cold, walks it twice more on the snapshot now held, then clears
// again before the start-up lookups. That order gives the figures their meaning: a cold timing
// needs the clear before it, a warm one the walk before it. The exit status is 0 with all targets
// met, 2 with one missed and 1 when the measurement could not be made.
constexpr int kRuns = 5;

// An exception from the work passes through to the caller, so a failed run leaves no sample.
double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. Five values give index 2, the
// third smallest; an empty list must not be passed.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Opens `statement` and reads every field of every row, as the grid fill does.
std::size_t walk(const QString& statement, const QString& connect) {
    kestrix::Recordset rs;
    rs.Open(statement, connect);
    // Adding up the sizes makes the walk turn each field into UTF-8 text, which is closer to what
    // an export has to do than stepping over the rows.
    std::size_t bytes = 0;
    const qsizetype count = rs.RecordCount();
    const int fields = rs.fieldCount();
    for (qsizetype r = 0; r < count; ++r) {
        for (int f = 0; f < fields; ++f) {
            // The field comes from the current row, so r only counts and MoveNext has to follow
            // each pass.
            bytes += rs.fieldValue(f).utf8().size();
        }
        rs.MoveNext();
    }
    rs.Close();
    return bytes;
}

// One Recordset serves all four lookups in turn and is closed before each new Open.
std::size_t startupLookups(const QString& connect) {
    std::size_t bytes = 0;
    kestrix::Recordset rs;
    rs.Open(QStringLiteral("Select * from [Kestrix Display] "), connect);
    if (rs.RecordCount() > 0) {
        bytes += rs.fieldValue(QStringLiteral("Project")).utf8().size();
    }
    rs.Close();
    // A null second entry marks a list that has one field to read.
    const struct {
        const char* statement;
        const char* fields[2];
    } lists[] = {
        {"Select ClassID,ClassNames From [Class Names] ", {"ClassNames", "ClassID"}},
        {"Select Field2 From [Sequence Identity] ", {"Field2", nullptr}},
        {"Select Statistic, StatisticDisplay From Statistic ", {"StatisticDisplay", "Statistic"}},
    };
    for (const auto& list : lists) {
        rs.Open(QString::fromLatin1(list.statement), connect);
        // The loop below has to begin on the first row, where these moves leave the cursor. An
        // empty result skips both.
        if (rs.RecordCount() > 0) {
            rs.MoveLast();
            rs.MoveFirst();
        }
        for (qsizetype r = rs.RecordCount(); r > 0; --r) {
            for (const char* field : list.fields) {
                if (field != nullptr) {
                    bytes += rs.fieldValue(QString::fromLatin1(field)).utf8().size();
                }
            }
            rs.MoveNext();
        }
        rs.Close();
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString file = QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/big.mdb");
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "bench_db: %s is missing (the shared fixtures are needed)\n",
                     qPrintable(file));
        return 1;
    }
    const QString connect = kestrix::connectionStringFor(file);
    const QString all = QStringLiteral("SELECT * FROM Results");
    auto& cache = kestrix::SnapshotCache::instance();
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench_db: no temporary folder\n");
        return 1;
    }
    const QString exported = scratch.filePath(QStringLiteral("mdb-export.csv"));

    std::vector<double> exportTimes;
    std::vector<double> cold;
    std::vector<double> warm;
    std::vector<double> warmFresh;
    std::vector<double> lookups;
    try {
        for (int run = 0; run < kRuns; ++run) {
            // The time includes starting the process and writing its file, as in a shell command.
            exportTimes.push_back(seconds([&] {
                QProcess process;
                process.setStandardOutputFile(exported);
                process.start(QStringLiteral("mdb-export"), {file, QStringLiteral("Results")});
                // A failed export ends the program at once, since its short time would spoil every
                // ratio. The -1 waits without a time limit.
                if (!process.waitForFinished(-1) || process.exitCode() != 0) {
                    std::fprintf(stderr, "bench_db: mdb-export failed\n");
                    std::exit(1);
                }
            }));
            cache.clear();
            cold.push_back(seconds([&] { walk(all, connect); }));
            warm.push_back(seconds([&] { walk(all, connect); }));
            // Trailing spaces change the text but not the query: run 0 adds one space, run 4 five.
            const QString fresh = all + QString(run + 1, u' ');
            warmFresh.push_back(seconds([&] { walk(fresh, connect); }));
            cache.clear();
            lookups.push_back(seconds([&] { startupLookups(connect); }));
        }
    } catch (const kestrix::DbError& e) {
        std::fprintf(stderr, "bench_db: %s\n", qPrintable(e.message()));
        return 1;
    }
    const double a = median(exportTimes);
    const double b = median(cold);
    const double c = median(warm);
    const double d = median(lookups);
    std::printf("big.mdb Results, median of %d runs\n", kRuns);
    std::printf("  (a) mdb-export            %8.1f ms\n", a * 1000);
    const auto verdict = [](double ratio, double limit) {
        return ratio <= limit ? "ok" : "MISSED";
    };
    std::printf("  (b) cold Open + walk      %8.1f ms   b/a = %.3f (target <= 1.5)  %s\n", b * 1000,
                b / a, verdict(b / a, 1.5));
    std::printf("  (c) warm Open + walk      %8.1f ms   c/a = %.3f (target <= 0.1)  %s\n", c * 1000,
                c / a, verdict(c / a, 0.1));
    std::printf("      warm, new statement   %8.1f ms   ratio %.3f (for information)\n",
                median(warmFresh) * 1000, median(warmFresh) / a);
    std::printf("  (d) start-up lookups cold %8.1f ms   d/a = %.3f (target <= 0.1)  %s\n", d * 1000,
                d / a, verdict(d / a, 0.1));
    // These limits repeat those given to verdict above, so a changed target has to be changed in
    // both places. The new-statement time takes no part.
    const bool met = b / a <= 1.5 && c / a <= 0.1 && d / a <= 0.1;
    std::printf("%s\n", met ? "all targets met" : "a target missed");
    return met ? 0 : 2;
}
