/*
 * Gives kestrix-pack inputs that could be rounded, altered under way or cut short by a signal, and
 * checks that it keeps the values or stops with a message and leaves no new file. Tests that
 * depend on timing start the binary with QProcess and hold it at a known point with a FIFO:
 * openWhenRead returns once the tool reads the FIFO, then the test acts, and closing the write end
 * lets the run go on. leftovers then shows whether a temporary or finished output remains.
 * passesAgree tests the comparison of two passes directly, without a process.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstdlib>

#include "ToolRun.h"
#include "db/Recordset.h"
#include "format/JetType.h"
#include "pack/CsvReader.h"
#include "pack/InputPass.h"

using kestrix::JetType;
using kestrix::pack::CsvReader;
using kestrix::pack::CsvRecord;
using kestrix::pack::FileIdentity;
using kestrix::pack::InputPass;

// Lets a QtTest data table carry InputPass, a type Qt does not know by itself. The macro has to
// stand outside any namespace and before the first addColumn or QFETCH with the type.
Q_DECLARE_METATYPE(InputPass)

// kestrix-pack never merges or loses data: whole numbers past 2^53, a file that changes between
// the two passes, a NUL byte in a message, Ctrl+C. Through the real binary, read back with
// mdb-export and the program's Recordset.
class TestPackIntegrity : public QObject {
    Q_OBJECT

    static QString binary() { return QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"); }

    // Returning a bool lets the caller wrap the call in QVERIFY, so that a failed write ends the
    // test itself. WriteOnly empties an existing file and keeps its inode, which the "rewrite"
    // case below relies on.
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // A missing file gives a text that no expectation uses, so it cannot pass for an empty or an
    // unchanged one.
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }

    // Names in the folder other than `inputs`.
    static QStringList leftovers(const QString& dir, const QStringList& inputs) {
        // Hidden is needed to see a temporary file whose name starts with a dot, and System to
        // list FIFOs, which QDir::Files leaves out.
        QStringList names =
            QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& i : inputs) {
            names.removeAll(i);
        }
        return names;
    }

    // Column 0 of table t as mdb-export writes it, without the header.
    static QStringList exported(const QString& mdb) {
        // The export goes to a folder of its own, so it does not turn up in the caller's folder
        // when leftovers looks there.
        QTemporaryDir dir;
        const QString out = dir.filePath("export.csv");
        QProcess p;
        p.setStandardOutputFile(out);
        p.start("mdb-export", {"-0", "NULL", mdb, "t"});
        // The failure is returned as a value, which then fails the caller's comparison and names
        // the cause in the test log.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            return {"(mdb-export failed)"};
        }
        CsvReader reader(out.toStdString());
        CsvRecord r;
        QStringList values;
        // Reads the header and drops it; the loop starts at the first data row.
        reader.next(r);
        while (reader.next(r)) {
            values << QString::fromStdString(r.fields[0]);
        }
        return values;
    }

    static JetType firstColumnType(const QString& mdb) {
        kestrix::Recordset rs;
        rs.Open("SELECT * FROM [t]", kestrix::connectionStringFor(mdb));
        return rs.fieldType(0);
    }

    // Opens the FIFO for writing once `pack` has it open for reading, so that the inputs before
    // it have had their first pass; -1 when the run ended first.
    static int openWhenRead(const QString& fifo, QProcess& pack) {
        // The open does not block: without a reader it fails with ENXIO and is tried again, so
        // success means that the tool has the FIFO open. A blocking open would hang for good if
        // the tool ended first. On success the caller owns the descriptor and has to close it,
        // since the tool sees the end of the input only then.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 60000 && pack.state() != QProcess::NotRunning) {
            const int fd = ::open(qPrintable(fifo), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                // The flag was needed just for the open; with it cleared, later writes wait for
                // room in the pipe instead of failing.
                return fd;
            }
            // ENXIO means no reader yet. Any other error would not go away by waiting.
            if (errno != ENXIO) {
                return -1;
            }
            // Serves as the pause between tries and also lets QProcess notice that the tool has
            // ended, which state() would not show here without an event loop.
            pack.waitForFinished(1);
        }
        return -1;
    }

private slots:
    // QtTest runs this first and skips the tests if it fails, so a missing binary gives one clear
    // failure instead of many.
    void initTestCase() { QVERIFY2(QFileInfo::exists(binary()), qPrintable(binary())); }

    // Each value alone in column a: the type inferred, and the value read back. Numbers compare
    // as the Double they are, so a value rounded on the way in fails.
    void wholeNumbers_data() {
        QTest::addColumn<QByteArrayList>("values");
        QTest::addColumn<int>("type");
        const int text = int(JetType::Text), dbl = int(JetType::Double),
                  lng = int(JetType::LongInteger);
        auto row = [](const char* name, QByteArrayList v, int t) { QTest::newRow(name) << v << t; };
        // From 2^53 on, neighbouring Doubles are 2 apart and odd numbers have none of their own.
        // The column is Text only where a value would be changed, so 2^53 + 1 is Text but 2^53 +
        // 2, though larger, is a Double.
        row("2^53", {"9007199254740992"}, dbl);
        row("2^53 - 1", {"9007199254740991"}, dbl);
        row("2^53 + 1", {"9007199254740993"}, text);
        row("2^53 + 2", {"9007199254740994"}, dbl);
        row("-2^53", {"-9007199254740992"}, dbl);
        row("-(2^53 + 1)", {"-9007199254740993"}, text);
        row("+2^53", {"+9007199254740992"}, dbl);
        row("+(2^53 + 1)", {"+9007199254740993"}, text);
        row("leading zeros before 2^53 + 1", {"0009007199254740993"}, text);
        // 12345678901234567 is odd and would become ...568, the value of its neighbour: two rows
        // would merge into one number.
        row("two 17-digit neighbours", {"12345678901234567", "12345678901234568"}, text);
        // Size alone is no reason for Text: 10^20 is 5^20 times 2^20, and 5^20 has only 47 bits,
        // so a Double holds it exactly. 2^64 + 1 would need 65 bits and does not fit.
        row("1e20 in digits", {"100000000000000000000"}, dbl);
        row("2^64 + 1", {"18446744073709551617"}, text);
        row("Long's largest", {"2147483647"}, lng);
        row("Long's smallest", {"-2147483648"}, lng);
        row("just past Long", {"2147483648"}, dbl);
        // Inference never picks Currency; its whole numbers are all below 2^53.
        row("Currency's largest whole number", {"922337203685477"}, dbl);
        // One value that does not fit decides for the column, and the 1 beside it becomes Text
        // too.
        row("Long beside 2^53 + 1", {"1", "9007199254740993"}, text);
        row("a fraction beside 2^53 + 1", {"1.5", "9007199254740993"}, text);
        row("a fraction beside 2^53", {"1.5", "9007199254740992"}, dbl);
        // Written with an exponent, a number is a decimal like 0.1, rounded to the nearest Double.
        row("exponent form", {"9.007199254740993e15"}, dbl);
    }
    void wholeNumbers() {
        QFETCH(QByteArrayList, values);
        QFETCH(int, type);
        QTemporaryDir dir;
        const QString mdb = dir.filePath("out.mdb"), csv = dir.filePath("t.csv");
        QVERIFY(write(csv, "a\n" + values.join('\n') + "\n"));
        const ToolOutcome r = RunTool("kestrix-pack", {mdb, csv});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(int(firstColumnType(mdb)), type);
        const QStringList back = exported(mdb);
        // Guards back[i] below, and catches a row lost or added on the way.
        QCOMPARE(back.size(), values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            // Text has to match character for character, so the sign of +9007199254740993 and the
            // zeros of 0009007199254740993 must survive. Numbers go through strtod on both sides,
            // because the export may spell 10^20 in another way than the input.
            if (type == int(JetType::Text)) {
                QCOMPARE(back[i], QString::fromLatin1(values[i]));
            } else {
                QCOMPARE(std::strtod(qPrintable(back[i]), nullptr),
                         std::strtod(values[i].constData(), nullptr));
            }
        }
    }

    void doubleRefusesAnInexactWholeNumber_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("becomes");
        // An odd number lies halfway between two Doubles, and the tie goes to the one with the
        // even significand: ...993 falls to ...992, while the 17-digit value below moves away from
        // zero, from ...567 to ...568.
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993")
                                  << QByteArray("9007199254740992");
        QTest::newRow("+(2^53 + 1)")
            << QByteArray("+9007199254740993") << QByteArray("9007199254740992");
        QTest::newRow("17 digits, negative")
            << QByteArray("-12345678901234567") << QByteArray("-12345678901234568");
    }
    void doubleRefusesAnInexactWholeNumber() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, becomes);
        QTemporaryDir dir;
        const QString csv = dir.filePath("t.csv");
        QVERIFY(write(csv, "id,a\n1,9007199254740992\n2," + value + "\n"));
        const ToolOutcome r =
            RunTool("kestrix-pack", {"--type", "t.a=Double", dir.filePath("out.mdb"), csv});
        QCOMPARE(r.err, "kestrix-pack: " + csv.toUtf8() + ": line 3: column 2 \"a\" (Double): \"" +
                            value +
                            "\" is not a number that a Double holds exactly (it would become " +
                            becomes + ")\n");
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(leftovers(dir.path(), {"t.csv"}), QStringList{});
    }

    void doubleTakesAnExactWholeNumber() {
        QTemporaryDir dir;
        const QString csv = dir.filePath("t.csv");
        QVERIFY(write(csv, "a\n9007199254740992\n100000000000000000000\n"));
        const ToolOutcome r =
            RunTool("kestrix-pack", {"--type", "t.a=Double", dir.filePath("out.mdb"), csv});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QStringList back = exported(dir.filePath("out.mdb"));
        QCOMPARE(back.size(), 2);
        QCOMPARE(std::strtod(qPrintable(back[0]), nullptr), 9007199254740992.0);
        QCOMPARE(std::strtod(qPrintable(back[1]), nullptr), 1e20);
    }

    // The two passes compared: first the pass that settled the types, then the one that wrote.
    void passesAgree_data() {
        QTest::addColumn<InputPass>("first");
        QTest::addColumn<InputPass>("second");
        QTest::addColumn<bool>("agree");
        // The size, 12, equals the byte count of `pass` below. That has to hold for two passes to
        // agree, as the row with 10 bytes read shows.
        const FileIdentity file{1, 100, 12, 1700000000, 5};
        const InputPass pass{file, file, 3, 12};
        // Copies `pass` and applies one change, so a row differs from a good pass only in what its
        // name says.
        auto with = [&](auto change) {
            InputPass p = pass;
            change(p);
            return p;
        };
        QTest::newRow("the same") << pass << pass << true;
        // Input without a file behind it has no identity at all; records and bytes are then enough
        // to agree.
        QTest::newRow("bytes held in memory")
            << InputPass{{}, {}, 3, 12} << InputPass{{}, {}, 3, 12} << true;
        QTest::newRow("fewer records")
            << pass << with([](InputPass& p) { p.records = 2; }) << false;
        QTest::newRow("more bytes") << pass << with([](InputPass& p) { p.bytes = 13; }) << false;
        // Changes both ends of the pass alike, so the pass is consistent in itself and the
        // difference shows only against the other pass.
        auto identity = [&](auto change) {
            return with([&](InputPass& p) {
                change(*p.opened);
                p.finished = p.opened;
            });
        };
        QTest::newRow("another device")
            << pass << identity([](FileIdentity& f) { f.device = 2; }) << false;
        QTest::newRow("another inode")
            << pass << identity([](FileIdentity& f) { f.inode = 101; }) << false;
        QTest::newRow("another size, bytes alike") << pass << with([](InputPass& p) {
            p.opened->size = p.finished->size = 13;
            p.bytes = 12;
        }) << false;
        QTest::newRow("modified a second later")
            << pass << identity([](FileIdentity& f) { ++f.modifiedSeconds; }) << false;
        QTest::newRow("modified a nanosecond later")
            << pass << identity([](FileIdentity& f) { ++f.modifiedNanoseconds; }) << false;
        // Here the identity at the opening differs from the one at the end of the same pass, which
        // is enough to refuse it.
        QTest::newRow("changed during the first pass")
            << with([](InputPass& p) { ++p.finished->modifiedSeconds; }) << pass << false;
        QTest::newRow("changed during the second pass")
            << pass << with([](InputPass& p) { p.finished->size = 13; }) << false;
        // The two passes are equal and still do not agree: both read 10 bytes of a file of 12, so
        // a part of it was not seen. Comparing the passes with each other would not catch this.
        QTest::newRow("grew after its end was read, in both")
            << with([](InputPass& p) { p.bytes = 10; }) << with([](InputPass& p) { p.bytes = 10; })
            << false;
        QTest::newRow("one pass without an identity")
            << pass << with([](InputPass& p) { p.opened = p.finished = std::nullopt; }) << false;
    }
    void passesAgree() {
        QFETCH(InputPass, first);
        QFETCH(InputPass, second);
        QFETCH(bool, agree);
        QCOMPARE(InputPass::agree(first, second), agree);
    }

    // t.csv changes after its first pass and before its second: the run waits for the FIFO
    // named after it, which it opens only once the first pass over t.csv is done, and reads it
    // before any second pass starts. So the change falls between the passes, every time.
    void fileChangedBetweenPasses_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << "none";
        QTest::newRow("cut at a record boundary") << "truncate";
        QTest::newRow("a record added") << "append";
        // The record count and the byte count stay the same, so only the modification time gives
        // the change away.
        QTest::newRow("a value rewritten, same size") << "rewrite";
        // The content is identical, but the copy exists beside the original before the rename and
        // so has another inode.
        QTest::newRow("replaced by a copy") << "replace";
    }
    void fileChangedBetweenPasses() {
        QFETCH(QString, change);
        QTemporaryDir dir;
        const QString csv = dir.filePath("t.csv");
        QVERIFY(write(csv, "a\n1\n2\n3\n"));
        QVERIFY(::mkfifo(qPrintable(dir.filePath("g.fifo")), 0600) == 0);
        QProcess pack;
        pack.setWorkingDirectory(dir.path());
        // The order matters: t.csv has to come before the FIFO to have had its first pass when
        // openWhenRead returns. The relative names make the message say t.csv without a folder.
        pack.start(binary(), {"out.mdb", "t.csv", "G=g.fifo"});
        const int fifo = openWhenRead(dir.filePath("g.fifo"), pack);
        QVERIFY2(fifo >= 0, pack.readAllStandardError().constData());
        if (change == "truncate") {
            QVERIFY(::truncate(qPrintable(csv), 6) == 0);  // "a\n1\n2\n"
        } else if (change == "append") {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write("4\n"), 2);
        } else if (change == "rewrite") {
            QVERIFY(write(csv, "a\n1\n9\n3\n"));
            // A modification time of its own, whatever the clock's resolution.
            const timespec times[2] = {{0, UTIME_OMIT}, {978307200, 0}};
            // UTIME_OMIT leaves the access time alone, so the modification time is the one thing
            // set here.
            QVERIFY(::utimensat(AT_FDCWD, qPrintable(csv), times, 0) == 0);
        } else if (change == "replace") {
            QVERIFY(write(dir.filePath("copy.csv"), contents(csv)));
            QVERIFY(::rename(qPrintable(dir.filePath("copy.csv")), qPrintable(csv)) == 0);
        }
        // A small complete table for G, which fits the pipe, so the write does not block. The
        // close after it ends the input and lets the tool go on to its second pass.
        QCOMPARE(::write(fifo, "b\nx\n", 4), ssize_t(4));
        ::close(fifo);
        QVERIFY(pack.waitForFinished(60000));
        const QByteArray err = pack.readAllStandardError();
        // The control case: with the same detour through the FIFO but no change, the run must
        // succeed.
        if (change == "none") {
            QVERIFY2(pack.exitCode() == 0, err.constData());
            QCOMPARE(exported(dir.filePath("out.mdb")), (QStringList{"1", "2", "3"}));
            return;
        }
        QCOMPARE(err,
                 "kestrix-pack: t.csv: the file changed while it was read; nothing was "
                 "written\n");
        QCOMPARE(pack.exitCode(), 2);
        QCOMPARE(leftovers(dir.path(), {"t.csv", "g.fifo"}), QStringList{});
    }

    // What the message quotes from the file is not cut at a NUL byte.
    void nulInAMessage_data() {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("message");
        // The length is given because a literal without it would end at the NUL byte. The message
        // must show the byte as a backslash and a 0, with the "b" after it still there.
        QTest::newRow("column name")
            << QByteArray("a\0b,c\n1,2\n", 10) << QStringList{}
            << QByteArray("line 1: column 1 \"a\\0b\": the name holds a control character");
        // The blank after \0 is needed: \02 would be a single character with the code 2, not a NUL
        // and a digit.
        QTest::newRow("value") << QByteArray("a\n1\0 2\n", 7) << QStringList{"--type", "t.a=Long"}
                               << QByteArray(
                                      "line 2: column 1 \"a\" (Long): \"1\\0 2\" is not a "
                                      "whole number from -2147483648 to 2147483647");
    }
    void nulInAMessage() {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.csv");
        QVERIFY(write(path, csv));
        const ToolOutcome r =
            RunTool("kestrix-pack", options + QStringList{dir.filePath("out.mdb"), path});
        QCOMPARE(r.err, "kestrix-pack: " + path.toUtf8() + ": " + message + "\n");
        QCOMPARE(r.exitCode, 2);
    }

    // A signal while reading or writing: the old OUT untouched, no temporary file, a message.
    void signalStopsTheRun_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        const QByteArray interrupted = "kestrix-pack: interrupted; nothing was written\n";
        const QByteArray terminated = "kestrix-pack: terminated; nothing was written\n";
        // The status is 128 plus the signal's number, as shells report it: 130 for SIGINT, which
        // is 2, and 143 for SIGTERM, which is 15.
        QTest::newRow("Ctrl+C while writing") << SIGINT << "writing" << 130 << interrupted;
        QTest::newRow("Ctrl+C while waiting for a FIFO")
            << SIGINT << "waiting" << 130 << interrupted;
        QTest::newRow("SIGTERM while writing") << SIGTERM << "writing" << 143 << terminated;
        QTest::newRow("SIGTERM while waiting for a FIFO")
            << SIGTERM << "waiting" << 143 << terminated;
    }
    void signalStopsTheRun() {
        QFETCH(int, signal);
        QFETCH(QString, phase);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        // Any bytes will do, since they are only compared at the end to show that the old file was
        // not touched.
        QVERIFY(write(dir.filePath("out.mdb"), "old database"));
        // Collects the names that belong in the folder, so that anything else found by leftovers
        // is the tool's own output.
        QStringList inputs{"out.mdb"};
        QProcess pack;
        pack.setWorkingDirectory(dir.path());
        int fifo = -1;
        if (phase == "writing") {
            // Big enough that the rows take far longer to write than the poll below takes to
            // see the temporary output appear.
            QByteArray csv = "id,name,value\n";
            for (int i = 0; i < 1000000; ++i) {
                csv += QByteArray::number(i) + ",name " + QByteArray::number(i) + "," +
                       QByteArray::number(i * 0.5) + "\n";
            }
            QVERIFY(write(dir.filePath("t.csv"), csv));
            inputs << "t.csv";
            pack.start(binary(), {"--force", "out.mdb", "t.csv"});
            QElapsedTimer clock;
            clock.start();
            // A new name in the folder is the sign that writing has begun. The signal must not be
            // sent earlier, or the test would cover reading instead.
            while (leftovers(dir.path(), inputs).isEmpty() && clock.elapsed() < 60000 &&
                   pack.state() != QProcess::NotRunning) {
                pack.waitForFinished(1);
            }
            QVERIFY2(!leftovers(dir.path(), inputs).isEmpty(), "no temporary output appeared");
        } else {
            // Its writer holds the FIFO open and sends part of a file: the run waits for more.
            QVERIFY(::mkfifo(qPrintable(dir.filePath("g.fifo")), 0600) == 0);
            inputs << "g.fifo";
            pack.start(binary(), {"--force", "out.mdb", "G=g.fifo"});
            fifo = openWhenRead(dir.filePath("g.fifo"), pack);
            QVERIFY(fifo >= 0);
            // The descriptor stays open after this, so the tool gets one record but no end of file
            // and blocks in its read.
            QCOMPARE(::write(fifo, "a\n1\n", 4), ssize_t(4));
        }
        QVERIFY(::kill(pid_t(pack.processId()), signal) == 0);
        const bool finished = pack.waitForFinished(60000);
        // Closed only after the wait, because an end of file could let the run finish by itself.
        // It comes before QVERIFY(finished), which returns on failure and would leave the
        // descriptor open.
        if (fifo >= 0) {
            ::close(fifo);
        }
        QVERIFY(finished);
        // The tool has to handle the signal and exit by itself; being killed by it would count as
        // CrashExit, and no message would have been written.
        QCOMPARE(pack.exitStatus(), QProcess::NormalExit);
        QCOMPARE(pack.readAllStandardError(), message);
        QCOMPARE(pack.exitCode(), status);
        QCOMPARE(contents(dir.filePath("out.mdb")), QByteArray("old database"));
        QCOMPARE(leftovers(dir.path(), inputs), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestPackIntegrity)
#include "tst_packintegrity.moc"
