// Projects made from what R and limma write, opened in the search window: the fixture whose
// Results is R's write.csv of a topTable (tests/pack/limma-toptable, packed here), and the README's
// R script with its kestrix-pack line, where Rscript and limma are installed.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "ResultsWindowTesting.h"
#include "SearchWindowTesting.h"
#include "ToolRun.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"

using kestrix::ResultsWindow;
using kestrix::SearchWindow;

namespace {

// The texts of one grid column, found by its header, below the header.
QStringList Column(const kestrix::GridModel& grid, const QString& name) {
    // Row 0 of the grid holds the headers, so the data starts at row 1. A name that no header has
    // gives an empty list, and a name that two headers share gives the cells of both.
    QStringList cells;
    for (int col = 0; col < grid.Cols(); ++col) {
        if (grid.cellText(0, col) == name) {
            for (qsizetype row = 1; row < grid.Rows(); ++row) {
                cells << grid.cellText(row, col);
            }
        }
    }
    return cells;
}

// The first ```r block of the README that loads limma, and the commands of the ```sh block
// that follows it.
struct ReadmeScript {
    // Ends with a line break; empty when the README has no such block or cannot be read.
    QString r;
    // One trimmed entry for each line that is not blank; empty when no sh block follows directly.
    QStringList commands;
};

// One index runs through three loops: to the end of the limma block, on to the opening of the sh
// block, and through its commands. If no limma block is found, the index is already at the end,
// the later loops do nothing and both fields stay empty.
ReadmeScript ReadmeLimmaScript() {
    QFile file(QStringLiteral(KESTRIX_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ReadmeScript found;
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        // The whole line has to match, so a fence that merely starts with ```r, such as ```rust,
        // does not count.
        if (lines.at(i) == u"```r") {
            QStringList body;
            qsizetype j = i + 1;
            for (; j < lines.size() && !lines.at(j).startsWith(QLatin1String("```")); ++j) {
                body << lines.at(j);
            }
            if (body.join(u'\n').contains(QLatin1String("library(limma)"))) {
                found.r = body.join(u'\n') + u'\n';
                // Steps past the closing fence. Left on it, the next loop would take it for
                // another block and return without commands.
                i = j + 1;
                break;
            }
            // Leaves the index on the closing fence, and the loop's own ++i moves past it, so it
            // is not read as an opening one.
            i = j;
        }
    }
    for (; i < lines.size() && lines.at(i) != u"```sh"; ++i) {
        if (lines.at(i).startsWith(QLatin1String("```"))) {
            return found;  // another block comes first
        }
    }
    // The first ++i steps over the ```sh line itself.
    for (++i; i < lines.size() && !lines.at(i).startsWith(QLatin1String("```")); ++i) {
        if (!lines.at(i).trimmed().isEmpty()) {
            found.commands << lines.at(i).trimmed();
        }
    }
    return found;
}

// Loads limma for real instead of looking for its folder. A missing Rscript, a run of over 60
// seconds, a crash and an R error all count as not having it; the exit status is tested first
// because the exit code means nothing after a crash.
bool HaveLimma() {
    QProcess r;
    r.start(QStringLiteral("Rscript"),
            {QStringLiteral("-e"), QStringLiteral("suppressMessages(library(limma))")});
    return r.waitForFinished(60000) && r.exitStatus() == QProcess::NormalExit && r.exitCode() == 0;
}

}  // namespace

class tst_LimmaProjects : public SearchWindowTestBase {
    Q_OBJECT

private slots:
    void topTableFixture();
    void readmeScript();
};

// R's write.csv of a topTable, packed by kestrix-pack with five small tables: the row names are
// the identifier column, adj.P.Val is the statistic adj_P_Val, and a search of class Up with a
// cut-off on it finds the rows R found.
void tst_LimmaProjects::topTableFixture() {
    const QString sources = QStringLiteral(KESTRIX_SOURCE_DIR "/tests/pack/limma-toptable");
    // The first entry holds the place of the output file, which kestrix-pack takes before the CSV
    // files. It gets its full path once the temporary folder exists.
    QStringList args{QStringLiteral("project.mdb")};
    for (const QString& name : QDir(sources).entryList({"*.csv"}, QDir::Files)) {
        args << sources + u'/' + name;
    }
    // One output path and six CSV files; a table added to or missing from the fixture folder shows
    // here first.
    QCOMPARE(args.size(), 7);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("project.mdb");
    args.first() = path;
    const ToolOutcome packed = RunTool(QStringLiteral("kestrix-pack"), args);
    QVERIFY2(packed.exitCode == 0, packed.err.constData());
    const QString source = sources + QStringLiteral("/Results.csv");
    // The whole error output is compared, so one notice more or less fails the test even though
    // the packing succeeded. A single arg() fills all three %1 with the path of Results.csv.
    QCOMPARE(QString::fromUtf8(packed.err),
             QStringLiteral("kestrix-pack: %1: column 1 has no name (as R writes the row names); "
                            "it is named \"row_names\"\n"
                            "kestrix-pack: %1: column 6 \"P.Value\" is named \"P_Value\" (Access "
                            "allows no . in a column name)\n"
                            "kestrix-pack: %1: column 7 \"adj.P.Val\" is named \"adj_P_Val\" "
                            "(Access allows no . in a column name)\n")
                 .arg(source));
    std::unique_ptr<SearchWindow> w(LoadOn(path));
    QVERIFY(w);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(w->lblProject->text(), QStringLiteral("Hypoxia in ten genes (limma)"));
    QCOMPARE(w->lstClass->texts(), (QStringList{"Up in hypoxia (adj.P.Val < 0.05)",
                                                "Down in hypoxia (adj.P.Val < 0.05)"}));
    QVERIFY(Items(w->lstStatistic).contains(QStringLiteral("Adjusted p-value (BH)")));
    QCOMPARE(Items(w->lstSeqID), QStringList{"row_names"});

    // The classes start out checked, so unchecking index 1, Down, leaves the search on Up.
    w->lstClass->setChecked(1, false);
    w->lstStatistic->setCurrentIndex(
        int(Items(w->lstStatistic).indexOf(QStringLiteral("Adjusted p-value (BH)"))));
    // The list pads its operators with blanks, and the lookup needs the exact text. A text not
    // found gives -1, which selects no operator, and the criterion would then be refused with a
    // message.
    w->lstOperator->setCurrentIndex(int(Items(w->lstOperator).indexOf(QStringLiteral("     <"))));
    w->txtCutOff->setText(QStringLiteral("0.0001"));
    w->cmdAddCriteria_Click();
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // The statistic was picked by its display name, but the criterion shows the column name
    // adj_P_Val.
    QCOMPARE(Items(w->lstCriteria), QStringList{"adj_P_Val < 0.0001"});
    w->cmdReport->click();
    // A QPointer turns null when the window is deleted, so it cannot dangle if the window goes
    // away by itself.
    QPointer<ResultsWindow> results(ResultsWindow::current());
    QVERIFY(results);
    SETTLED(results);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QStringList genes = Column(results->grid(), QStringLiteral("row_names"));
    // Sorted so that the check depends on which genes were found and not on the row order of the
    // search.
    genes.sort();
    QCOMPARE(genes, (QStringList{"ADM", "PGK1", "VEGFA"}));
    results->close();
    w->close();
}

// The README's R script in a folder of its own, then its kestrix-pack and kestrix-search lines;
// the project opens in the search window and its class Up searches.
void tst_LimmaProjects::readmeScript() {
    const ReadmeScript script = ReadmeLimmaScript();
    // The checks of the README text come before the skips, so they also run on a machine without
    // R.
    QVERIFY2(!script.r.isEmpty(), "the README shows no R script that loads limma");
    QVERIFY(script.commands.size() >= 1);
    QVERIFY(script.commands.constFirst().startsWith(QLatin1String("kestrix-pack project.mdb")));
    // Looks for the program before HaveLimma starts it, so the skip message can tell a missing R
    // from a missing limma.
    if (QStandardPaths::findExecutable(QStringLiteral("Rscript")).isEmpty()) {
        QSKIP("Rscript is not installed.");
    }
    if (!HaveLimma()) {
        QSKIP("R's limma is not installed (Debian: r-bioc-limma).");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("project.R"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.r.toUtf8());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The build's own tools come first in PATH, so the README's bare command names run these and
    // not an installed copy.
    env.insert("PATH", QStringLiteral(KESTRIX_BIN_DIR ":") + env.value("PATH"));
    // Runs a program in the temporary folder and returns its exit code and both outputs. The code
    // is -1 when it did not end within two minutes or crashed, so a check for 0 covers those cases
    // too.
    const auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessEnvironment(env);
        p.start(program, args);
        const bool ended = p.waitForFinished(120000);
        return std::make_tuple(ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                               QString::fromUtf8(p.readAllStandardOutput()),
                               QString::fromUtf8(p.readAllStandardError()));
    };
    {
        const auto [code, out, err] = run(QStringLiteral("Rscript"), {QStringLiteral("project.R")});
        QVERIFY2(code == 0, qPrintable(err));
    }
    // These are the files the R script has to leave in the folder for the pack command that
    // follows.
    for (const char* table : {"Results", "Class-Indicator", "Class Names", "Statistic",
                              "Sequence Identity", "Kestrix Display"}) {
        QVERIFY2(QFile::exists(dir.filePath(QString::fromLatin1(table) + ".csv")), table);
    }
    // Each command gets a shell of its own in the same folder: files carry over from one to the
    // next, but a variable or a cd does not.
    for (const QString& command : script.commands) {
        const auto [code, out, err] = run(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        QVERIFY2(code == 0, qPrintable(command + u'\n' + err));
        // Applies if the README shows such a line. The run after the loop asks for the project's
        // title in any case.
        if (command.startsWith(QLatin1String("kestrix-search --info"))) {
            QVERIFY2(out.contains(QLatin1String("Treated against control")), qPrintable(out));
        }
    }
    const QString project = dir.filePath("project.mdb");
    {
        const auto [code, out, err] =
            run(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search"), {"--info", project});
        QVERIFY2(code == 0, qPrintable(err));
        QVERIFY2(out.contains(QLatin1String("Treated against control")), qPrintable(out));
    }

    std::unique_ptr<SearchWindow> w(LoadOn(project));
    QVERIFY(w);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    QCOMPARE(w->lblProject->text(), QStringLiteral("Treated against control"));
    QCOMPARE(w->lstClass->texts(),
             (QStringList{"Up in treated (FDR < 5%)", "Down in treated (FDR < 5%)"}));
    w->lstClass->setChecked(1, false);
    // No criterion is added, so the class alone picks the rows, and their number can be compared
    // with the ones in the CSV.
    w->cmdReport->click();
    QPointer<ResultsWindow> results(ResultsWindow::current());
    QVERIFY(results);
    SETTLED(results);
    QVERIFY2(prompts_->messages().isEmpty(), qPrintable(prompts_->describe()));
    // decideTests' calls in the CSV: as many rows as Up has ones.
    QFile indicator(dir.filePath("Class-Indicator.csv"));
    QVERIFY(indicator.open(QIODevice::ReadOnly));
    int up = 0;
    // Skips the header line.
    indicator.readLine();
    while (!indicator.atEnd()) {
        // Field 1 is the Up column, after the row's identifier. value() gives an empty text for a
        // short line, which counts as 0, and trimmed() takes off the line break when the field is
        // the last.
        up += indicator.readLine().split(',').value(1).trimmed() == "1" ? 1 : 0;
    }
    // Without this, an empty CSV and an empty result would agree at zero.
    QVERIFY(up > 0);
    // The grid counts its header as a row, hence the minus one.
    QCOMPARE(results->grid().Rows() - 1, qsizetype(up));
    results->close();
    w->close();
}

QTEST_MAIN(tst_LimmaProjects)
#include "tst_LimmaProjects.moc"
