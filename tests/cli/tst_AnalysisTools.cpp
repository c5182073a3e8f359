// What pandas and R read from kestrix-search's standard CSV and tab-separated text: the columns
// and the values as stored, awkward ones (tabs, line breaks, quotes, commas, an umlaut) included.
// Each tool's part is skipped where it is not installed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"

namespace {

// Units and records separate what the tools print, as no value holds them.
constexpr char kUnit = '\x1F';
constexpr char kRecord = '\x1E';

// One table serves both ends of the test: Csv() turns it into the packed Results.csv and
// Expected() into what the tools must print. The first row is the header, and each further row
// needs a cell for each of its names. Row order counts, since the output is compared as one byte
// string.
const QList<QStringList> kRows{
    {"ID", "Symbol", "Name", "Score"},
    {"1", "VEGFA", "tab\there", "2.5"},
    {"2", QString::fromUtf8("Müller"), "two\nlines", "-1.25"},
    {"3", "say \"hi\"", "a, b; c", "0"},
    {"4", "\"quoted\"", "", "1E-05"},
};

// Gives false for a file that cannot be opened and for a short write. QFile closes the file on
// return, so the bytes are on disk before kestrix-pack is started.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray Csv(const QList<QStringList>& rows) {
    QByteArray out;
    for (const QStringList& row : rows) {
        QStringList cells;
        for (QString cell : row) {
            // Every cell is quoted and its own quotes doubled, so say "hi" becomes "say ""hi"""
            // and the comma and line break in other cells stay inside their fields. The loop takes
            // cells by value because replace() alters them in place.
            cells << u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        out += cells.join(u',').toUtf8() + "\n";
    }
    return out;
}

// A project of the rows above, every one in class C1.
bool PackProject(const QDir& dir, const QString& database) {
    // Built from the IDs in kRows, so a row added there gets its class too. The loop starts at 1
    // to pass over the header, giving "ID,C1", "1,1", "2,1" and so on.
    QList<QStringList> classes{{"ID", "C1"}};
    for (qsizetype r = 1; r < kRows.size(); ++r) {
        classes.append({kRows.at(r).at(0), "1"});
    }
    if (!Write(dir.filePath("Results.csv"), Csv(kRows)) ||
        !Write(dir.filePath("Class-Indicator.csv"), Csv(classes).replace("\"", "")) ||
        !Write(dir.filePath("Class Names.csv"), "ClassID,ClassNames\nC1,One\n") ||
        !Write(dir.filePath("Statistic.csv"), "Statistic,StatisticDisplay\nScore,Score\n") ||
        !Write(dir.filePath("Sequence Identity.csv"), "Field2\nSymbol\n") ||
        !Write(dir.filePath("Kestrix Display.csv"),
               "Project,Investigators,BioInformatician,Technology,Report\nP,I,B,T,R\n")) {
        return false;
    }
    const QStringList tables{"Results.csv",   "Class-Indicator.csv",   "Class Names.csv",
                             "Statistic.csv", "Sequence Identity.csv", "Kestrix Display.csv"};
    // Score is packed as text because Expected() wants "2.5" and "1E-05" back letter for letter.
    // The database path goes before the tables.
    QStringList args{"--type", "Results.ID=Long", "--type", "Results.Score=Text", database};
    for (const QString& t : tables) {
        args << dir.filePath(t);
    }
    const ToolOutcome packed = RunTool(QStringLiteral("kestrix-pack"), args);
    // The caller sees only true or false, so the tool's own message is logged here.
    if (packed.exitCode != 0) {
        qWarning() << packed.err;
    }
    return packed.exitCode == 0;
}

// The unit mark follows each cell, the last included, and the record mark follows the row. An
// empty cell, such as the Name of row 4, therefore still shows as a mark of its own. The Python
// and R scripts in read() print the same layout and must change along with this.
QByteArray Expected() {
    QByteArray out;
    for (const QStringList& row : kRows) {
        for (const QString& cell : row) {
            out += cell.toUtf8() + kUnit;
        }
        out += kRecord;
    }
    return out;
}

// Failure comes back in the result as text starting with "failed", which read() looks for when it
// tries out a Python. A program that cannot be started ends there too, as waitForFinished() then
// returns false.
QByteArray Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return "failed: " + p.readAllStandardError();
    }
    return p.readAllStandardOutput();
}

}  // namespace

