// The manual pages of kestrix-search and kestrix-pack against the programs: the options of each
// --help and of its page are the same, and every example of a page runs on the demo project.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"

namespace {

const QString kDemo = QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb");
const QString kDemoSources = QStringLiteral(KESTRIX_SOURCE_DIR "/examples/demo");
// Where the examples find the demo once Kestrix is installed.
const QString kInstalledDemo = QStringLiteral("/usr/share/kestrix/demo.mdb");

QString Page(const QString& program) {
    QFile file(QStringLiteral(KESTRIX_SOURCE_DIR "/share/man/man1/") + program +
               QStringLiteral(".1"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of roff source with the escapes these pages use.
QString Plain(QString roff) {
    roff.replace(QLatin1String("\\-"), QLatin1String("-"));
    roff.replace(QLatin1String("\\(aq"), QLatin1String("'"));
    roff.replace(QLatin1String("\\(dq"), QLatin1String("\""));
    roff.replace(QLatin1String("\\(ha"), QLatin1String("^"));
    roff.replace(QLatin1String("\\&"), QString());
    roff.replace(QLatin1String("\\ "), QLatin1String(" "));
    roff.replace(QRegularExpression(QStringLiteral("\\\\f[BIRP]")), QString());
    roff.replace(QLatin1String("\\e"), QLatin1String("\\"));
    return roff;
}

// The options a text names at the start of its lines: "-c, --class" of --help, or the line after
// each .TP of a page.
QSet<QString> OptionsOf(const QStringList& lines) {
    static const QRegularExpression option(
        QStringLiteral("(?:^|[\\s,\"(])(--?[A-Za-z][A-Za-z0-9-]*)"));
    QSet<QString> found;
    for (const QString& line : lines) {
        auto it = option.globalMatch(line);
        while (it.hasNext()) {
            found.insert(it.next().captured(1));
        }
    }
    return found;
}

// The options of `--help`, and for kestrix-search those of `--across --help` too: its page
// describes both modes.
QSet<QString> HelpOptions(const QString& program) {
    QByteArray text = RunTool(program, {QStringLiteral("--help")}).out;
    if (program == u"kestrix-search") {
        text += RunTool(program, {QStringLiteral("--across"), QStringLiteral("--help")}).out;
    }
    QStringList heads;
    static const QRegularExpression head(QStringLiteral("^\\s+(-[A-Za-z], )?--[a-z0-9-]+"));
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            heads << m.captured(0);
        }
    }
    return OptionsOf(heads);
}

QSet<QString> PageOptions(const QString& program) {
    const QStringList lines = Page(program).split(u'\n');
    QStringList heads;
    // Under OPTIONS the line after .TP holds an option and its value; its description follows.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i) == u".TP") {
            heads << Plain(lines.at(i + 1));
        }
    }
    return OptionsOf(heads);
}

// The command lines of the EXAMPLES section: the bold lines of each indented block, joined.
QStringList Examples(const QString& program) {
    const QString page = Page(program);
    const qsizetype from = page.indexOf(QLatin1String(".SH EXAMPLES"));
    const qsizetype to = page.indexOf(QLatin1String(".SH "), from + 1);
    QStringList examples;
    QStringList block;
    bool inBlock = false;
    for (const QString& line : page.mid(from, to - from).split(u'\n')) {
        if (line == u".RS") {
            inBlock = true;
            block.clear();
        } else if (line == u".RE") {
            inBlock = false;
            if (!block.isEmpty()) {
                examples << block.join(u'\n');
            }
        } else if (inBlock && line.startsWith(QLatin1String(".B "))) {
            block << Plain(line.mid(3));
        }
    }
    return examples;
}

}  // namespace

class tst_Manuals : public QObject {
    Q_OBJECT

private slots:
    void optionsAsInHelp_data();
    void optionsAsInHelp();
    void examplesRun_data();
    void examplesRun();
};

void tst_Manuals::optionsAsInHelp_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("kestrix-search") << "kestrix-search";
    QTest::newRow("kestrix-pack") << "kestrix-pack";
}

void tst_Manuals::optionsAsInHelp() {
    QFETCH(QString, program);
    const QSet<QString> help = HelpOptions(program);
    const QSet<QString> page = PageOptions(program);
    QVERIFY(help.contains(QStringLiteral("--help")));
    QVERIFY(help.contains(QStringLiteral("--version")));
    QStringList missing = QSet<QString>(help).subtract(page).values();
    QStringList extra = QSet<QString>(page).subtract(help).values();
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(),
             qPrintable("in --help, not in the page: " + missing.join(QStringLiteral(" "))));
    QVERIFY2(extra.isEmpty(),
             qPrintable("in the page, not in --help: " + extra.join(QStringLiteral(" "))));
}

void tst_Manuals::examplesRun_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("kestrix-search") << "kestrix-search";
    QTest::newRow("kestrix-pack") << "kestrix-pack";
}

// Each example in turn, in one folder: kestrix-search's on the demo project as installed,
// kestrix-pack's on its CSV sources and a table as R's write.table writes limma's.
void tst_Manuals::examplesRun() {
    QFETCH(QString, program);
    const QStringList examples = Examples(program);
    QVERIFY(examples.size() >= 4);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (program == u"kestrix-pack") {
        for (const QString& name : QDir(kDemoSources).entryList({"*.csv"}, QDir::Files)) {
            QVERIFY(QFile::copy(kDemoSources + u'/' + name, dir.filePath(name)));
        }
        QFile top(dir.filePath("top.txt"));
        QVERIFY(top.open(QIODevice::WriteOnly));
        top.write(
            "logFC\tAveExpr\tt\tP.Value\tadj.P.Val\tB\n"
            "VEGFA\t2.1\t8.4\t1.2e-06\t0.0031\t5.2\n"
            "ADM\t-1.4\t-6.1\t3.5e-05\t0.012\t2.9\n");
        top.close();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QStringLiteral(KESTRIX_BIN_DIR ":") + env.value("PATH"));
    for (QString example : examples) {
        example.replace(kInstalledDemo, kDemo);
        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        sh.setProcessEnvironment(env);
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), example});
        QVERIFY(sh.waitForFinished(60000));
        const QByteArray err = sh.readAllStandardError();
        QVERIFY2(sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0,
                 qPrintable(example + QStringLiteral("\n") + QString::fromUtf8(err)));
    }
    if (program == u"kestrix-search") {
        QVERIFY(QFile::exists(dir.filePath("ranked.tsv")));
        QVERIFY(QFile::exists(dir.filePath("volcano.png")));
    } else {
        QVERIFY(QFile::exists(dir.filePath("up.mdb")));
    }
}

QTEST_GUILESS_MAIN(tst_Manuals)
#include "tst_Manuals.moc"
