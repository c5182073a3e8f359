// The README's examples against the programs: every command of its ```sh blocks that runs
// kestrix-search or kestrix-pack runs on the demo project, as the manual pages' examples do.
//
// The rule of what runs: in each ```sh block, a line (with its continuation lines) whose first
// word is kestrix-search or kestrix-pack is run; comment lines are skipped; the lines that build,
// install or refresh the desktop's caches (make, cmake, cpack, apt, apt-get, sudo,
// update-mime-database, update-desktop-database, gtk-update-icon-cache) are left out. Any other
// first word fails the test, so that no new example is left out unseen. A ```sh block whose
// fenced block before it is an ```r script works on that script's output: tst_LimmaProjects runs
// it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDemo = QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb");
const QString kDemoSources = QStringLiteral(KESTRIX_SOURCE_DIR "/examples/demo");

const QStringList kLeftOut = {"make",
                              "cmake",
                              "cpack",
                              "apt",
                              "apt-get",
                              "sudo",
                              "update-mime-database",
                              "update-desktop-database",
                              "gtk-update-icon-cache"};

struct Block {
    int line = 0;          // of its opening fence
    QStringList commands;  // continuation lines joined
    bool afterR = false;
};

// The text of the first fenced block of language `language` after the line `heading`.
QString BlockAfter(const QString& heading, const QString& language) {
    QFile file(QStringLiteral(KESTRIX_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    qsizetype i = lines.indexOf(heading);
    if (i < 0) {
        return QString();
    }
    for (++i; i < lines.size(); ++i) {
        if (lines.at(i) == QStringLiteral("```") + language) {
            QStringList body;
            for (++i; i < lines.size() && !lines.at(i).startsWith(QLatin1String("```")); ++i) {
                body << lines.at(i);
            }
            return body.join(u'\n');
        }
    }
    return QString();
}

// The ```sh blocks of the README, each command with its continuation lines.
QList<Block> ShellBlocks() {
    QFile file(QStringLiteral(KESTRIX_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    QList<Block> blocks;
    QString previousFence;
    QString fence;  // the language of the block we are in, or empty outside one
    bool inside = false;
    Block current;
    QString pending;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("```"))) {
            if (!inside) {
                inside = true;
                fence = line.mid(3).trimmed();
                current = Block{i + 1, {}, previousFence == u"r"};
            } else {
                inside = false;
                if (fence == u"sh") {
                    blocks << current;
                }
                previousFence = fence;
            }
            continue;
        }
        if (!inside || fence != u"sh") {
            continue;
        }
        pending += line;
        if (pending.endsWith(u'\\')) {
            pending.chop(1);
            pending += u'\n';
            continue;
        }
        if (!pending.trimmed().isEmpty() && !pending.trimmed().startsWith(u'#')) {
            current.commands << pending.trimmed();
        }
        pending.clear();
    }
    return blocks;
}

QString FirstWord(const QString& command) {
    return command.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
}

}  // namespace

class tst_ReadmeExamples : public QObject {
    Q_OBJECT

private slots:
    void filterKnowsEveryLine();
    void examplesRun_data();
    void examplesRun();
    void analysisLinesRun_data();
    void analysisLinesRun();
};

// Every command of a ```sh block is run here, run by tst_LimmaProjects, or left out by name.
void tst_ReadmeExamples::filterKnowsEveryLine() {
    const QList<Block> blocks = ShellBlocks();
    QVERIFY(blocks.size() >= 4);
    int run = 0;
    int leftOut = 0;
    for (const Block& block : blocks) {
        for (const QString& command : block.commands) {
            const QString word = FirstWord(command);
            if (word == u"kestrix-search" || word == u"kestrix-pack") {
                ++run;
            } else {
                QVERIFY2(kLeftOut.contains(word),
                         qPrintable(QStringLiteral("README line of block at %1, neither run nor "
                                                   "left out: ")
                                        .arg(block.line) +
                                    command));
                ++leftOut;
            }
        }
    }
    QVERIFY(run >= 2);
    QVERIFY(leftOut >= 3);
}

