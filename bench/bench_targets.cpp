// Every target of reading a results database near the physical floor, in one run, each as a
// ratio of figures taken in this run: the floor (reading the .mdb's bytes and writing the
// output's bytes), the full CSV export at 1,000,000 and 3,000,000 rows x 30 columns against the
// floor and against mdb-export, cold and warm View Results at 1,000,000 rows against
// mdb-export, kestrix-search's peak memory (the process and its readers) for unsorted and
// sorted searches, the desktop's peak after View Results at 150,000 and 3,000,000 rows (every
// row, and a class of 10 % of them), the sorted export against the unsorted one, --match-file
// against -m with the same 5,000 identifiers, and kestrix-pack against sqlite3's .import of
// the same CSV. A missed target is named at the end and the exit status is 1.
//
// Environment:
//   KESTRIX_BIN          the folder of kestrix-search and kestrix-pack (default: this build's)
//   KESTRIX_BIN_OLD      a second build's folder: its 1,000,000-row export must be the same bytes
//   KESTRIX_BENCH_SCALE  a factor on every row count, for a quick run (e.g. 0.05)
// The databases are made once per run, in a temporary folder, by the kestrix-pack of
// KESTRIX_BIN. The desktop's figures come from `bench_targets --view` of KESTRIX_BIN when it
// has one (that build's window), otherwise from this program.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "support/BenchProject.h"
#include "support/BenchSearch.h"
#include "ui/Prompts.h"

extern char** environ;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// The class of every tenth row, added to the benchmark project's three.
constexpr const char* kTenthClass = "Tenth";
constexpr int kIdentifiers = 5000;

// ---- processes, their time and their memory ----

struct RunResult {
    int status = -1;
    double seconds = 0;
    double peakMiB = 0;  // the process and its children, whichever is larger of the largest
                         // single one and the sampled sum of the whole tree
};

long rssKiB(const std::string& pid) {
    QFile status(QString::fromStdString("/proc/" + pid + "/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return 0;
}

// The resident size of `pid` and of every process below it, summed.
long treeKiB(const std::string& pid, int depth = 0) {
    long total = rssKiB(pid);
    if (depth > 4) {
        return total;
    }
    const QDir tasks(QString::fromStdString("/proc/" + pid + "/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + "/children"));
        if (!children.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty()) {
                total += treeKiB(child.trimmed().toStdString(), depth + 1);
            }
        }
    }
    return total;
}

// Runs argv under /usr/bin/time with its standard output in `out` (its standard error in
// `out`.err); the wall time, and the peak memory of the process and its children: the largest
// single peak (what time reports from wait4) or the sum of the tree sampled every 2 ms,
// whichever is larger. (A process spawned straight from here would start from this one's
// peak.)
RunResult run(const std::vector<std::string>& command, const std::string& out) {
    const std::string memory = out + ".peak";
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", memory};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string err = out + ".err";
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(spawned));
        return result;
    }
    std::atomic<bool> done{false};
    long sampled = 0;
    std::thread sampler([&] {
        const std::string id = std::to_string(pid);
        while (!done.load()) {
            sampled = std::max(sampled, treeKiB(id) - rssKiB(id));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    sampler.join();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile peak(QString::fromStdString(memory));
    const long largest =
        peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().split('\n').last().toLong() : 0;
    peak.close();
    result.peakMiB = double(std::max(largest, sampled)) / 1024.0;
    if (result.status != 0) {
        QFile log(QString::fromStdString(err));
        if (log.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s exited %d: %s\n", command[0].c_str(), result.status,
                         log.read(2000).constData());
        }
    }
    QFile::remove(QString::fromStdString(err));
    QFile::remove(QString::fromStdString(memory));
    return result;
}

// The fastest of `runs` runs, with the largest peak of them.
RunResult best(const std::vector<std::string>& argv, const std::string& out, int runs) {
    RunResult best;
    for (int i = 0; i < runs; ++i) {
        const RunResult r = run(argv, out);
        if (r.status != 0) {
            return r;
        }
        const double peak = std::max(best.peakMiB, r.peakMiB);
        if (i == 0 || r.seconds < best.seconds) {
            best = r;
        }
        best.peakMiB = peak;
    }
    return best;
}

double fileMiB(const std::string& path) {
    return double(QFileInfo(QString::fromStdString(path)).size()) / kMiB;
}

bool sameBytes(const std::string& a, const std::string& b) {
    QFile fa(QString::fromStdString(a));
    QFile fb(QString::fromStdString(b));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20)) {
            return false;
        }
    }
    return true;
}

