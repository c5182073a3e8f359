/*
 * Checks the bytes, the encoding and the error texts that a CsvWriter produces, first into devices
 * in memory and then through writeFile into real files, links and a FIFO. A GridModel filled by
 * load or LoadMany supplies the rows in most tests; Written runs the writer into a buffer and
 * returns the bytes, while the writer stays with the caller to be asked for its encoding
 * afterwards. Small QIODevice classes run out of room or cannot seek, and a counting row stream
 * shows how often the rows were walked. The file tests each work in a temporary folder, and
 * several list it afterwards, so a left-over file fails them too.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <csignal>

#include "db/RowStream.h"
#include "export/CsvWriter.h"
#include "results/GridModel.h"

using kestrix::CsvWriter;
using kestrix::GridModel;
using kestrix::TextTable;

namespace {
// Put before the output of a plain UTF-8 writer, these three bytes give what a writer that settled
// on Utf8WithBom is expected to produce.
QByteArray kBomBytes() {
    return QByteArrayLiteral("\xEF\xBB\xBF");
}
}  // namespace

namespace {

// Accepts `capacity` bytes, then fails every write as a full disk would.
class FailDevice : public QIODevice {
public:
    // Opened here, so the device can be handed to a writer as soon as it is built.
    explicit FailDevice(qint64 capacity) : capacity_(capacity) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    // Pure virtual in QIODevice, so it has to be defined even for a device that is only written
    // to.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        // A write that would pass the capacity is refused whole, never cut short, so `written`
        // cannot outgrow it. With capacity 10 and 8 bytes held, a write of 3 fails and leaves the
        // 8 as they were.
        if (qint64(written.size()) + len > capacity_) {
            setErrorString(QStringLiteral("No room left on the test device"));
            return -1;
        }
        written.append(data, len);
        return len;
    }

private:
    qint64 capacity_;
};

// A grid of `header` and data rows, as a search leaves it.
void load(GridModel& grid, const QStringList& header, const QList<QStringList>& rows) {
    // The header alone fixes the number of columns, so rows given here should have as many cells
    // as the header.
    TextTable table(int(header.size()));
    for (const QStringList& row : rows) {
        table.appendRow(row);
    }
    grid.showResult(header, std::move(table));
}

// Fills a grid of five columns with output large enough to fail midway. A line such as that of row
// 12345 takes 97 bytes, five cells of 19 with quotes and comma plus the line break, so 100000 rows
// come to more than 9 MB.
void LoadMany(GridModel& grid, int rows) {
    TextTable table(5);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Cells go in left to right, row after row; five appends complete a row of the
            // five-column table.
            table.appendCell(QStringLiteral("row %1 cell %2").arg(r).arg(c).toStdString());
        }
    }
    grid.showResult({"A", "B", "C", "D", "E"}, std::move(table));
}

// A failed write is only logged and whatever reached the buffer is returned, so the failure shows
// up in the caller's comparison of the bytes. The writer is passed by reference so that its
// encoding can be read after the call.
QByteArray Written(const GridModel& grid, CsvWriter& writer) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer.write(&buffer, grid.headerCells(), grid.dataRows())) {
        qWarning() << writer.errorString();
    }
    return buffer.data();
}

// Returns a marker for a file that cannot be opened, so that it is not mistaken for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A device that cannot go back, as a pipe.
class PipeLike : public QIODevice {
public:
    PipeLike() { open(QIODevice::WriteOnly); }
    // Tells the writer that it cannot seek back, so the encoding has to be known before the first
    // byte goes out.
    bool isSequential() const override { return true; }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        written.append(data, len);
        return len;
    }
};

// The rows of a table stepped afresh on every walk, as a statement's are; counts the walks.
class TableStream : public kestrix::RowStream {
public:
    // Keeps a reference to the table, not a copy: the table has to outlive the stream.
    TableStream(const QStringList& header, const TextTable& table) : table_(table) {
        columns_.names = header;
        columns_.types.assign(std::size_t(header.size()), kestrix::JetType::Text);
        // No column is declared ASCII, so the writer cannot take it from the column information
        // that every cell fits Windows-1252 and has to look at the cells.
        columns_.knownAscii.assign(std::size_t(header.size()), false);
    }
    const kestrix::StatementColumns& columns() const override { return columns_; }
    // Starts at the first row on every call and returns how many rows were handed over, including
    // the one at which the visitor returned false: a visitor that stops at once gives 1. The walk
    // is counted at its start, so one that is broken off counts as well.
    std::int64_t each(const kestrix::RowVisitor& visit) const override {
        ++walks;
        std::int64_t handed = 0;
        for (qsizetype r = 0; r < table_.rowCount(); ++r) {
            // Lives for one round of the loop only; a visitor must not keep the reference.
            const Row row(table_, r);
            ++handed;
            if (!visit(row)) {
                break;
            }
        }
        return handed;
    }
    // Mutable because each() is const. It adds up over all writes from the same stream, so a test
    // sets it back to 0 before counting again.
    mutable int walks = 0;

private:
    // A view of one row, a table reference and an index; the cell text it returns points to what
    // the table hands out, without a copy here.
    class Row : public kestrix::StreamedRow {
    public:
        Row(const TextTable& table, qsizetype row) : table_(table), row_(row) {}
        std::string_view cell(int column) const override { return table_.cell(row_, column); }
        bool isNull(int column) const override { return table_.isNull(row_, column); }

    private:
        const TextTable& table_;
        qsizetype row_;
    };
    const TextTable& table_;
    kestrix::StatementColumns columns_;
};

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot named with _data fills
// the table for the slot of the same name, which then runs once per row of it.
class tst_CsvWriter : public QObject {
    Q_OBJECT

private slots:
    void workedExample();
    void format_data();
    void format();
    void encoding_data();
    void encoding();
    void styles_data();
    void styles();
    void encodingInOneWalk_data();
    void encodingInOneWalk();
    void deviceFailure_data();
    void deviceFailure();
    void fullDisk();
    void encodingLookStopsWhenCancelled();
    void writeFileReplacesExistingFile();
    void protectedFileIsNeverWritten_data();
    void protectedFileIsNeverWritten();
    void fifoIsWrittenInto();
    void replacedFileKeepsPermissions();
    void writeFileFailures_data();
    void writeFileFailures();
    void failureMidwayKeepsExistingFile();
};

void tst_CsvWriter::workedExample() {
    GridModel grid;
    load(grid, {"ID", "Name", "Function"}, {{"42", "Kinase \"B\", isoform 2", ""}});
    CsvWriter writer;
    // Shows the rules of the default style together: every cell quoted, quotes inside doubled, a
    // comma after the last cell too, an empty cell as a pair of quotes, and CR LF after each line.
    QCOMPARE(Written(grid, writer), QByteArray("\"ID\",\"Name\",\"Function\",\r\n"
                                               "\"42\",\"Kinase \"\"B\"\", isoform 2\",\"\",\r\n"));
    QCOMPARE(writer.encoding(), CsvWriter::Encoding::Windows1252);
}

void tst_CsvWriter::format_data() {
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("bytes");

    // The header line is written even when there are no data rows.
    QTest::newRow("header only") << QStringList{"A", "B"} << QList<QStringList>{}
                                 << QByteArray("\"A\",\"B\",\r\n");
    QTest::newRow("one column") << QStringList{"ID"} << QList<QStringList>{{"1"}, {"2"}}
                                << QByteArray("\"ID\",\r\n\"1\",\r\n\"2\",\r\n");
    QTest::newRow("header quotes doubled") << QStringList{"say \"hi\""} << QList<QStringList>{{"x"}}
                                           << QByteArray("\"say \"\"hi\"\"\",\r\n\"x\",\r\n");
    // Two quotes in the cell become six in the file: each is doubled, which makes four, and the
    // enclosing pair is added.
    QTest::newRow("only quotes") << QStringList{"Q"} << QList<QStringList>{{"\"\""}}
                                 << QByteArray("\"Q\",\r\n\"\"\"\"\"\",\r\n");
    QTest::newRow("comma and line breaks stay inside")
        << QStringList{"F", "G"} << QList<QStringList>{{"a,b", "two\r\nlines\nthree"}}
        << QByteArray("\"F\",\"G\",\r\n\"a,b\",\"two\r\nlines\nthree\",\r\n");
    QTest::newRow("blanks and tabs kept") << QStringList{"F"} << QList<QStringList>{{" \t x "}}
                                          << QByteArray("\"F\",\r\n\" \t x \",\r\n");
}

void tst_CsvWriter::format() {
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    GridModel grid;
    load(grid, header, rows);
    CsvWriter writer;
    // QTEST compares with the "bytes" column of the current data row, so that column needs no
    // QFETCH.
    QTEST(Written(grid, writer), "bytes");
}

void tst_CsvWriter::encoding_data() {
    QTest::addColumn<QString>("headerCell");
    QTest::addColumn<QString>("dataCell");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QByteArray>("bytes");

    // The expected literal is split before the "e" because a hex escape takes in every hex digit
    // that follows: "\xDFe" would be read as one escape, not as the byte DF and a letter.
    QTest::newRow("Latin-1 and Windows-1252 letters")
        << "Größe" << QString::fromUtf8("€ “x” é") << true
        << QByteArray(
               "\"Gr\xF6\xDF"
               "e\",\r\n\"\x80 \x93x\x94 \xE9\",\r\n");
    // One misfit changes the encoding of the whole file, not of its cell: the é, which
    // Windows-1252 has, is expected as the two bytes C3 A9 here.
    QTest::newRow("Greek in a data cell")
        << "Name" << QString::fromUtf8("α-Tubulin é") << false
        << QByteArray("\xEF\xBB\xBF\"Name\",\r\n\"\xCE\xB1-Tubulin \xC3\xA9\",\r\n");
    QTest::newRow("emoji in the header")
        << QString::fromUtf8("🧬") << "x" << false
        << QByteArray("\xEF\xBB\xBF\"\xF0\x9F\xA7\xAC\",\r\n\"x\",\r\n");
    // Windows-1252 assigns no character to byte 81, so U+0081 has to count as a misfit although
    // its number is below 256. In UTF-8 it is C2 81.
    QTest::newRow("code point Windows-1252 leaves out")
        << "N" << QString(QChar(0x81)) << false
        << QByteArray("\xEF\xBB\xBF\"N\",\r\n\"\xC2\x81\",\r\n");
}

void tst_CsvWriter::encoding() {
    QFETCH(QString, headerCell);
    QFETCH(QString, dataCell);
    QFETCH(bool, windows1252);
    GridModel grid;
    load(grid, {headerCell}, {{dataCell}});
    CsvWriter writer;
    QTEST(Written(grid, writer), "bytes");
    QCOMPARE(writer.encoding() == CsvWriter::Encoding::Windows1252, windows1252);
    // The static look at the rows has to come to the same answer as the writer reached while
    // writing.
    QCOMPARE(CsvWriter::encodingFor(grid.headerCells(), grid.dataRows()), writer.encoding());

    // The UTF-8 choice writes the same text in UTF-8, never with a byte-order mark.
    CsvWriter utf8(CsvWriter::Choice::Utf8);
    // The expected text is put together without doubling quotes, so the cells in encoding_data
    // must not contain any.
    QCOMPARE(Written(grid, utf8),
             QString(u'"' + headerCell + "\",\r\n\"" + dataCell + "\",\r\n").toUtf8());
    QCOMPARE(utf8.encoding(), CsvWriter::Encoding::Utf8);
}

void tst_CsvWriter::styles_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QByteArray>("bytes");

    // The style travels through the data table as an int and is cast back in styles().
    const auto standard = int(CsvWriter::Style::Standard);
    const auto tabs = int(CsvWriter::Style::Tabs);
    // Unlike the default style, no comma follows the last cell; the quoting and the CR LF are the
    // same.
    QTest::newRow("standard: commas between the cells")
        << standard << QStringList{"ID", "Name", "F"}
        << QList<QStringList>{{"42", "Kinase \"B\", isoform 2", ""}}
        << QByteArray("\"ID\",\"Name\",\"F\"\r\n\"42\",\"Kinase \"\"B\"\", isoform 2\",\"\"\r\n");
    QTest::newRow("standard: one column, quotes of the header doubled")
        << standard << QStringList{"say \"hi\""} << QList<QStringList>{{"a\r\nb"}}
        << QByteArray("\"say \"\"hi\"\"\"\r\n\"a\r\nb\"\r\n");
    // Lines end in a bare LF here and an empty cell is written as nothing, so the last line ends
    // with its separating tab. Commas and semicolons do not call for quotes.
    QTest::newRow("tabs: plain cells as they are")
        << tabs << QStringList{"Gene Symbol", "TStat"}
        << QList<QStringList>{{"VEGFA", "5.977"}, {"a,b; c", ""}}
        << QByteArray("Gene Symbol\tTStat\nVEGFA\t5.977\na,b; c\t\n");
    // A lone CR counts as a line break too: the cell "cr\r" is quoted.
    QTest::newRow("tabs: a tab, a line break or a quote is quoted")
        << tabs << QStringList{"A", "B", "C", "D"}
        << QList<QStringList>{{"x\ty", "two\nlines", "say \"hi\"", "cr\r"}}
        << QByteArray("A\tB\tC\tD\n\"x\ty\"\t\"two\nlines\"\t\"say \"\"hi\"\"\"\t\"cr\r\"\n");
    QTest::newRow("tabs: UTF-8 without a byte-order mark")
        << tabs << QStringList{QString::fromUtf8("Größe")} << QList<QStringList>{{"\u03B1"}}
        << QByteArray(
               "Gr\xC3\xB6\xC3\x9F"
               "e\n\xCE\xB1\n");
}

void tst_CsvWriter::styles() {
    QFETCH(int, style);
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    GridModel grid;
    load(grid, header, rows);
    CsvWriter writer(CsvWriter::Choice::Utf8, CsvWriter::Style(style));
    QTEST(Written(grid, writer), "bytes");
    QCOMPARE(writer.encoding(), CsvWriter::Encoding::Utf8);
}

// Where the device can go back (a buffer, a file, a file opened for appending) the encoding is
// settled while the lines are written, in one walk over the rows, and a second only when lines
// had gone out before the first cell that Windows-1252 lacks; the bytes are those of a device
// that cannot go back (a pipe), whose rows are looked at first.
void tst_CsvWriter::encodingInOneWalk_data() {
    QTest::addColumn<int>("misfitRow");  // -1: every cell fits
    QTest::addColumn<int>("walks");      // of a device that can go back
    QTest::newRow("every cell fits") << -1 << 1;
    // The misfit turns up before any line has reached the device, so nothing has to be written
    // again and one walk is enough.
    QTest::newRow("first row lacks") << 0 << 1;
    QTest::newRow("within the first chunk") << 1000 << 1;
    // The misfit is in the very last row, the latest it can come; earlier lines are out in the
    // wrong encoding by then, which costs the second walk.
    QTest::newRow("after lines went out") << 59999 << 2;
}

void tst_CsvWriter::encodingInOneWalk() {
    QFETCH(int, misfitRow);
    QFETCH(int, walks);
    const QStringList header{"Name", QString::fromUtf8("Größe")};
    TextTable table(2);
    // About 1.7 MB: more than one chunk goes to the device.
    for (int r = 0; r < 60000; ++r) {
        // The ü and the € take one byte each in Windows-1252 but two and three in UTF-8. A line
        // left in the wrong encoding after a late misfit therefore changes the bytes; plain ASCII
        // names would hide it.
        table.appendRow({QString::fromUtf8("Müller \"%1\" €").arg(r),
                         r == misfitRow ? QStringLiteral("\u4E2D") : QStringLiteral("x")});
    }
    // The same rows in two forms: `streamed` goes through each() and is counted, `held` reads the
    // table directly and leaves the count alone.
    const TableStream stream(header, table);
    const kestrix::ResultRows streamed(stream);
    const kestrix::ResultRows held(header, table);

    PipeLike pipe;
    CsvWriter first;
    QVERIFY(first.write(&pipe, streamed));
    // Two walks even with the misfit in row 0, because a look that ends early has been counted as
    // well.
    QCOMPARE(stream.walks, 2);  // the look, then the lines
    const bool fits = misfitRow < 0;
    QCOMPARE(first.encoding(),
             fits ? CsvWriter::Encoding::Windows1252 : CsvWriter::Encoding::Utf8WithBom);
    if (!fits) {
        // The expected bytes come from a plain UTF-8 writer over the held rows, with the
        // byte-order mark put in front, so the stream's walk count is not touched.
        CsvWriter utf8(CsvWriter::Choice::Utf8);
        PipeLike plain;
        QVERIFY(utf8.write(&plain, held));
        QCOMPARE(pipe.written, kBomBytes() + plain.written);
    }

    for (const kestrix::ResultRows* rows : {&streamed, &held}) {
        stream.walks = 0;
        QBuffer buffer;
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        CsvWriter writer;
        QVERIFY(writer.write(&buffer, *rows));
        QCOMPARE(writer.encoding(), first.encoding());
        QVERIFY(buffer.data() == pipe.written);
        // The held rows never call each(), so their count stays at the 0 set above.
        QCOMPARE(stream.walks, rows == &streamed ? walks : 0);
    }

    // Opened for appending, as a shell's >>: what the file held stays.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("appended.csv");
    QFile before(path);
    QVERIFY(before.open(QIODevice::WriteOnly) && before.write("before\n") == 7);
    before.close();
    // With O_APPEND the kernel puts every write at the end of the file, wherever the position was
    // moved. Seeking back alone would thus not overwrite the lines of a first walk; left-overs of
    // it would show in the comparison below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND);
    QVERIFY(fd >= 0);
    {
        QFile file;
        // A QFile opened on a descriptor does not close it by default. The inner block ends the
        // QFile first, and the descriptor is then closed by hand.
        QVERIFY(file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered));
        CsvWriter writer;
        QVERIFY(writer.write(&file, streamed));
    }
    ::close(fd);
    QVERIFY(ReadAll(path) == "before\n" + pipe.written);
}

void tst_CsvWriter::deviceFailure_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<qint64>("capacity");

    QTest::newRow("first write") << 3 << qint64(0);
    // Room for 1 MiB against more than 9 MB of lines, so some writes succeed before one is
    // refused.
    QTest::newRow("midway") << 100000 << qint64(1 << 20);
}

void tst_CsvWriter::deviceFailure() {
    QFETCH(int, rows);
    QFETCH(qint64, capacity);
    GridModel grid;
    LoadMany(grid, rows);
    FailDevice device(capacity);
    CsvWriter writer;
    QVERIFY(!writer.write(&device, grid.headerCells(), grid.dataRows()));
    // The device's own error text has to reach the caller unchanged.
    QCOMPARE(writer.errorString(), "No room left on the test device");
}

// A device that takes `room` bytes and then fails as a full disk does.
class FullDevice : public QIODevice {
public:
    // Unlike FailDevice it is not opened here, so the test must open it, and it keeps no bytes,
    // only the room that is left.
    explicit FullDevice(qint64 room) : room_(room) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (size > room_) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        room_ -= size;
        return size;
    }

private:
    qint64 room_;
};

void tst_CsvWriter::fullDisk() {
    GridModel grid;
    load(grid, {"A"}, {{"small enough for the file's own buffer"}});
    // The output is 49 bytes, 6 for the header line and 43 for the row, so neither 0 nor 10 bytes
    // of room can hold it. Output this short must still report the failure, though it may reach
    // the device in a single late write.
    for (const qint64 room : {qint64(0), qint64(10)}) {
        FullDevice full(room);
        QVERIFY(full.open(QIODevice::WriteOnly));
        CsvWriter writer;
        QVERIFY(!writer.write(&full, grid.headerCells(), grid.dataRows()));
        QVERIFY2(writer.errorString().contains("No space left on device"),
                 qPrintable(writer.errorString()));
    }
}

// A cancelled export gives up the look for characters Windows-1252 lacks: the first one here
// is far down.
void tst_CsvWriter::encodingLookStopsWhenCancelled() {
    QList<QStringList> rows;
    for (int r = 0; r < 5000; ++r) {
        rows.append({QString::number(r)});
    }
    // The only misfit comes after 5000 rows of digits, so a look has to go through all of them to
    // find it.
    rows.append({QStringLiteral("\u4E2D")});
    GridModel grid;
    load(grid, {"A"}, rows);
    const kestrix::ResultRows shown(grid.headerCells(), grid.dataRows());
    std::atomic<bool> cancel{false};
    QCOMPARE(CsvWriter::encodingFor(shown, &cancel), CsvWriter::Encoding::Utf8WithBom);
    cancel = true;
    // Windows1252 is merely what a look given up early returns; once the flag is set, the answer
    // says nothing about the rows.
    QCOMPARE(CsvWriter::encodingFor(shown, &cancel), CsvWriter::Encoding::Windows1252);
}

void tst_CsvWriter::writeFileReplacesExistingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No extension is added to the name.
    const QString path = dir.filePath("results");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is far longer than the 13 bytes of the new one, so any part of it left
    // behind would show in the comparison.
    old.write(QByteArray(10000, 'o'));
    old.close();
    GridModel grid;
    load(grid, {"ID"}, {{"1"}});

    CsvWriter writer;
    QVERIFY2(writer.writeFile(path, grid.headerCells(), grid.dataRows()),
             qPrintable(writer.errorString()));

    QCOMPARE(ReadAll(path), QByteArray("\"ID\",\r\n\"1\",\r\n"));
    // The listing also shows that no temporary file remains and that no second name with an
    // extension appeared.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"results"}));
}

void tst_CsvWriter::protectedFileIsNeverWritten_data() {
    QTest::addColumn<QString>("name");  // the target, beside the protected "project.mdb"
    QTest::addColumn<QString>("link");  // "symbolic", "hard" or "" (the file itself)
    QTest::newRow("the file itself") << "project.mdb"
                                     << "";
    QTest::newRow("a symbolic link to it") << "alias.csv"
                                           << "symbolic";
    QTest::newRow("a hard link to it") << "other.csv"
                                       << "hard";
}

void tst_CsvWriter::protectedFileIsNeverWritten() {
    QFETCH(QString, name);
    QFETCH(QString, link);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath("project.mdb");
    QFile file(database);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the database's own bytes");
    file.close();
    const QString target = dir.filePath(name);
    if (link == "symbolic") {
        QVERIFY(QFile::link(database, target));
    } else if (link == "hard") {
        // A hard link is a second name for the same file and has no path that leads back to the
        // first, so comparing names or resolving links would not reveal it.
        QCOMPARE(::link(QFile::encodeName(database), QFile::encodeName(target)), 0);
    }
    GridModel grid;
    load(grid, {"ID"}, {{"1"}});

    CsvWriter writer;
    // Has to be set before writeFile, which checks its target against it.
    writer.protectFile(database);
    QVERIFY(!writer.writeFile(target, grid.headerCells(), grid.dataRows()));
    // The message names the protected file, even when the target was given under the name of a
    // link.
    QVERIFY2(writer.errorString().contains(QStringLiteral("\"%1\" itself").arg(database)),
             qPrintable(writer.errorString()));
    QCOMPARE(ReadAll(database), QByteArray("the database's own bytes"));
    // The refused write must leave the link itself in place too, not put a regular file where it
    // was.
    QCOMPARE(QFileInfo(target).isSymLink(), link == "symbolic");
}

// A FIFO stays a FIFO and its reader gets the rows.
void tst_CsvWriter::fifoIsWrittenInto() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath("pipe.csv");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo), 0600), 0);
    // A reader that does not block: the writer's open then succeeds at once, and a pipe holds
    // these few bytes without anyone reading them yet.
    const int reader = ::open(QFile::encodeName(fifo), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    GridModel grid;
    load(grid, {"ID"}, {{"1"}});
    CsvWriter writer;
    // The result is kept and checked only after the read and the close, because a failing QVERIFY
    // returns from the test at once and would leave the descriptor open.
    const bool written = writer.writeFile(fifo, grid.headerCells(), grid.dataRows());
    char buffer[256];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    QVERIFY2(written, qPrintable(writer.errorString()));
    // read returns -1 on failure; taking the larger of it and 0 gives an empty array then, not a
    // negative length.
    QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), QByteArray("\"ID\",\r\n\"1\",\r\n"));
    struct stat st {};
    // lstat looks at the name itself without following a link, so a FIFO replaced by a link or a
    // regular file would be noticed.
    QCOMPARE(::lstat(QFile::encodeName(fifo), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void tst_CsvWriter::replacedFileKeepsPermissions() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("shared.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QCOMPARE(::chmod(QFile::encodeName(path), 0640), 0);
    GridModel grid;
    load(grid, {"ID"}, {{"1"}});
    CsvWriter writer;
    QVERIFY2(writer.writeFile(path, grid.headerCells(), grid.dataRows()),
             qPrintable(writer.errorString()));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path), &st), 0);
    // The mask drops the file type that st_mode also holds and keeps the permission bits with
    // setuid, setgid and sticky, so 0640 has to match exactly.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(ReadAll(path), QByteArray("\"ID\",\r\n\"1\",\r\n"));
}

void tst_CsvWriter::writeFileFailures_data() {
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("missing folder") << "no such folder/out.csv";
    // Here a regular file stands where the path needs a folder; its content is checked afterwards.
    QTest::newRow("parent is a file") << "existing.csv/out.csv";
    QTest::newRow("target is a folder") << "folder";
}

void tst_CsvWriter::writeFileFailures() {
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile existing(dir.filePath("existing.csv"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    GridModel grid;
    load(grid, {"ID"}, {{"1"}});

    CsvWriter writer;
    const QString path = dir.filePath(relativePath);
    QVERIFY(!writer.writeFile(path, grid.headerCells(), grid.dataRows()));

    // The message has to name the full target path, so the user can tell which file could not be
    // written.
    QVERIFY2(writer.errorString().contains(path), qPrintable(writer.errorString()));
    QCOMPARE(ReadAll(dir.filePath("existing.csv")), QByteArray("kept"));
    // Exactly the two entries made above: no temporary file is left, and the missing folder was
    // not created on the way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"existing.csv", "folder"}));
}

void tst_CsvWriter::failureMidwayKeepsExistingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous export\r\n");
    old.close();
    GridModel grid;
    LoadMany(grid, 100000);

    // A file size limit makes the kernel refuse the write past 256 KiB, as a full disk would.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered. A process may raise that again up to its hard limit, which
    // makes the restoring below possible without special rights.
    limited.rlim_cur = 256 * 1024;
    // By default SIGXFSZ ends the process. While it is ignored, the write fails with EFBIG
    // instead, whose text "File too large" is looked for below.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CsvWriter writer;
    const bool written = writer.writeFile(path, grid.headerCells(), grid.dataRows());
    // Limit and handler apply to the whole process, so both are put back before the checks: a
    // failing QVERIFY returns early and would leave them to whatever runs next.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY2(writer.errorString().contains("File too large"), qPrintable(writer.errorString()));
    QCOMPARE(ReadAll(path), QByteArray("previous export\r\n"));
    // The part written before the limit must be gone as well, leaving just the previous export in
    // the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"out.csv"}));
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_CsvWriter)
#include "tst_CsvWriter.moc"
