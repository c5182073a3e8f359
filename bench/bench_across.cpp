// One identifier list across many projects: 50 project files of 150,000 rows x 30 columns in
// nested folders (copies of one packed project) and a list of 300 gene symbols.
//  - cold: kestrix-search over the folder, a process of its own, against mdb-export writing the
//    Results table of every file one after another in the same run (target: at most 0.15);
//  - warm: the same search run a second time in one process (target: at most 0.02 of
//    mdb-export);
//  - peak memory of the search across all files against that of a single-project search of the
//    same list on one file (target: at most 2 times), each the largest process of its run.
// Environment: KESTRIX_BENCH_SCALE, a factor on the rows (e.g. 0.05 for a quick run);
// KESTRIX_ACROSS_FILES, the number of files (default 50).
// Exit status 1 names each missed target.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "across/AcrossSearch.h"
#include "across/ProjectFiles.h"
#include "db/SnapshotCache.h"
#include "support/BenchProject.h"

using namespace kestrix;

namespace {

struct ChildRun {
    int status = -1;
    double ms = 0;
    double peakMiB = 0;  // the largest process of the run (the command or one of its readers)
};

// Runs `argv` with standard output into `out` (a file of the scratch folder); waits for it.
ChildRun runChild(const std::vector<std::string>& argv, const QString& out) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(out).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The command's own peak; its readers are its children, waited for by it.
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

double env(const char* name, double otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : otherwise;
}

int missed = 0;

void target(const char* what, double value, double limit) {
    const bool ok = value <= limit;
    std::printf("%-58s %10.4f  (at most %.4f)  %s\n", what, value, limit, ok ? "ok" : "MISSED");
    if (!ok) {
        ++missed;
        std::fprintf(stderr, "MISSED: %s: %.4f, at most %.4f\n", what, value, limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = std::max(1000, int(150000 * env("KESTRIX_BENCH_SCALE", 1.0)));
    const int files = std::max(2, int(env("KESTRIX_ACROSS_FILES", 50)));
    const QString bin = QStringLiteral(KESTRIX_BIN_DIR);
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        return 2;
    }
    const QDir dir(scratch.path());
    std::printf("bench_across: %d files of %d rows, %u cores\n", files, rows,
                std::thread::hardware_concurrency());

    // One project, copied into ten folders.
    const QString first = dir.filePath(QStringLiteral("first.mdb"));
    if (!bench::packProject(dir, first, rows)) {
        return 2;
    }
    QStringList databases;
    for (int i = 0; i < files; ++i) {
        const QString folder =
            dir.filePath(QStringLiteral("projects/group%1").arg(i % 10, 2, 10, QChar(u'0')));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/p%1.mdb").arg(i, 3, 10, QChar(u'0'));
        if (!QFile::copy(first, path)) {
            std::fprintf(stderr, "bench_across: cannot copy to %s\n", qPrintable(path));
            return 2;
        }
        databases << path;
    }
    databases = collectProjectFiles({dir.filePath(QStringLiteral("projects"))});

    // 300 symbols spread over the table, from kestrix-search itself.
    const QString symbolsCsv = dir.filePath(QStringLiteral("symbols.csv"));
    const std::string search = (bin + QStringLiteral("/kestrix-search")).toStdString();
    if (runChild({search, "--all-rows", "-q", "-f", "Gene Symbol", "--csv", "standard",
                  first.toStdString()},
                 symbolsCsv)
            .status != 0) {
        std::fprintf(stderr, "bench_across: kestrix-search could not list the symbols\n");
        return 2;
    }
    QFile symbolsFile(symbolsCsv);
    symbolsFile.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = symbolsFile.readAll().split('\n');
    QByteArray list = "Gene Symbol\n";
    const qsizetype step = std::max<qsizetype>(1, (lines.size() - 1) / 300);
    for (qsizetype i = 1; i < lines.size(); i += step) {
        const QByteArray symbol = lines[i].trimmed();
        if (!symbol.isEmpty()) {
            list += symbol + '\n';
        }
    }
    const QString listPath = dir.filePath(QStringLiteral("genes.txt"));
    QFile listFile(listPath);
    listFile.open(QIODevice::WriteOnly);
    listFile.write(list);
    listFile.close();

    // mdb-export of every file's Results, one after another (page cache warmed first).
    const QString exported = dir.filePath(QStringLiteral("export.csv"));
    runChild({"mdb-export", databases.front().toStdString(), "Results"}, exported);
    double mdbExport = 0;
    for (const QString& database : std::as_const(databases)) {
        const ChildRun run = runChild({"mdb-export", database.toStdString(), "Results"}, exported);
        if (run.status != 0) {
            std::fprintf(stderr, "bench_across: mdb-export failed on %s\n", qPrintable(database));
            return 2;
        }
        mdbExport += run.ms;
    }
    std::printf("%-58s %10.1f ms\n", "mdb-export of every Results table", mdbExport);

    const std::string matchFile = "Gene Symbol=" + listPath.toStdString();
    const QString acrossOut = dir.filePath(QStringLiteral("across.csv"));
    const ChildRun cold =
        runChild({search, "-q", "--match-file", matchFile, "-o", acrossOut.toStdString(),
                  dir.filePath(QStringLiteral("projects")).toStdString()},
                 dir.filePath(QStringLiteral("across.out")));
    const ChildRun single = runChild(
        {search, "-q", "--match-file", matchFile, "-o",
         dir.filePath(QStringLiteral("single.csv")).toStdString(), databases.front().toStdString()},
        dir.filePath(QStringLiteral("single.out")));
    if (cold.status != 0 || single.status != 0) {
        std::fprintf(stderr, "bench_across: kestrix-search failed (%d, %d)\n", cold.status,
                     single.status);
        return 2;
    }
    std::printf("%-58s %10.1f ms, peak %.1f MiB\n", "cold search across every file", cold.ms,
                cold.peakMiB);
    std::printf("%-58s %10.1f ms, peak %.1f MiB\n", "the same list on one file", single.ms,
                single.peakMiB);

    // Warm: the second run of the same search in one process.
    AcrossRequest request;
    request.identifierColumn = QStringLiteral("Gene Symbol");
    request.identifiers = identifiersOf(QString::fromUtf8(list), request.identifierColumn);
    SnapshotCache::instance().clear();
    QElapsedTimer timer;
    timer.start();
    const AcrossOutcome first_ = searchAcross(databases, request);
    const double inProcessCold = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const AcrossOutcome second = searchAcross(databases, request);
    const double warm = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-58s %10.1f ms (%lld rows from %zu projects)\n", "in one process: first search",
                inProcessCold, static_cast<long long>(first_.rowCount()), first_.answers.size());
    std::printf("%-58s %10.1f ms (%lld rows)\n", "in one process: the same search again", warm,
                static_cast<long long>(second.rowCount()));

    target("cold search across / mdb-export of every file", cold.ms / mdbExport, 0.15);
    target("warm search across / mdb-export of every file", warm / mdbExport, 0.02);
    target("peak across / peak of one project's search", cold.peakMiB / single.peakMiB, 2.0);
    return missed > 0 ? 1 : 0;
}