// ---- the physical floor ----

// Reads every byte of `path` (from the page cache once it is warm), best of three, in seconds.
double readSeconds(const std::string& path) {
    std::vector<char> buffer(1 << 20);
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return -1;
        }
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = i == 0 ? s : std::min(best, s);
    }
    return best;
}

// Writes `bytes` bytes into a new file at `path` as an export would (no flush to disk), best
// of three, in seconds; the file is removed.
double writeSeconds(const std::string& path, qint64 bytes) {
    std::vector<char> buffer(1 << 20, 'x');
    double best = 0;
    for (int i = 0; i < 3; ++i) {
        ::unlink(path.c_str());
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return -1;
        }
        for (qint64 left = bytes; left > 0;) {
            const ssize_t n =
                ::write(fd, buffer.data(), size_t(std::min<qint64>(left, qint64(buffer.size()))));
            if (n <= 0) {
                ::close(fd);
                return -1;
            }
            left -= n;
        }
        ::close(fd);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = i == 0 ? s : std::min(best, s);
    }
    ::unlink(path.c_str());
    return best;
}

// ---- the targets ----

class Targets {
public:
    // value <= limit, printed with its parts.
    void check(const std::string& what, double value, double limit, const char* unit = "") {
        const bool ok = value <= limit;
        std::printf("  %-68s %9.3f%s  (target <= %.3f%s)  %s\n", what.c_str(), value, unit, limit,
                    unit, ok ? "ok" : "MISSED");
        std::fflush(stdout);
        if (!ok) {
            missed_.push_back(what);
        }
    }
    void fail(const std::string& what) {
        std::printf("  %-68s FAILED\n", what.c_str());
        std::fflush(stdout);
        missed_.push_back(what + " (failed)");
    }
    int finish() const {
        std::printf("\n");
        if (missed_.empty()) {
            std::printf("every target met\n");
            return 0;
        }
        std::printf("%zu target(s) missed:\n", missed_.size());
        for (const std::string& m : missed_) {
            std::printf("  - %s\n", m.c_str());
        }
        return 1;
    }

private:
    std::vector<std::string> missed_;
};

// ---- the project ----

