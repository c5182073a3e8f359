// The zsh completion of kestrix-search and kestrix-pack: its options are those of each --help,
// and an interactive zsh (on a pseudo-terminal, through zsh's zpty module) offers the options,
// the values an option takes and the files, as a user pressing Tab would see them.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"

namespace {

const QString kFunctions = QStringLiteral(KESTRIX_SOURCE_DIR "/share/zsh-completion");

// Drives an interactive zsh on a pseudo-terminal (zsh's zpty module); see the script.
const QString kDriver = QStringLiteral(KESTRIX_SOURCE_DIR "/tests/cli/zsh-offered.zsh");

// The words zsh offers for `line` (the last word being completed) in `folder`, sorted, each
// once.
QStringList Offered(const QString& line, const QString& folder) {
    const QString out = folder + QStringLiteral("/.offered");
    QProcess zsh;
    zsh.setWorkingDirectory(folder);
    zsh.start(QStringLiteral("zsh"), {QStringLiteral("-f"), kDriver, kFunctions, out, line});
    if (!zsh.waitForFinished(60000) || zsh.exitCode() != 0) {
        zsh.kill();
        zsh.waitForFinished();
        return {QStringLiteral("(zsh did not finish the line)")};
    }
    QFile offered(out);
    QStringList words;
    if (offered.open(QIODevice::ReadOnly)) {
        words = QString::fromUtf8(offered.readAll()).split(u'\n');
    }
    words.removeAll(QString());
    words.removeDuplicates();
    words.sort();
    return words;
}

// The options of --help (and of kestrix-search's --across --help), as tst_Manuals reads them.
QSet<QString> HelpOptions(const QString& program) {
    QByteArray text = RunTool(program, {QStringLiteral("--help")}).out;
    if (program == u"kestrix-search") {
        text += RunTool(program, {QStringLiteral("--across"), QStringLiteral("--help")}).out;
    }
    static const QRegularExpression head(QStringLiteral("^\\s+(?:(-[A-Za-z]), )?(--[a-z0-9-]+)"));
    QSet<QString> found;
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            if (!m.captured(1).isEmpty()) {
                found.insert(m.captured(1));
            }
            found.insert(m.captured(2));
        }
    }
    return found;
}

// The options that the function's _arguments lines name: -x or --name right after a
// quote, a brace, a comma, a star or a closing exclusion list, and before its description.
QSet<QString> FunctionOptions(const QString& program) {
    QFile file(kFunctions + QStringLiteral("/_") + program);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression option(
        QStringLiteral("(?<=['{,)*])(--?[A-Za-z][A-Za-z0-9-]*)(?=[\\[=+,}'])"));
    QSet<QString> found;
    auto it = option.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        found.insert(it.next().captured(1));
    }
    return found;
}

}  // namespace

class tst_ZshCompletion : public QObject {
    Q_OBJECT

private slots:
    void optionsAsInHelp_data();
    void optionsAsInHelp();
    void offered_data();
    void offered();
};

void tst_ZshCompletion::optionsAsInHelp_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("kestrix-search") << "kestrix-search";
    QTest::newRow("kestrix-pack") << "kestrix-pack";
}

void tst_ZshCompletion::optionsAsInHelp() {
    QFETCH(QString, program);
    const QSet<QString> help = HelpOptions(program);
    const QSet<QString> completion = FunctionOptions(program);
    QVERIFY(help.contains(QStringLiteral("--version")));
    QStringList missing = QSet<QString>(help).subtract(completion).values();
    QStringList extra = QSet<QString>(completion).subtract(help).values();
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(),
             qPrintable("in --help, not completed: " + missing.join(QStringLiteral(" "))));
    QVERIFY2(extra.isEmpty(),
             qPrintable("completed, not in --help: " + extra.join(QStringLiteral(" "))));
}

void tst_ZshCompletion::offered_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("search: an option") << "kestrix-search --fo" << QStringList{"--format"};
    QTest::newRow("search: options added lately")
        << "kestrix-search --all" << QStringList{"--all-rows"};
    QTest::newRow("search: formats")
        << "kestrix-search --format " << QStringList{"csv", "tsv", "xlsx"};
    QTest::newRow("search: CSV styles") << "kestrix-search --csv s" << QStringList{"standard"};
    QTest::newRow("search: a database") << "kestrix-search -q " << QStringList{"project.mdb"};
    QTest::newRow("search: a file of identifiers")
        << "kestrix-search --match-file GeneSymbol=i" << QStringList{"ids.txt"};
    QTest::newRow("pack: the database first")
        << "kestrix-pack --force " << QStringList{"project.mdb"};
    QTest::newRow("pack: then the tables")
        << "kestrix-pack out.mdb " << QStringList{"Results.csv", "ids.txt"};
    QTest::newRow("pack: a named table")
        << "kestrix-pack out.mdb Genes=R" << QStringList{"Results.csv"};
    QTest::newRow("pack: --delimiter") << "kestrix-pack --deli" << QStringList{"--delimiter"};
    QTest::newRow("pack: separators")
        << "kestrix-pack --separator " << QStringList{",", ":", ";", "tab"};
}

void tst_ZshCompletion::offered() {
    QFETCH(QString, line);
    if (QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty()) {
        QSKIP("zsh is not installed.");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"project.mdb", "Results.csv", "ids.txt", "notes.doc"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QTEST(Offered(line, dir.path()), "expected");
}

QTEST_GUILESS_MAIN(tst_ZshCompletion)
#include "tst_ZshCompletion.moc"
