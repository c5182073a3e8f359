// Whole-process timing of kestrix-search against mdb-export of the same table, on a generated
// 150,000 x 30 database packed by kestrix-pack. Prints times, ratios and peak memory; then a
// sequence search on all 150,000 identifiers against the unfiltered search, and the search
// window's match list on them: filling it, "Check All", the filter and "Paste List…".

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
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "db/Recordset.h"
#include "results/ResultsWindow.h"
#include "search/CheckList.h"
#include "search/PasteListDialog.h"
#include "search/SearchWindow.h"
#include "support/BenchSearch.h"

// Writes a fixed set of CSV tables, packs them into a database and times command-line tools on it
// as child processes, then drives the search window inside this process on the same database. Each
// command goes through Run, and the timed ones through best, which repeats it. The mdb-export
// result is the base that report divides by, so it has to be measured first. The steps share one
// temporary folder, and a failed tool ends the program at once, while a missed target just turns
// the exit code to 1.
extern char** environ;

namespace {

// Identifiers run from 1 to this number in generateCsv, and writeIdentifierFile counts on the same
// range, so both must follow a change here, as must the labels that spell out 150,000.
constexpr int kRows = 150000;
constexpr int kRuns = 3;

struct RunResult {
    // Stays -1 when the process could not be started or did not exit normally; otherwise it is the
    // exit code.
    int status = -1;
    double seconds = 0;
    // Stays 0 when the file with the memory figure cannot be opened.
    long peakKiB = 0;
};

// Runs argv under /usr/bin/time with stdout sent to `stdoutPath`; wall time and the child's
// peak RSS as time reports it (a child spawned straight from here would start from this
// process's own peak).
RunResult Run(const std::vector<std::string>& command, const std::string& stdoutPath) {
    const std::string peakPath = stdoutPath + ".peak";
    // The figure goes to a file of its own through -o, so it cannot mix with what the command
    // prints on stderr.
    std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", peakPath};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // These pointers lead into the strings of argv, which must not change or go away until the
        // spawn is done.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file itself as its stdout and empties it first, so repeated runs with
    // one path keep just the last output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, hence the full path in args[0], and it returns the error
    // number instead of setting errno.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so the call is repeated; any
    // other result ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile peak(QString::fromStdString(peakPath));
    if (peak.open(QIODevice::ReadOnly)) {
        // For a command that fails, GNU time writes a message line before the figure, so the last
        // line is taken. Trimming comes first, as the closing newline would otherwise leave an
        // empty last piece: "5120\n" gives 5120.
        result.peakKiB = peak.readAll().trimmed().split('\n').last().toLong();
    }
    peak.remove();
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// The fastest of kRuns runs (the peak memory of the largest).
RunResult best(const std::vector<std::string>& argv, const std::string& stdoutPath) {
    RunResult best;
    for (int i = 0; i < kRuns; ++i) {
        const RunResult r = Run(argv, stdoutPath);
        if (r.status != 0) {
            // One failed run makes the whole measurement fail, and its status goes to the caller.
            return r;
        }
        // The first run is always taken, since best.seconds starts at 0 and no run could be
        // faster. Runs of 1.2 s with 900 KiB, 1.0 s with 800 KiB and 1.1 s with 950 KiB give 1.0 s
        // and 950 KiB.
        if (i == 0 || r.seconds < best.seconds) {
            // Worked out before the assignment below, which overwrites the peak kept so far.
            const long peak = std::max(best.peakKiB, r.peakKiB);
            best = r;
            best.peakKiB = peak;
        } else {
            best.peakKiB = std::max(best.peakKiB, r.peakKiB);
        }
    }
    return best;
}

bool writeFile(const QString& path, const std::string& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(text.data(), qint64(text.size())) == qint64(text.size());
}

// Appends to a file in chunks, so this process stays small: a spawned child's peak memory
// starts from its parent's.
class ChunkedFile {
public:
    explicit ChunkedFile(const QString& path) : file_(path) {
        ok_ = file_.open(QIODevice::WriteOnly);
    }
    // The reference stays valid as long as the object lives, because flush empties this same
    // string and never replaces it.
    std::string& text() { return text_; }
    void flushIfFull() {
        // Callers append a whole row before asking, so a chunk can exceed 1 MiB by part of a row.
        if (text_.size() >= (1u << 20)) {
            flush();
        }
    }
    // Must be called after the last append: the rest of the text is written here, and no
    // destructor does it.
    bool finish() {
        flush();
        file_.close();
        return ok_;
    }

private:
    void flush() {
        // After a first failure nothing more is written, but the text is still cleared, so memory
        // stays bounded and finish reports false.
        ok_ = ok_ && file_.write(text_.data(), qint64(text_.size())) == qint64(text_.size());
        text_.clear();
    }
    QFile file_;
    std::string text_;
    bool ok_ = false;
};

// The six tables of a results database, 30 columns in Results, fixed seed.
bool generateCsv(const QString& dir) {
    // The data depends on the order of the draws as well as on the seed: each row takes fold, p,
    // AveExpr and then the Value columns, so an added draw changes everything after it.
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 2.0);
    const char* genes[] = {"TP53", "BRCA1", "MYC", "EGFR", "VEGFA", "HIF1A", "GAPDH", "ACTB"};
    const QDir d(dir);

    ChunkedFile resultsFile(d.filePath("Results.csv"));
    ChunkedFile classesFile(d.filePath("Class-Indicator.csv"));
    std::string& results = resultsFile.text();
    std::string& classes = classesFile.text();
    results =
        "\"ID\",\"Probe Set ID\",\"Gene Symbol\",\"Name\",\"Function\",\"GenBank Accession\","
        "\"Chromosome\",\"FoldChange\",\"PValue\",\"FDR\",\"TStat\",\"AveExpr\"";
    // Twelve named columns plus these eighteen make 30. Odd numbers are text and even ones are
    // numbers, and the row loop below must use the same parity.
    for (int c = 13; c <= 30; ++c) {
        results += (c % 2 ? ",\"Annot" : ",\"Value") + std::to_string(c) + "\"";
    }
    results += "\r\n";
    classes = "\"ID\",\"Up\",\"Down\",\"Sig\"\r\n";
    char buf[512];
    for (int id = 1; id <= kRows; ++id) {
        const double fold = normal(rng);
        const double p = unit(rng);
        const char* gene = genes[id % 8];
        // For id 1 this gives 200001_at, gene BRCA1, NM_000001 and chr2. The Function text holds a
        // comma and doubled quotes, so it reads back as: Function of BRCA1, part 1 "x". FDR is
        // capped at 1, as for p = 0.6, where 1.7 times p is 1.02.
        std::snprintf(buf, sizeof buf,
                      "%d,\"%d_at\",\"%s\",\"%s protein %d\",\"Function of %s, part %d \"\"x\"\"\","
                      "\"NM_%06d\",\"chr%d\",%.6f,%.6g,%.6g,%.5f,%.4f",
                      id, 200000 + id, gene, gene, id % 97, gene, id % 13, id % 999983, 1 + id % 22,
                      fold, p, std::min(1.0, p * 1.7), fold * 1.3, 6 + unit(rng) * 8);
        results += buf;
        for (int c = 13; c <= 30; ++c) {
            if (c % 2) {
                std::snprintf(buf, sizeof buf, ",\"note %d-%d\"", c, id % 1000);
            } else {
                std::snprintf(buf, sizeof buf, ",%.5f", unit(rng) * 100);
            }
            results += buf;
        }
        results += "\r\n";
        // Up and Down exclude each other, and a fold of exactly 0 counts as Down; Sig depends on p
        // alone.
        std::snprintf(buf, sizeof buf, "%d,%d,%d,%d\r\n", id, fold > 0 ? 1 : 0, fold > 0 ? 0 : 1,
                      p < 0.05 ? 1 : 0);
        classes += buf;
        resultsFile.flushIfFull();
        classesFile.flushIfFull();
    }
    return resultsFile.finish() && classesFile.finish() &&
           writeFile(d.filePath("Class Names.csv"),
                     "\"ClassID\",\"ClassNames\"\r\n\"Up\",\"Up-regulated\"\r\n\"Down\","
                     "\"Down-regulated\"\r\n\"Sig\",\"Significant\"\r\n") &&
           writeFile(d.filePath("Sequence Identity.csv"),
                     "\"Field2\"\r\n\"Probe Set ID\"\r\n\"Gene Symbol\"\r\n") &&
           writeFile(d.filePath("Statistic.csv"),
                     "\"Statistic\",\"StatisticDisplay\"\r\n\"FoldChange\",\"Fold Change\"\r\n"
                     "\"PValue\",\"P-Value\"\r\n\"TStat\",\"t Statistic\"\r\n") &&
           writeFile(d.filePath("Kestrix Display.csv"),
                     "\"Project\",\"Investigators\",\"BioInformatician\",\"Technology\","
                     "\"Report\"\r\n\"Benchmark\",\"A\",\"B\",\"C\",\"D\"\r\n");
}

// Prints a run against the base; false when it missed a target.
bool report(const char* what, const RunResult& r, const RunResult& base, qint64 outBytes,
            double target) {
    const double ratio = r.seconds / base.seconds;
    std::printf("%-34s %7.3f s  ratio %.2f (target <= %.2f %s)  peak %6.1f MiB", what, r.seconds,
                ratio, target, ratio <= target ? "met" : "MISSED", double(r.peakKiB) / 1024);
    // An outBytes of 0 leaves out the memory target, as the selective search does. Otherwise the
    // peak may be 1.2 times the output: 120 MiB for a file of 100 MiB just passes.
    if (outBytes > 0) {
        const double memRatio = double(r.peakKiB) * 1024 / double(outBytes);
        std::printf("  = %.2f x output %.1f MiB (target <= 1.2 %s)", memRatio,
                    double(outBytes) / (1 << 20), memRatio <= 1.2 ? "ok" : "MISSED");
    }
    std::printf("\n");
    return ratio <= target && (outBytes <= 0 || double(r.peakKiB) * 1024 <= 1.2 * double(outBytes));
}

// Every Probe Set ID of the generated Results, in a shuffled order, one a line.
bool writeIdentifierFile(const QString& path) {
    std::vector<int> ids(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Gives 200001 to 350000, the same numbers as 200000 + id in generateCsv, so each row of
        // Results has its identifier in the list.
        ids[size_t(i)] = 200001 + i;
    }
    std::shuffle(ids.begin(), ids.end(), std::mt19937_64(7));
    std::string text;
    for (const int id : ids) {
        text += std::to_string(id) + "_at\n";
    }
    return writeFile(path, text);
}

bool sameBytes(const std::string& a, const std::string& b) {
    QFile fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
    // Row order counts as well as content, and a file that cannot be opened makes the answer
    // false.
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
           fa.readAll() == fb.readAll();
}

// Supplies the connection and ignores the other requests; results windows are opened by
// showAndWait instead.
class BenchHost : public kestrix::SearchWindowHost {
public:
    explicit BenchHost(QString connect) : connect_(std::move(connect)) {}
    QString chosenConnection() const override { return connect_; }
    void showResults() override {}
    void newDatabase() override {}
    void endProgram() override {}
    void openDroppedFile(const QString&, kestrix::SearchWindow*) override {}

private:
    QString connect_;
};

// Opens the results window on the search window's search and waits for its worker to fill it.
void showAndWait(kestrix::SearchWindow* w) {
    kestrix::ResultsWindow::showResults(w);
    kestrix::bench::waitWhileWorking(kestrix::ResultsWindow::current());
}

// Runs `step`, lets the window paint what it changed, and prints the time both took.
template <typename Step>
double timed(const char* what, Step step) {
    QElapsedTimer timer;
    timer.start();
    step();
    QApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-34s %7.3f s\n", what, seconds);
    return seconds;
}

// The search window's match list on the identifier column of all 150,000 rows; false when
// Check All missed its target.
bool timeCheckList(const QString& db, const QString& identifierFile) {
    // Declared before the window is loaded and still alive when it is deleted at the end, because
    // the window is given this host.
    BenchHost host(kestrix::connectionStringFor(db));
    kestrix::SearchWindow* w = kestrix::SearchWindow::load(host.chosenConnection(), host);
    w->show();
    w->optSeqSearch_Click();
    QApplication::processEvents();
    timed("window: pick Probe Set ID (fill)", [w] {
        w->lstSeqID->setCurrentRow(0);
        // The values are read while the event loop runs, so the timed step goes on until reading
        // has ended, sleeping between events.
        while (w->isReadingValues()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    });
    const double checkAll = timed("window: Check All", [w] { w->cmdCheckMatch_Click(); });
    timed("window: filter typed (5 keys)", [w] {
        // Events are handled after each text, so the filter is timed as five separate changes, as
        // in typing, and not as one.
        for (const char* text : {"1", "12", "123", "1234", "12345"}) {
            w->txtMatchFilter->setText(QLatin1String(text));
            QApplication::processEvents();
        }
    });
    const double sequence = timed("window: View Results, all checked", [w] { showAndWait(w); });
    // Removes the results window, so the next search is timed without the earlier one's grid still
    // in place.
    delete kestrix::ResultsWindow::current();
    w->optFilterSearch_Click();
    const double unfiltered = timed("window: View Results, filtered mode", [w] { showAndWait(w); });
    std::printf("  %.2f x the filtered mode's search of every row\n", sequence / unfiltered);
    delete kestrix::ResultsWindow::current();
    w->optSeqSearch_Click();
    // Clears the checks left from Check All, so that the count printed at the end comes from the
    // pasted list.
    timed("window: Uncheck All, filter cleared", [w] {
        w->cmdUncheckMatch_Click();
        w->txtMatchFilter->clear();
    });
    w->cmdPasteList_Click();
    auto* dialog = w->findChild<kestrix::PasteListDialog*>();
    QFile file(identifierFile);
    file.open(QIODevice::ReadOnly);
    // Filling the text box stays outside the timed step, which covers just the matching of the
    // pasted lines.
    dialog->txtPasteList->setPlainText(QString::fromUtf8(file.readAll()));
    timed("window: Paste List, Check Matches", [dialog] { dialog->cmdCheckPasted_Click(); });
    std::printf("  %d of %d values checked; Check All %s (target well under 1 s)\n",
                w->lstMatch->checkedCount(), w->lstMatch->count(),
                checkAll < 0.25 ? "met" : "MISSED");
    delete w;
    // Of the window's timings this one alone decides the result; the others are printed for
    // reading.
    return checkAll < 0.25;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string bin = KESTRIX_BIN_DIR;
    const QString csvDir = tmp.filePath("csv");
    QDir().mkpath(csvDir);
    if (!generateCsv(csvDir)) {
        std::fprintf(stderr, "cannot write the CSV sources\n");
        return 1;
    }
    const std::string db = tmp.filePath("bench.mdb").toStdString();
    std::vector<std::string> pack = {bin + "/kestrix-pack", db};
    for (const char* t : {"Results", "Class-Indicator", "Class Names", "Sequence Identity",
                          "Statistic", "Kestrix Display"}) {
        // Files are found by table name plus .csv, so this list and the names in generateCsv must
        // agree.
        pack.push_back(QDir(csvDir).filePath(QString::fromLatin1(t) + ".csv").toStdString());
    }
    const std::string printed = tmp.filePath("stdout.txt").toStdString();
    if (Run(pack, printed).status != 0) {
        std::fprintf(stderr, "kestrix-pack failed\n");
        return 1;
    }
    std::printf("database: %d rows x 30 columns, %.1f MiB, best of %d runs\n", kRows,
                double(QFileInfo(QString::fromStdString(db)).size()) / (1 << 20), kRuns);

    const std::string exportOut = tmp.filePath("export.csv").toStdString();
    const std::string searchOut = tmp.filePath("out.csv").toStdString();
    const std::string selectiveOut = tmp.filePath("selective.csv").toStdString();
    // mdb-export prints the table, so its stdout is the export file; kestrix-search writes its own
    // file through -o, and its stdout goes to a scratch file.
    const RunResult base = best({"/usr/bin/mdb-export", db, "Results"}, exportOut);
    if (base.status != 0) {
        std::fprintf(stderr, "mdb-export failed\n");
        return 1;
    }
    std::printf("%-34s %7.3f s  peak %6.1f MiB\n", "mdb-export DB Results > out.csv", base.seconds,
                double(base.peakKiB) / 1024);

    const RunResult all = best({bin + "/kestrix-search", db, "-o", searchOut}, printed);
    // PValue is drawn evenly between 0 and 1, so about 1 % of the rows, some 1,500, pass this
    // condition.
    const RunResult selective = best(
        {bin + "/kestrix-search", db, "--where", "PValue < 0.01", "-o", selectiveOut}, printed);
    if (all.status != 0 || selective.status != 0) {
        std::fprintf(stderr, "kestrix-search failed (exit %d, %d)\n", all.status, selective.status);
        return 1;
    }
    bool ok = report("kestrix-search DB -o out.csv", all, base,
                     QFileInfo(QString::fromStdString(searchOut)).size(), 1.5);
    ok &= report("kestrix-search --where PValue<0.01", selective, base, 0, 0.5);

    const QString ids = tmp.filePath("ids.txt");
    const std::string sequenceOut = tmp.filePath("sequence.csv").toStdString();
    if (!writeIdentifierFile(ids)) {
        std::fprintf(stderr, "cannot write the identifier list\n");
        return 1;
    }
    const RunResult sequence = best({bin + "/kestrix-search", db, "--match-file",
                                     "Probe Set ID=" + ids.toStdString(), "-o", sequenceOut},
                                    printed);
    if (sequence.status != 0) {
        std::fprintf(stderr, "kestrix-search --match-file failed (exit %d)\n", sequence.status);
        return 1;
    }
    // Measured against the unfiltered search and not against mdb-export, to show what the matching
    // itself costs.
    const double ratio = sequence.seconds / all.seconds;
    std::printf("%-34s %7.3f s  %.2f x unfiltered (target <= 2.00 %s)  peak %6.1f MiB  %s\n",
                "--match-file 150,000 identifiers", sequence.seconds, ratio,
                ratio <= 2 ? "met" : "MISSED", double(sequence.peakKiB) / 1024,
                sameBytes(sequenceOut, searchOut) ? "same rows" : "ROWS DIFFER");
    // The list names every row, so the filtered output must equal the unfiltered one byte for
    // byte; a fast run with other rows still fails.
    ok &= ratio <= 2 && sameBytes(sequenceOut, searchOut);

    // Must come before QApplication, which picks its platform when constructed; a value already
    // set by the user is kept.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen").toUtf8());
    QApplication app(argc, argv);
    // The &= form evaluates its right side even when ok is already false, so the window is timed
    // after a missed target too.
    ok &= timeCheckList(QString::fromStdString(db), ids);
    return ok ? 0 : 1;
}