// initTestCase() packs one database that all rows of read() share. Each row exports it with
// kestrix-search to a file, lets pandas or R read that file, and compares what the tool prints
// with Expected().
class tst_AnalysisTools : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void read_data();
    void read();

private:
    QTemporaryDir dir_;
    QString database_;
};

void tst_AnalysisTools::initTestCase() {
    QVERIFY(dir_.isValid());
    database_ = dir_.filePath("project.mdb");
    QVERIFY(PackProject(QDir(dir_.path()), database_));
}

void tst_AnalysisTools::read_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("options");
    // The separator has to agree with the options beside it: the options shape the export, while
    // the separator is handed to the reading tool.
    QTest::addColumn<QString>("separator");
    QTest::newRow("pandas, standard CSV") << "pandas" << QStringList{"--csv", "standard"} << ",";
    QTest::newRow("pandas, TSV") << "pandas" << QStringList{"--format", "tsv"} << "\t";
    QTest::newRow("R, standard CSV") << "R" << QStringList{"--csv", "standard"} << ",";
    QTest::newRow("R, TSV") << "R" << QStringList{"--format", "tsv"} << "\t";
}

void tst_AnalysisTools::read() {
    QFETCH(QString, tool);
    QFETCH(QStringList, options);
    QFETCH(QString, separator);
    // Each data row exports to a file of its own, named by its tag with the comma replaced: "R,
    // TSV" gives "R_ TSV".
    const QString output = dir_.filePath(QTest::currentDataTag()).replace(u',', u'_');
    const ToolOutcome search =
        RunTool(QStringLiteral("kestrix-search"),
                QStringList{"-c", "C1", "-o", output} + options + QStringList{database_});
    // Checked before the tool is looked for, so a failing export is reported even where pandas or
    // R is missing.
    QCOMPARE(search.exitCode, 0);

    // Every value as text, as read; the header first.
    QByteArray read;
    if (tool == u"pandas") {
        // The first Python on the path may not be the system's, which has its packages.
        QString python;
        for (const QString& candidate :
             {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
            // Importing pandas is the real trial, as a Python without it is of no use here. Once a
            // candidate passes, isEmpty() is false and the next is not started.
            if (python.isEmpty() && !Run(candidate, {"-c", "import pandas"}).startsWith("failed")) {
                python = candidate;
            }
        }
        if (python.isEmpty()) {
            QSKIP("pandas is not installed.");
        }
        // Without dtype=str the Score 2.5 would be read as a number, and without
        // keep_default_na=False the empty Name would become NaN. read_csv takes the header out of
        // the data, so the script puts the column names back in front.
        read = Run(python,
                   {"-c",
                    "import sys, pandas as pd\n"
                    "d = pd.read_csv(sys.argv[1], sep=sys.argv[2], dtype=str, "
                    "keep_default_na=False)\n"
                    "rows = [list(d.columns)] + d.values.tolist()\n"
                    "sys.stdout.buffer.write(''.join(''.join(c + '\\x1f' for c in r) + '\\x1e' "
                    "for r in rows).encode('utf-8'))\n",
                    output, separator});
    } else {
        const QString rscript = QStandardPaths::findExecutable(QStringLiteral("Rscript"));
        if (rscript.isEmpty()) {
            QSKIP("R is not installed.");
        }
        // The defaults of read.table would also take apostrophes as quotes, # as a comment and NA
        // as missing, and would rewrite unusual column names; these arguments turn that off. In
        // cat, sep = '' keeps a space from slipping in before the record mark.
        read = Run(rscript, {"-e",
                             "a <- commandArgs(TRUE)\n"
                             "d <- read.table(a[1], header = TRUE, sep = a[2], quote = '\"', "
                             "colClasses = 'character', na.strings = character(0), "
                             "check.names = FALSE, comment.char = '', encoding = 'UTF-8')\n"
                             "rows <- c(list(names(d)), lapply(seq_len(nrow(d)), function(i) "
                             "unlist(d[i, ], use.names = FALSE)))\n"
                             "for (r in rows) cat(paste0(r, '\\x1f', collapse = ''), '\\x1e', "
                             "sep = '')\n",
                             output, separator});
    }
    // When the tool failed, read holds its "failed: ..." text, so the comparison fails and shows
    // the reason.
    QCOMPARE(read, Expected());
}

QTEST_GUILESS_MAIN(tst_AnalysisTools)
#include "tst_AnalysisTools.moc"
