// kestrix-search's progress: one line on standard error, written over in place, when that is a
// terminal and nothing otherwise; Ctrl+C stops a run cleanly.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Processes.h"
#include "SharedFiles.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// kestrix-search with standard error on a terminal of its own (a pseudo-terminal) or on a pipe.
class SearchRun {
public:
    SearchRun(const QStringList& args, bool terminal, const QString& term = QString()) {
        const QString binary = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Counts with thousands separators.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        if (!term.isEmpty()) {
            env.insert(QStringLiteral("TERM"), term);
        }
        process_.setProcessEnvironment(env);
        if (terminal && ::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0) {
            const int slave = slave_;
            process_.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
        process_.start(binary, args);
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    ~SearchRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }

    bool hasTerminal() const { return master_ >= 0; }
    qint64 pid() const { return process_.processId(); }

    // What the terminal got so far.
    QByteArray terminalText() {
        char buffer[4096];
        for (ssize_t n; master_ >= 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0;) {
            terminal_.append(buffer, n);
        }
        return terminal_;
    }
    bool finish() { return process_.waitForFinished(120000); }
    int exitCode() const {
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QByteArray pipedError() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    int master_ = -1;
    int slave_ = -1;
    QByteArray terminal_;
};

}  // namespace

class tst_SearchProgress : public QObject {
    Q_OBJECT

private slots:
    void progressOnTerminalOnly_data();
    void progressOnTerminalOnly();
    void noProgressWhenTurnedOff_data();
    void noProgressWhenTurnedOff();
    void ctrlCStopsCleanly_data();
    void ctrlCStopsCleanly();
};

void tst_SearchProgress::progressOnTerminalOnly_data() {
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

void tst_SearchProgress::progressOnTerminalOnly() {
    QFETCH(bool, terminal);
    KESTRIX_SHARED_FILE(big, "fixtures/big.mdb");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("rows.csv"));

    SearchRun run({"--class", "Sig", "-o", out, big}, terminal);
    QCOMPARE(run.hasTerminal(), terminal);
    QVERIFY(run.finish());
    QCOMPARE(run.exitCode(), 0);

    // The 5,734 Sig rows after the header; some Function cells hold line breaks of their own.
    const QByteArray rows = ReadAll(out);
    QVERIFY(rows.startsWith("\"ID\",\"Probe Set ID\","));
    QVERIFY(rows.count("\r\n") > 5734);
    if (!terminal) {
        QCOMPARE(run.pipedError(), QByteArray());
        return;
    }
    QTRY_VERIFY(run.terminalText().endsWith("\r\x1b[K"));
    const QByteArray shown = run.terminalText();
    // Each text from the start of the line, clearing what an older one left; cleared at the end.
    QVERIFY2(shown.startsWith("\r"), shown.constData());
    QVERIFY2(shown.contains("\rReading the table Results: 0 of 40,000 rows\x1b[K"),
             shown.constData());
    QVERIFY2(shown.contains("\rRunning the search\xE2\x80\xA6"), shown.constData());
    QVERIFY2(shown.contains("\rWriting the file\xE2\x80\xA6 "), shown.constData());
    QVERIFY2(!shown.contains('\n'), shown.constData());
}

// A terminal that takes no escape sequences (TERM=dumb), or --quiet: nothing on standard error.
void tst_SearchProgress::noProgressWhenTurnedOff_data() {
    QTest::addColumn<QString>("term");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("TERM=dumb") << "dumb" << QStringList();
    QTest::newRow("--quiet") << "xterm" << QStringList{"--quiet"};
    QTest::newRow("-q") << "xterm" << QStringList{"-q"};
}

void tst_SearchProgress::noProgressWhenTurnedOff() {
    QFETCH(QString, term);
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("rows.csv"));
    const QString demo = QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb");
    SearchRun run(args + QStringList{"-c", "HypoxiaUp", "-o", out, demo}, true, term);
    QVERIFY(run.hasTerminal());
    QVERIFY(run.finish());
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(ReadAll(out).startsWith("\"ID\","));
    QCOMPARE(run.terminalText(), QByteArray());

    // The same run on a capable terminal shows its steps.
    SearchRun shown({"-c", "HypoxiaUp", "-o", out, demo}, true, QStringLiteral("xterm"));
    QVERIFY(shown.finish());
    QCOMPARE(shown.exitCode(), 0);
    QTRY_VERIFY(shown.terminalText().contains("Reading the table"));
}

// Ctrl+C once the reading has begun: the run stops, its reader with it, and the file it was
// to replace is left as it was; a figure ends the same way as the rows.
void tst_SearchProgress::ctrlCStopsCleanly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("args");  // before -o
    QTest::newRow("rows") << "rows.csv" << QStringList{"--class", "Up", "--class", "Down"};
    QTest::newRow("figure") << "figure.svg"
                            << QStringList{"--class", "Up", "--class", "Down", "--plot", "volcano"};
}

void tst_SearchProgress::ctrlCStopsCleanly() {
    QFETCH(QString, name);
    QFETCH(QStringList, args);
    KESTRIX_SHARED_FILE(big, "fixtures/big.mdb");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(name);
    QFile kept(out);
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
    kept.close();

    SearchRun run(args + QStringList{"-o", out, big}, true);
    QVERIFY(run.hasTerminal());
    // Looked for every millisecond, not every 50: the whole run takes a few tens of them.
    QDeadlineTimer reading(60000);
    while (!run.terminalText().contains("Reading the table") && !reading.hasExpired()) {
        ::usleep(1000);
    }
    QVERIFY(run.terminalText().contains("Reading the table"));
    const qint64 pid = run.pid();
    QVERIFY(::kill(pid_t(pid), SIGINT) == 0);
    QVERIFY(run.finish());

    QCOMPARE(run.exitCode(), 130);
    QTRY_VERIFY(run.terminalText().endsWith("\n"));
    QVERIFY2(run.terminalText().contains("cancelled"), run.terminalText().constData());
    QCOMPARE(ReadAll(out), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
    QVERIFY(ReadersOf(pid).isEmpty());
}

QTEST_GUILESS_MAIN(tst_SearchProgress)
#include "tst_SearchProgress.moc"
