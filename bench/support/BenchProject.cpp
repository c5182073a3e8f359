/*
 * Builds the benchmark database, times mdb-export on it and reads the process's peak memory.
 * packProject() has writeSources() generate six CSV files in a folder and then runs kestrix-pack
 * on them; mdbExportMs() needs the finished database and gives the time that others are compared
 * with. To measure one phase's memory, call resetPeak(), run the phase, then call
 * peakSinceResetMegabytes(). Failures come back as values: false, -1 for a time, 0 for a peak that
 * can't be read.
 */
#include "BenchProject.h"

#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace kestrix::bench {

namespace {

// Doubles inner quotes as CSV requires: see "abc" becomes "see ""abc""".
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

// The length is drawn first, both bounds included, then one letter at a time, so a word uses a
// varying number of draws and shifts those after it.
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
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// The six tables of a project; Results has 30 columns.
bool writeSources(const QDir& dir, int rows) {
    // The seed is fixed and `rows` doesn't enter the draws, so a run with 1,000 rows gives the
    // first 1,000 rows of a longer one.
    std::mt19937 rng(kBenchSeed);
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
    // Thirteen named columns plus numbers 13 to 29 make 30. The row loop below has to keep the
    // same range and parity: odd is quoted text, even a number.
    for (int c = 13; c < 30; ++c) {
        header += (c % 2 ? ",\"Annot" : ",\"Value") + std::to_string(c) + "\"";
    }
    std::fprintf(results, "%s\r\n", header.c_str());
    std::fprintf(classes, "\"ID\",\"Up\",\"Down\",\"Sig\"\r\n");
    for (int id = 1; id <= rows; ++id) {
        const double fc = fold(rng);
        // A product of two uniform draws favours small values: the share at or below t is t * (1 -
        // ln t). For t = 0.01 that is 0.01 * 5.6, about 5.6 % of the rows, where a single draw
        // would give 1 %. The row limits that bench_results checks for its selective search rest
        // on this.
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
            // An empty field without quotes, unlike "", is what stands for Null here.
            line += ",";
        } else {
            // Between 6 and 15 words, by the last digit of the id: id 14 gets 10 words and, being
            // a multiple of 7, the quoted suffix as well.
            std::string function = words(rng, 6 + id % 10);
            if (id % 7 == 0) {
                function += ", see \"" + word(rng, 3, 8) + "\"";
            }
            line += Quoted(function) + ",";
        }
        line += "\"NM_" + std::to_string(100000 + id) + "\",";
        const int chr = chromosome(rng);
        // 1 to 22 are written as digits, 23 as X and 24 as Y, quoted throughout so that the column
        // reads as text.
        line += Quoted(chr == 23 ? "X" : chr == 24 ? "Y" : std::to_string(chr)) + ",";
        char numbers[160];
        // Fills the six columns FoldChange to B. FDR is three times p, capped at 1: p = 0.5 gives
        // 1, not 1.5.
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
        // A fold change of exactly 0 counts as Down, so each row belongs to just one of Up and
        // Down.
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

bool packProject(const QDir& dir, const QString& database, int rows) {
    std::printf("generating %d rows x 30 columns (seed %u) ...\n", rows, kBenchSeed);
    if (!writeSources(dir, rows)) {
        std::fprintf(stderr, "could not write the CSV sources in %s\n", qPrintable(dir.path()));
        return false;
    }
    const QString pack = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack");
    // Checked beforehand so that a missing build gets its own message instead of the general
    // failure below.
    if (!QFileInfo(pack).isExecutable()) {
        std::fprintf(stderr, "kestrix-pack not built at %s\n", qPrintable(pack));
        return false;
    }
    QProcess packer;
    packer.setProcessChannelMode(QProcess::ForwardedChannels);
    packer.start(pack, {database, dir.filePath("Results.csv"), dir.filePath("Class-Indicator.csv"),
                        dir.filePath("Class Names.csv"), dir.filePath("Sequence Identity.csv"),
                        dir.filePath("Statistic.csv"), dir.filePath("Kestrix Display.csv")});
    // -1 waits without a time limit, since packing grows with the row count. The call also returns
    // false when the program couldn't start.
    if (!packer.waitForFinished(-1) || packer.exitCode() != 0) {
        std::fprintf(stderr, "kestrix-pack failed\n");
        return false;
    }
    // The rows are in the database by now, and this is by far the widest of the sources.
    QFile::remove(dir.filePath("Results.csv"));
    return true;
}

// Four runs, of which the first only warms the file cache and isn't counted: 900, 520, 500 and 510
// ms give 500. Process start is part of the time. The output file is deleted on success and on
// failure, so it doesn't take up space in `scratch`.
double mdbExportMs(const QString& database, const QString& table, const QDir& scratch) {
    QElapsedTimer timer;
    double best = -1;
    const QString out = scratch.filePath(QStringLiteral("mdb-export.csv"));
    for (int run = 0; run < 4; ++run) {
        QProcess mdbExport;
        mdbExport.setStandardOutputFile(out);
        timer.start();
        mdbExport.start(QStringLiteral("mdb-export"), {database, table});
        if (!mdbExport.waitForFinished(-1) || mdbExport.exitCode() != 0) {
            std::fprintf(stderr, "mdb-export failed\n");
            QFile::remove(out);
            return -1;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // Run 1 sets `best` unconditionally because it still holds -1, which no measured time
        // could undercut.
        if (run == 1 || (run > 1 && ms < best)) {
            best = ms;
        }
    }
    QFile::remove(out);
    return best;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so this is in MiB.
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
            // For "VmHWM:   204800 kB", mid(6) drops the label, trimming and splitting leave
            // "204800", and the result is 200.0.
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// Lowers the high-water mark to what the process holds now.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs makes Linux reset the peak resident size, the VmHWM that
    // peakSinceResetMegabytes() reads. Where the file can't be opened the result is false, and the
    // peaks of separate phases can't be told apart.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

}  // namespace kestrix::bench