void tst_ReadmeExamples::examplesRun_data() {
    QTest::addColumn<QStringList>("commands");
    for (const Block& block : ShellBlocks()) {
        if (block.afterR) {
            continue;
        }
        QStringList commands;
        for (const QString& command : block.commands) {
            const QString word = FirstWord(command);
            if (word == u"kestrix-search" || word == u"kestrix-pack") {
                commands << command;
            }
        }
        if (!commands.isEmpty()) {
            QTest::newRow(qPrintable(QStringLiteral("README line %1").arg(block.line))) << commands;
        }
    }
}

// Each block in a folder of its own holding the demo project as demo.mdb and its CSV sources;
// each command must succeed and write every file it names after -o.
void tst_ReadmeExamples::examplesRun() {
    QFETCH(QStringList, commands);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(kDemo, dir.filePath("demo.mdb")));
    for (const QString& name : QDir(kDemoSources).entryList({"*.csv"}, QDir::Files)) {
        QVERIFY(QFile::copy(kDemoSources + u'/' + name, dir.filePath(name)));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(KESTRIX_BIN_DIR ":") + env.value("PATH"));
    static const QRegularExpression output(QStringLiteral("-o\\s+([^\\s-][^\\s]*)"));
    for (const QString& command : commands) {
        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        QVERIFY(sh.waitForFinished(60000));
        const QByteArray err = sh.readAllStandardError();
        QVERIFY2(sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0,
                 qPrintable(command + QStringLiteral("\n") + QString::fromUtf8(err)));
        const QRegularExpressionMatch m = output.match(command);
        if (m.hasMatch()) {
            QVERIFY2(QFileInfo(dir.filePath(m.captured(1))).size() > 0,
                     qPrintable(command + QStringLiteral(": no ") + m.captured(1)));
        }
    }
}

// The R and pandas lines of "Into R and pandas" on what its shell lines write: each reads as
// many columns as the search names, with no empty one after the last.
void tst_ReadmeExamples::analysisLinesRun_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("R") << "r";
    QTest::newRow("pandas") << "python";
}

void tst_ReadmeExamples::analysisLinesRun() {
    QFETCH(QString, language);
    const QString heading = QStringLiteral("### Into R and pandas");
    const QString shell = BlockAfter(heading, QStringLiteral("sh"));
    const QString line = BlockAfter(heading, language).trimmed();
    QVERIFY2(!shell.isEmpty() && !line.isEmpty(), "the README's section is not there");
    QString program;
    QStringList args;
    if (language == u"r") {
        program = QStringLiteral("Rscript");
        args << QStringLiteral("-e")
             << line + QStringLiteral(
                           "; cat(ncol(genes), names(genes)[ncol(genes)], "
                           "ncol(ranked), names(ranked)[ncol(ranked)])");
    } else {
        program = QFile::exists(QStringLiteral("/usr/bin/python3"))
                      ? QStringLiteral("/usr/bin/python3")
                      : QStringLiteral("python3");
        args << QStringLiteral("-c")
             << QStringLiteral("import pandas as pd\n") + line +
                    QStringLiteral(
                        "\nprint(len(genes.columns), genes.columns[-1], "
                        "len(ranked.columns), ranked.columns[-1])");
    }
    QProcess probe;
    probe.start(program, language == u"r" ? QStringList{"-e", "invisible(0)"}
                                          : QStringList{"-c", "import pandas"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0) {
        QSKIP(qPrintable(program + QStringLiteral(" (with pandas) is not installed")));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(kDemo, dir.filePath("demo.mdb")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(KESTRIX_BIN_DIR ":") + env.value("PATH"));
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), shell});
    QVERIFY(sh.waitForFinished(60000));
    QVERIFY2(sh.exitCode() == 0, sh.readAllStandardError().constData());
    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.start(program, args);
    QVERIFY(run.waitForFinished(60000));
    QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
    const QStringList got =
        QString::fromUtf8(run.readAllStandardOutput())
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // genes.csv: every column of Results, the last AvgExpr; ranked.tsv: GeneSymbol and TStat.
    QCOMPARE(got, QStringList({"13", "AvgExpr", "2", "TStat"}));
}

QTEST_GUILESS_MAIN(tst_ReadmeExamples)
#include "tst_ReadmeExamples.moc"
