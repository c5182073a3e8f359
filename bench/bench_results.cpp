// The results window on 150,000 rows x 30 columns: the search from the click to the filled grid
// (cold, then warm), scrolling, and the export, each against mdb-export of the same table; then
// a sort on a Double column against the cold search, and the workbook export against the CSV
// export, in time and in peak memory.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "db/Recordset.h"
#include "project/SearchRun.h"
#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "ui/Prompts.h"

using kestrix::ResultsWindow;

namespace {

constexpr int kRows = 150000;
constexpr unsigned kSeed = 20261218;

// Answers every message silently, so nothing waits for a person.
class SilentPrompts : public kestrix::Prompts {
public:
    using kestrix::Prompts::message;
    void message(QWidget*, const QString& text, const QString&, kestrix::MessageIcon,
                 const QString&) override {
        messages << text;
    }
    QString openFileName(QWidget*, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
    QStringList messages;
};

// A filtered search with every class checked and no criteria: every row of Results.
class EveryClass : public kestrix::SearchSource {
public:
    explicit EveryClass(QString connect) : connect_(std::move(connect)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    kestrix::SearchState currentSearch() const override {
        kestrix::SearchState state;
        state.filterMode = true;
        state.filtered.classIds = {"Up", "Down", "Sig"};
        state.filtered.classChecked = {true, true, true};
        return state;
    }
    void showValidationFailure(const kestrix::QueryResult& result) override {
        std::fprintf(stderr, "search refused: %s\n", qPrintable(result.message));
    }

private:
    QString connect_;
};

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string word(std::mt19937& rng, int minLen, int maxLen) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> len(minLen, maxLen);
    std::uniform_int_distribution<int> letter(0, 25);
    std::string word;
    for (int i = len(rng); i > 0; --i) {
        word += kLetters[letter(rng)];
    }
    return word;
}

std::string words(std::mt19937& rng, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i ? " " : "") + word(rng, 2, 10);
    }
    return text;
}

bool writeText(const QString& path, const std::string& text) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