// The benchmark project at `rows` rows, with a fourth class, Tenth, of every tenth row, packed
// into `database`; its CSV sources stay in `dir`.
bool makeProject(const QDir& dir, const std::string& bin, int rows, const std::string& database) {
    std::printf("generating %d rows x 30 columns (seed %u) ...\n", rows,
                kestrix::bench::kBenchSeed);
    std::fflush(stdout);
    if (!kestrix::bench::writeSources(dir, rows)) {
        std::fprintf(stderr, "could not write the CSV sources in %s\n", qPrintable(dir.path()));
        return false;
    }
    // Line by line, so that this process stays small.
    QFile classes(dir.filePath("Class-Indicator.csv"));
    QFile withTenth(dir.filePath("Class-Indicator-4.csv"));
    if (!classes.open(QIODevice::ReadOnly) || !withTenth.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool header = true;
    QByteArray line;
    while (!(line = classes.readLine()).isEmpty()) {
        line.chop(2);  // \r\n
        line += header ? QByteArray(",\"") + kTenthClass + "\"\r\n"
                       : (line.left(line.indexOf(',')).toInt() % 10 == 0 ? ",1\r\n" : ",0\r\n");
        header = false;
        if (withTenth.write(line) != line.size()) {
            return false;
        }
    }
    classes.close();
    withTenth.close();
    QFile names(dir.filePath("Class Names.csv"));
    if (!QFile::remove(classes.fileName()) || !withTenth.rename(classes.fileName()) ||
        !names.open(QIODevice::Append) ||
        names.write(QByteArray("\"") + kTenthClass + "\",\"Every tenth\"\r\n") <= 0) {
        return false;
    }
    names.close();
    std::vector<std::string> pack = {bin + "/kestrix-pack", database};
    for (const char* t : {"Results", "Class-Indicator", "Class Names", "Sequence Identity",
                          "Statistic", "Kestrix Display"}) {
        pack.push_back(dir.filePath(QString::fromLatin1(t) + ".csv").toStdString());
    }
    const RunResult packed = run(pack, dir.filePath("pack.out").toStdString());
    if (packed.status != 0) {
        std::fprintf(stderr, "kestrix-pack failed\n");
        return false;
    }
    std::printf("  packed in %.1f s: %.1f MiB\n", packed.seconds, fileMiB(database));
    return true;
}

// ---- the desktop, in a process of its own: bench_targets --view DATABASE CLASS [--warm] ----

// A filtered search of one class, or of every row.
class ClassSearch : public kestrix::SearchSource {
public:
    ClassSearch(QString connect, QString klass)
        : connect_(std::move(connect)), class_(std::move(klass)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    kestrix::SearchState currentSearch() const override {
        kestrix::SearchState state;
        state.filterMode = true;
        state.filtered.classIds =
            class_ == "all" ? QStringList{"Up", "Down", "Sig"} : QStringList{class_};
        state.filtered.classChecked =
            std::vector<bool>(size_t(state.filtered.classIds.size()), true);
        return state;
    }
    void showValidationFailure(const kestrix::QueryResult& result) override {
        std::fprintf(stderr, "search refused: %s\n", qPrintable(result.message));
    }

private:
    QString connect_;
    QString class_;
};

constexpr const char* kViewFormat = "view rows=%d cold=%lf warm=%lf own=%lf readers=%lf csv=%lf";

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void settle(kestrix::ResultsWindow* report) {
    QCoreApplication::processEvents();
    kestrix::bench::waitWhileWorking(report);
    QCoreApplication::processEvents();
}

int viewMain(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_targets --view DATABASE CLASS|all CSV [--warm]\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[2]);
    const QString klass = QString::fromLocal8Bit(argv[3]);
    const QString csv = QString::fromLocal8Bit(argv[4]);
    const bool warm = argc > 5 && std::strcmp(argv[5], "--warm") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    kestrix::bench::SilentPrompts prompts;
    kestrix::Prompts::install(&prompts);
    ClassSearch search(kestrix::connectionStringFor(database), klass);

    QElapsedTimer timer;
    timer.start();
    kestrix::ResultsWindow::showResults(&search);
    settle(kestrix::ResultsWindow::current());
    const double coldMs = ms(timer);
    kestrix::ResultsWindow* report = kestrix::ResultsWindow::current();
    if (!report || report->grid().Rows() < 2) {
        std::fprintf(stderr, "the search did not fill the grid: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }
    const int rows = report->grid().Rows() - 1;
    // The peak after View Results: this process's own (the high-water mark of its memory since
    // exec, where getrusage would also count the parent's) and its largest reader's.
    const double ownMiB = kestrix::bench::peakSinceResetMegabytes();
    rusage readers{};
    getrusage(RUSAGE_CHILDREN, &readers);
    const long live = treeKiB(std::to_string(::getpid())) - rssKiB(std::to_string(::getpid()));

    double warmMs = 0;
    for (int i = 0; warm && i < 3; ++i) {
        timer.start();
        report->cmdRefresh_Click();
        settle(report);
        warmMs = i == 0 ? ms(timer) : std::min(warmMs, ms(timer));
    }
    // The shown rows' CSV, as the window exports it.
    report->ExportCSV(csv);
    settle(report);
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(prompts.messages.join(" | ")));
        return 1;
    }
    const double csvMiB = double(QFileInfo(csv).size()) / kMiB;
    QFile::remove(csv);
    report->close();
    QCoreApplication::processEvents();
    kestrix::Prompts::install(nullptr);
    std::printf(kViewFormat, rows, coldMs, warmMs, ownMiB,
                double(std::max(readers.ru_maxrss, live)) / 1024.0, csvMiB);
    std::printf("\n");
    return 0;
}

struct View {
    bool ok = false;
    int rows = 0;
    double coldMs = 0;
    double warmMs = 0;
    double ownMiB = 0;
    double readersMiB = 0;
    double csvMiB = 0;
};

View view(const std::string& viewer, const QDir& dir, const std::string& database,
          const char* klass, bool warm) {
    std::vector<std::string> args = {viewer, "--view", database, klass,
                                     dir.filePath("view.csv").toStdString()};
    if (warm) {
        args.push_back("--warm");
    }
    const std::string out = dir.filePath("view.out").toStdString();
    View v;
    if (run(args, out).status != 0) {
        return v;
    }
    QFile file(QString::fromStdString(out));
    if (!file.open(QIODevice::ReadOnly)) {
        return v;
    }
    const QByteArray text = file.readAll();
    const qsizetype at = text.lastIndexOf("view ");
    v.ok = at >= 0 && std::sscanf(text.constData() + at, kViewFormat, &v.rows, &v.coldMs, &v.warmMs,
                                  &v.ownMiB, &v.readersMiB, &v.csvMiB) == 6;
    return v;
}

// ---- the run ----

struct Database {
    int rows = 0;
    std::string path;
};

int scaled(int rows, double scale) {
    return std::max(1000, int(std::lround(rows * scale)));
}

int benchMain() {
    const QByteArray binEnv = qgetenv("KESTRIX_BIN");
    const std::string bin = binEnv.isEmpty() ? std::string(KESTRIX_BIN_DIR) : binEnv.toStdString();
    const std::string oldBin = qgetenv("KESTRIX_BIN_OLD").toStdString();
    const double scale = qEnvironmentVariableIsEmpty("KESTRIX_BENCH_SCALE")
                             ? 1.0
                             : qEnvironmentVariable("KESTRIX_BENCH_SCALE").toDouble();
    if (!(scale > 0 && scale <= 1)) {
        std::fprintf(stderr, "KESTRIX_BENCH_SCALE must be above 0 and at most 1\n");
        return 2;
    }
    const std::string search = bin + "/kestrix-search";
    const std::string self =
        QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absoluteFilePath().toStdString();
    const std::string viewer =
        QFileInfo(QString::fromStdString(bin + "/bench_targets")).isExecutable()
            ? bin + "/bench_targets"
            : self;
    for (const std::string& tool : {search, bin + "/kestrix-pack"}) {
        if (!QFileInfo(QString::fromStdString(tool)).isExecutable()) {
            std::fprintf(stderr, "%s is not there: set KESTRIX_BIN to a build's bin folder\n",
                         tool.c_str());
            return 2;
        }
    }
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDir dir(tmp.path());
    const auto file = [&](const char* name) { return dir.filePath(name).toStdString(); };

    std::printf("bench_targets: %u cores (%ld online), programs from %s, desktop from %s\n",
                std::thread::hardware_concurrency(), sysconf(_SC_NPROCESSORS_ONLN), bin.c_str(),
                viewer.c_str());
    if (scale != 1) {
        std::printf("every row count times %.3f (KESTRIX_BENCH_SCALE)\n", scale);
    }
    const Database small{scaled(150000, scale), file("small.mdb")};
    const Database middle{scaled(1000000, scale), file("middle.mdb")};
    const Database large{scaled(3000000, scale), file("large.mdb")};
    QDir sources(dir.filePath("csv"));
    QDir().mkpath(sources.path());
    // The middle one's Results CSV stays for the packers.
    const std::string csv = dir.filePath("Results-middle.csv").toStdString();
    if (!makeProject(sources, bin, middle.rows, middle.path) ||
        !QFile::rename(sources.filePath("Results.csv"), QString::fromStdString(csv)) ||
        !makeProject(sources, bin, small.rows, small.path) ||
        !makeProject(sources, bin, large.rows, large.path)) {
        return 1;
    }
    for (const QString& name : sources.entryList(QDir::Files)) {
        sources.remove(name);
    }
    Targets targets;

    // Full export to CSV against the floor and against mdb-export.
    std::printf("\nfull export to CSV (kestrix-search DB -o FILE; mdb-export DB Results > FILE)\n");
    double middleExportS = 0;
    double middleMdbExportS = 0;
    for (const Database* db : {&middle, &large}) {
        const int runs = db == &large ? 1 : 2;
        const std::string out = db == &middle ? file("export-middle.csv") : file("export.csv");
        const RunResult exported = best({search, db->path, "-o", out}, file("search.out"), runs);
        const RunResult mdb =
            best({"/usr/bin/mdb-export", db->path, "Results"}, file("mdb-export.csv"), runs);
        if (exported.status != 0 || mdb.status != 0) {
            targets.fail("full export at " + std::to_string(db->rows) + " rows");
            continue;
        }
        const qint64 bytes = QFileInfo(QString::fromStdString(out)).size();
        const double read = readSeconds(db->path);
        const double write = writeSeconds(file("floor.out"), bytes);
        const double floor = read + write;
        std::printf("%d rows: .mdb %.1f MiB, CSV %.1f MiB\n", db->rows, fileMiB(db->path),
                    double(bytes) / kMiB);
        std::printf("  floor: read the .mdb %.3f s + write the CSV's bytes %.3f s = %.3f s\n", read,
                    write, floor);
        std::printf("  kestrix-search %.3f s (peak %.1f MiB); mdb-export %.3f s (peak %.1f MiB)\n",
                    exported.seconds, exported.peakMiB, mdb.seconds, mdb.peakMiB);
        std::printf("  export / mdb-export %.3f (about 0.15 wanted)\n",
                    exported.seconds / mdb.seconds);
        targets.check("full export / floor, " + std::to_string(db->rows) + " rows",
                      exported.seconds / floor, 4.0);
        targets.check(
            "kestrix-search peak, every row unsorted, " + std::to_string(db->rows) + " rows",
            exported.peakMiB, 64, " MiB");
        if (db == &middle) {
            middleExportS = exported.seconds;
            middleMdbExportS = mdb.seconds;
        }
        if (db == &large) {
            QFile::remove(QString::fromStdString(out));
        }
    }
    QFile::remove(QString::fromStdString(file("mdb-export.csv")));

    // View Results at 1,000,000 rows, cold (a new process: no snapshot; the page cache warm) and
    // warm (Refresh Data, the best of three).
    std::printf("\nView Results to a filled grid, %d rows, every row\n", middle.rows);
    View timed = view(viewer, dir, middle.path, "all", true);
    // Each cold one in a process of its own; the faster of two.
    if (const View again = view(viewer, dir, middle.path, "all", true); again.ok && timed.ok) {
        timed.coldMs = std::min(timed.coldMs, again.coldMs);
        timed.warmMs = std::min(timed.warmMs, again.warmMs);
    }
    if (!timed.ok || middleMdbExportS <= 0) {
        targets.fail("View Results at " + std::to_string(middle.rows) + " rows");
    } else {
        std::printf("  cold %.1f ms, warm %.1f ms; mdb-export %.1f ms\n", timed.coldMs,
                    timed.warmMs, middleMdbExportS * 1000);
        targets.check("cold View Results / mdb-export", timed.coldMs / 1000 / middleMdbExportS,
                      0.08);
        targets.check("warm View Results / mdb-export", timed.warmMs / 1000 / middleMdbExportS,
                      0.01);
    }

    // The desktop's peak after View Results.
    std::printf("\ndesktop peak after View Results (its own + its largest reader's)\n");
    for (const Database* db : {&small, &large}) {
        for (const char* klass : {"all", kTenthClass}) {
            const View v = view(viewer, dir, db->path, klass, false);
            const std::string what = "desktop peak (<= 40 MiB + shown CSV), " +
                                     std::to_string(db->rows) + " rows, " +
                                     (klass == std::string("all") ? "every row" : "10 % class");
            if (!v.ok) {
                targets.fail(what);
                continue;
            }
            std::printf("  %d of %d rows shown: own %.1f MiB + reader %.1f MiB, CSV %.1f MiB\n",
                        v.rows, db->rows, v.ownMiB, v.readersMiB, v.csvMiB);
            targets.check(what, v.ownMiB + v.readersMiB, 40 + v.csvMiB, " MiB");
        }
    }

    // kestrix-search's peak for a class search, unsorted and sorted.
    std::printf(
        "\nkestrix-search peak memory, the 10 %% class (-c %s), the process and its "
        "readers\n",
        kTenthClass);
    for (const Database* db : {&middle, &large}) {
        const std::string rows = std::to_string(db->rows) + " rows";
        const RunResult unsorted =
            run({search, db->path, "-c", kTenthClass, "-o", file("class.csv")}, file("search.out"));
        const double unsortedCsv = fileMiB(file("class.csv"));
        const RunResult sorted =
            run({search, db->path, "-c", kTenthClass, "-s", "FoldChange", "-o", file("class.csv")},
                file("search.out"));
        const double sortedCsv = fileMiB(file("class.csv"));
        QFile::remove(QString::fromStdString(file("class.csv")));
        if (unsorted.status != 0 || sorted.status != 0) {
            targets.fail("kestrix-search class searches at " + rows);
            continue;
        }
        std::printf(
            "  %s: unsorted %.3f s, peak %.1f MiB (CSV %.1f MiB); sorted %.3f s, peak "
            "%.1f MiB (CSV %.1f MiB)\n",
            rows.c_str(), unsorted.seconds, unsorted.peakMiB, unsortedCsv, sorted.seconds,
            sorted.peakMiB, sortedCsv);
        targets.check("kestrix-search peak, class unsorted, " + rows, unsorted.peakMiB, 64, " MiB");
        targets.check("kestrix-search peak (<= 40 MiB + 1.2 x CSV), class sorted, " + rows,
                      sorted.peakMiB, 40 + 1.2 * sortedCsv, " MiB");
    }

    // The sorted export against the unsorted one.
    std::printf("\nsorted export (-s FoldChange) against the unsorted one, %d rows\n", middle.rows);
    {
        const RunResult sorted =
            best({search, middle.path, "-s", "FoldChange", "-o", file("sorted.csv")},
                 file("search.out"), 2);
        QFile::remove(QString::fromStdString(file("sorted.csv")));
        if (sorted.status != 0 || middleExportS <= 0) {
            targets.fail("sorted export");
        } else {
            std::printf("  sorted %.3f s (peak %.1f MiB), unsorted %.3f s\n", sorted.seconds,
                        sorted.peakMiB, middleExportS);
            targets.check("sorted export / unsorted", sorted.seconds / middleExportS, 1.2);
        }
    }

    // --match-file against -m with the same identifiers.
    std::printf("\n--match-file against -m, the same %d identifiers, %d rows\n", kIdentifiers,
                middle.rows);
    {
        std::mt19937 rng(kestrix::bench::kBenchSeed);
        std::uniform_int_distribution<int> id(1, middle.rows);
        std::vector<std::string> matched = {search, middle.path};
        QByteArray list;
        for (int i = 0; i < kIdentifiers; ++i) {
            const std::string probe = std::to_string(1550000 + id(rng)) + "_at";
            matched.push_back("-m");
            matched.push_back("Probe Set ID=" + probe);
            list += QByteArray::fromStdString(probe) + "\n";
        }
        QFile ids(dir.filePath("ids.txt"));
        const bool written = ids.open(QIODevice::WriteOnly) && ids.write(list) == list.size();
        ids.close();
        matched.push_back("-o");
        matched.push_back(file("m.csv"));
        const RunResult byOption = best(matched, file("search.out"), 2);
        const RunResult byFile =
            best({search, middle.path, "--match-file", "Probe Set ID=" + file("ids.txt"), "-o",
                  file("match-file.csv")},
                 file("search.out"), 2);
        if (!written || byOption.status != 0 || byFile.status != 0) {
            targets.fail("--match-file against -m");
        } else {
            std::printf(
                "  -m %.3f s (peak %.1f MiB), --match-file %.3f s (peak %.1f MiB), %s\n",
                byOption.seconds, byOption.peakMiB, byFile.seconds, byFile.peakMiB,
                sameBytes(file("m.csv"), file("match-file.csv")) ? "the same rows" : "other rows");
            targets.check("--match-file / -m", byFile.seconds / byOption.seconds, 1.1);
        }
        QFile::remove(QString::fromStdString(file("m.csv")));
        QFile::remove(QString::fromStdString(file("match-file.csv")));
    }

    // kestrix-pack against sqlite3's .import of the same CSV.
    std::printf("\nkestrix-pack against sqlite3 .import, the same %d-row CSV (%.1f MiB)\n",
                middle.rows, fileMiB(csv));
    {
        double packS = 0;
        double importS = 0;
        bool ok = true;
        for (int i = 0; i < 2 && ok; ++i) {
            QFile::remove(QString::fromStdString(file("packed.mdb")));
            QFile::remove(QString::fromStdString(file("imported.db")));
            const RunResult packed =
                run({bin + "/kestrix-pack", file("packed.mdb"), csv}, file("pack.out"));
            const RunResult imported =
                run({"/usr/bin/sqlite3", file("imported.db"), ".import --csv " + csv + " Results"},
                    file("sqlite.out"));
            ok = packed.status == 0 && imported.status == 0;
            packS = i == 0 ? packed.seconds : std::min(packS, packed.seconds);
            importS = i == 0 ? imported.seconds : std::min(importS, imported.seconds);
        }
        QFile::remove(QString::fromStdString(file("packed.mdb")));
        QFile::remove(QString::fromStdString(file("imported.db")));
        if (!ok) {
            targets.fail("kestrix-pack against sqlite3");
        } else {
            std::printf("  kestrix-pack %.3f s, sqlite3 .import %.3f s\n", packS, importS);
            targets.check("kestrix-pack / sqlite3 .import", packS / importS, 0.4);
        }
    }

    // The same bytes as another build's export.
    if (!oldBin.empty()) {
        std::printf("\nthe %d-row export against %s\n", middle.rows, oldBin.c_str());
        const RunResult old = run({oldBin + "/kestrix-search", middle.path, "-o", file("old.csv")},
                                  file("search.out"));
        if (old.status != 0) {
            targets.fail("the other build's export");
        } else {
            const bool same = sameBytes(file("export-middle.csv"), file("old.csv"));
            std::printf("  this build %.3f s, the other %.3f s: %s\n", middleExportS, old.seconds,
                        same ? "the same bytes" : "THE BYTES DIFFER");
            if (!same) {
                targets.fail("the " + std::to_string(middle.rows) +
                             "-row export is the same bytes as the other build's");
            }
        }
    }
    return targets.finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--view") == 0) {
        return viewMain(argc, argv);
    }
    if (argc > 1) {
        std::fprintf(stderr,
                     "usage: bench_targets (environment: KESTRIX_BIN, KESTRIX_BIN_OLD, "
                     "KESTRIX_BENCH_SCALE)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    return benchMain();
}