// The six tables of a project; Results has 30 columns.
bool writeSources(const QDir& dir) {
    std::mt19937 rng(kSeed);
    std::normal_distribution<double> fold(0.0, 1.6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> chromosome(1, 24);

    FILE* results = std::fopen(QFile::encodeName(dir.filePath("Results.csv")).constData(), "wb");
    FILE* classes =
        std::fopen(QFile::encodeName(dir.filePath("Class-Indicator.csv")).constData(), "wb");
    if (!results || !classes) {
        return false;
    }
    std::string header =
        "\"ID\",\"Probe Set ID\",\"Gene Symbol\",\"Name\",\"Function\",\"GenBank Accession\","
        "\"Chromosome\",\"FoldChange\",\"PValue\",\"FDR\",\"TStat\",\"AveExpr\",\"B\"";
    for (int c = 13; c < 30; ++c) {
        header += (c % 2 ? ",\"Annot" : ",\"Value") + std::to_string(c) + "\"";
    }
    std::fprintf(results, "%s\r\n", header.c_str());
    std::fprintf(classes, "\"ID\",\"Up\",\"Down\",\"Sig\"\r\n");
    for (int id = 1; id <= kRows; ++id) {
        const double fc = fold(rng);
        const double p = unit(rng) * unit(rng);
        std::string line = std::to_string(id) + ",\"" + std::to_string(1550000 + id) + "_at\",";
        std::string symbol = word(rng, 3, 6);
        for (char& c : symbol) {
            c = char(c - 'a' + 'A');
        }
        line += Quoted(symbol + std::to_string(id % 97)) + ",";
        line += Quoted(words(rng, 4)) + ",";
        // About one Function in twenty is Null; some hold commas and quotes.
        if (unit(rng) < 0.05) {
            line += ",";
        } else {
            std::string function = words(rng, 6 + id % 10);
            if (id % 7 == 0) {
                function += ", see \"" + word(rng, 3, 8) + "\"";
            }
            line += Quoted(function) + ",";
        }
        line += "\"NM_" + std::to_string(100000 + id) + "\",";
        const int chr = chromosome(rng);
        line += Quoted(chr == 23 ? "X" : chr == 24 ? "Y" : std::to_string(chr)) + ",";
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "%.4f,%.8f,%.8f,%.4f,%.4f,%.4f", fc, p,
                      std::min(1.0, p * 3), fc * 2.1, 4 + 8 * unit(rng), fc * 1.3 - 2);
        line += numbers;
        for (int c = 13; c < 30; ++c) {
            if (c % 2) {
                line += "," + Quoted(word(rng, 4, 12));
            } else {
                std::snprintf(numbers, sizeof numbers, ",%.5f", unit(rng) * 100);
                line += numbers;
            }
        }
        std::fprintf(results, "%s\r\n", line.c_str());
        std::fprintf(classes, "%d,%d,%d,%d\r\n", id, fc > 0 ? 1 : 0, fc > 0 ? 0 : 1,
                     p < 0.01 ? 1 : 0);
    }
    const bool ok = std::fclose(results) == 0 && std::fclose(classes) == 0;
    return ok &&
           writeText(dir.filePath("Class Names.csv"),
                     "\"ClassID\",\"ClassNames\"\r\n\"Up\",\"Up\"\r\n\"Down\",\"Down\"\r\n"
                     "\"Sig\",\"Significant\"\r\n") &&
           writeText(dir.filePath("Sequence Identity.csv"),
                     "\"Field2\"\r\n\"Probe Set ID\"\r\n\"Gene Symbol\"\r\n") &&
           writeText(dir.filePath("Statistic.csv"),
                     "\"Statistic\",\"StatisticDisplay\"\r\n\"FoldChange\",\"Fold Change\"\r\n"
                     "\"PValue\",\"P-Value\"\r\n") &&
           writeText(dir.filePath("Kestrix Display.csv"),
                     "\"Project\",\"Investigators\",\"BioInformatician\",\"Technology\","
                     "\"Report\"\r\n\"Benchmark\",\"A\",\"B\",\"C\",\"D\"\r\n");
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The peak resident size since the last resetPeak(), from the kernel's high-water mark.
double peakSinceResetMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Lowers the high-water mark to what the process holds now.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

bool check(const char* what, double value, double limit) {
    const bool ok = value <= limit;
    std::printf("  %-34s %8.3f  (target <= %.2f)  %s\n", what, value, limit, ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QDir dir(work.path());
    std::printf("generating %d rows x 30 columns (seed %u) ...\n", kRows, kSeed);
    if (!writeSources(dir)) {
        std::fprintf(stderr, "could not write the CSV sources in %s\n", qPrintable(dir.path()));
        return 1;
    }
    const QString database = dir.filePath("bench.mdb");
    const QString pack = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack");
    if (!QFileInfo(pack).isExecutable()) {
        std::fprintf(stderr, "kestrix-pack not built at %s\n", qPrintable(pack));
        return 1;
    }
    QProcess packer;
    packer.setProcessChannelMode(QProcess::ForwardedChannels);
    packer.start(pack, {database, dir.filePath("Results.csv"), dir.filePath("Class-Indicator.csv"),
                        dir.filePath("Class Names.csv"), dir.filePath("Sequence Identity.csv"),
                        dir.filePath("Statistic.csv"), dir.filePath("Kestrix Display.csv")});
    if (!packer.waitForFinished(-1) || packer.exitCode() != 0) {
        std::fprintf(stderr, "kestrix-pack failed\n");
        return 1;
    }
    QFile::remove(dir.filePath("Results.csv"));

    // mdb-export reads the table with the same library; once to warm the page cache, then the
    // best of three (the machine is shared, so single runs are noisy).
    QElapsedTimer timer;
    double exportMs = 0;
    for (int run = 0; run < 4; ++run) {
        QProcess mdbExport;
        mdbExport.setStandardOutputFile(dir.filePath("mdb-export.csv"));
        timer.start();
        mdbExport.start(QStringLiteral("mdb-export"), {database, QStringLiteral("Results")});
        if (!mdbExport.waitForFinished(-1) || mdbExport.exitCode() != 0) {
            std::fprintf(stderr, "mdb-export failed\n");
            return 1;
        }
        if (run == 1 || (run > 1 && ms(timer) < exportMs)) {
            exportMs = ms(timer);
        }
    }
    QFile::remove(dir.filePath("mdb-export.csv"));

    const double basePeakMb = peakMegabytes();
    SilentPrompts prompts;
    kestrix::Prompts::install(&prompts);
    EveryClass search(kestrix::connectionStringFor(database));

    timer.start();
    ResultsWindow::showResults(&search);
    QCoreApplication::processEvents();
    const double coldMs = ms(timer);
    const double coldPeakMb = peakMegabytes();
    ResultsWindow* report = ResultsWindow::current();
    if (!report || report->grid().Rows() != kRows + 1 || report->grid().Cols() != 30) {
        std::fprintf(stderr, "the search did not fill the grid: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }

    // Warm: the snapshot is reused; "Refresh Data" with every column checked, best of three.
    double warmMs = 0;
    for (int run = 0; run < 3; ++run) {
        timer.start();
        report->cmdRefresh_Click();
        QCoreApplication::processEvents();
        warmMs = run == 0 ? ms(timer) : std::min(warmMs, ms(timer));
    }
    const double warmPeakMb = peakMegabytes();

    // The two halves of a warm search: the db layer's statement, and the grid taking its rows.
    // The grid lets go of its rows first, as a search run does.
    const kestrix::QueryResult query =
        kestrix::buildSearchQuery(QStringLiteral("Results.*"), search.currentSearch());
    timer.start();
    kestrix::SearchHooks hooks;
    hooks.beforeRows = [&] { report->grid().releaseDataRows(); };
    kestrix::SearchResult result =
        kestrix::runStatement(query.statement, search.connectionString(), hooks);
    const double statementMs = ms(timer);
    timer.start();
    report->grid().showResult(result.columnNames, std::move(result.rows),
                              std::move(result.columnTypes));
    QCoreApplication::processEvents();
    const double fillMs = ms(timer);

    timer.start();
    report->grdResults->scrollToBottom();
    QCoreApplication::processEvents();
    report->grdResults->scrollToTop();
    QCoreApplication::processEvents();
    const double scrollMs = ms(timer);

    const QString csv = dir.filePath("export.csv");
    timer.start();
    report->ExportCSV(csv);
    const double writeMs = ms(timer);
    const double csvMb = double(QFileInfo(csv).size()) / (1024.0 * 1024.0);
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(prompts.messages.join(" | ")));
        return 1;
    }
    const double peakMb = peakMegabytes();

    // The two exports once more, each from a lowered high-water mark.
    const bool peaks = resetPeak();
    timer.start();
    report->ExportCSV(csv);
    const double csvAgainMs = ms(timer);
    const double csvPeakMb = peakSinceResetMegabytes();
    const QString xlsx = dir.filePath("export.xlsx");
    resetPeak();
    timer.start();
    report->exportWorkbook(xlsx);
    const double workbookMs = ms(timer);
    const double workbookPeakMb = peakSinceResetMegabytes();
    const double workbookMb = double(QFileInfo(xlsx).size()) / (1024.0 * 1024.0);
    if (!prompts.messages.endsWith(QStringLiteral("Export Completed"))) {
        std::fprintf(stderr, "the workbook export failed: %s\n",
                     qPrintable(prompts.messages.join(" | ")));
        return 1;
    }

    // A click on the FoldChange header: the sort and the grid's new layout.
    const int foldChange = 7;
    timer.start();
    report->grdResults->sortByColumn(foldChange, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    const double sortMs = ms(timer);
    if (report->grid().sortColumn() != foldChange ||
        report->grid().columnType(foldChange) != kestrix::JetType::Double) {
        std::fprintf(stderr, "the grid was not sorted on its Double column (%d, %d)\n",
                     report->grid().sortColumn(), int(report->grid().columnType(foldChange)));
        return 1;
    }
    report->close();
    QCoreApplication::processEvents();
    kestrix::Prompts::install(nullptr);

    std::printf("mdb-export of Results          %9.1f ms\n", exportMs);
    std::printf("search, cold (click to grid)   %9.1f ms\n", coldMs);
    std::printf("search, warm                   %9.1f ms\n", warmMs);
    std::printf("  statement and rows (db)      %9.1f ms\n", statementMs);
    std::printf("  grid takes rows, first paint %9.1f ms\n", fillMs);
    std::printf("scroll to the end and back     %9.1f ms\n", scrollMs);
    std::printf("export of the grid             %9.1f ms  (%.1f MB)\n", writeMs, csvMb);
    std::printf("export again, CSV               %9.1f ms  (peak %.1f MB)\n", csvAgainMs,
                csvPeakMb);
    std::printf("export, Excel workbook          %9.1f ms  (%.1f MB, peak %.1f MB)\n", workbookMs,
                workbookMb, workbookPeakMb);
    std::printf("sort on FoldChange (Double)    %9.1f ms\n", sortMs);
    std::printf(
        "peak memory: start %.1f MB, after cold search %.1f MB, after warm %.1f MB, "
        "after the first export %.1f MB\n",
        basePeakMb, coldPeakMb, warmPeakMb, peakMb);
    bool ok = true;
    ok &= check("cold search / mdb-export", coldMs / exportMs, 1.5);
    ok &= check("warm search / mdb-export", warmMs / exportMs, 0.3);
    ok &= check("export / mdb-export", writeMs / exportMs, 1.0);
    ok &= check("peak memory / exported CSV", peakMb / csvMb, 3.0);
    ok &= check("sort on a Double / cold search", sortMs / coldMs, 0.3);
    ok &= check("workbook export / CSV export", workbookMs / csvAgainMs, 4.0);
    if (peaks) {
        ok &= check("workbook peak / CSV export peak", workbookPeakMb / csvPeakMb, 1.2);
    } else {
        std::printf("  (no /proc/self/clear_refs here: the export peaks are not compared)\n");
    }
    return ok ? 0 : 1;
}
