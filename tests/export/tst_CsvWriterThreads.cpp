#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PipeDevice.h"
#include "db/CellText.h"
#include "db/ColumnStore.h"
#include "db/RowStream.h"
#include "db/RunHooks.h"
#include "export/CsvWriter.h"

using kestrix::ColumnStore;
using kestrix::CsvWriter;
using kestrix::JetCell;
using kestrix::JetColumn;
using kestrix::JetType;

namespace {

JetCell Whole(std::int64_t value) {
    JetCell cell;
    cell.kind = JetCell::Kind::Integer;
    cell.integer = value;
    return cell;
}

JetCell Real(double value) {
    JetCell cell;
    cell.kind = JetCell::Kind::Real;
    cell.real = value;
    return cell;
}

JetCell Bytes(JetCell::Kind kind, std::string_view bytes) {
    JetCell cell;
    cell.kind = kind;
    cell.bytes = bytes;
    return cell;
}

// A stored table of every kind of cell the writer turns into text: Nulls, empty text, quotes,
// the three separators and line breaks, text in and beyond Windows-1252, numbers, dates,
// binary, and now and then a long memo. `misfit`: the row (-1 none) whose Name holds a
// character that Windows-1252 lacks.
std::shared_ptr<const ColumnStore> MakeStore(int rows, int misfit, int longEvery,
                                             unsigned seed = 20270103) {
    const std::vector<JetColumn> columns = {
        {"ID", JetType::LongInteger}, {"Name", JetType::Text},  {"Fold", JetType::Double},
        {"Ratio", JetType::Single},   {"Up", JetType::Boolean}, {"When", JetType::DateTime},
        {"Note", JetType::Memo},      {"Raw", JetType::Binary}, {"Count", JetType::Integer},
    };
    auto store = std::make_shared<ColumnStore>(columns);
    std::mt19937 rng(seed);
    const std::vector<std::string> names = {"plain",
                                            "",
                                            "with \"quotes\"",
                                            "comma, and more",
                                            "tab\there",
                                            "line\r\nbreak",
                                            "M\xC3\xBCller \xE2\x82\xAC",
                                            "na\xC3\xAFve caf\xC3\xA9",
                                            "lf\nonly"};
    std::string longNote;
    for (int i = 0; i < 9000; ++i) {
        longNote += "long \"memo\" text, ";
    }
    const std::string blob("\0\1\2", 3);
    for (int r = 0; r < rows; ++r) {
        std::vector<JetCell> cells(columns.size());
        const unsigned pick = rng();
        cells[0] = Whole(r - 50);
        if (r == misfit) {
            cells[1] = Bytes(JetCell::Kind::Text, "\xE4\xB8\xAD");
        } else if (pick % 11 != 0) {
            cells[1] = Bytes(JetCell::Kind::Text, names[pick % names.size()]);
        }
        if (pick % 7 != 0) {
            cells[2] = Real((double(int(rng() % 200000)) - 100000) / 997.0);
        }
        cells[3] = Real(double(float(int(rng() % 1000) / 8.0)));
        cells[4] = Whole((pick & 1) ? -1 : 0);
        cells[5] = Real(37000.0 + double(rng() % 100000) / 64.0);
        if (longEvery > 0 && r % longEvery == 0) {
            cells[6] = Bytes(JetCell::Kind::Text, longNote);
        } else if (pick % 3 == 0) {
            cells[6] = Bytes(JetCell::Kind::Text, names[(pick / 3) % names.size()]);
        }
        if (pick % 5 == 0) {
            cells[7] = Bytes(JetCell::Kind::Blob, blob);
        }
        if (pick % 13 != 0) {
            cells[8] = Whole(std::int64_t(rng() % 60000) - 30000);
        }
        store->append(cells);
    }
    store->finish();
    return store;
}

// The rows of a stored table stepped afresh on every walk, in the order given, as a statement
// hands them. With `hidden` the rows do not tell their store (as a computed column's would),
// so the writer makes every line itself: the bytes to compare with. `unstoredEvery` hides it
// for every so many rows only. With `windows` set, the rows come by turns from the table and
// from a second one of as many rows, `windowRows` at a time, as from windows of a long table.
// `stopAt` (>= 0): at that row the run is cancelled as a
// statement's is: `cancel` is set, then the statement's error thrown.
class StoreStream : public kestrix::RowStream {
public:
    StoreStream(std::shared_ptr<const ColumnStore> store, std::vector<std::int64_t> order)
        : store_(std::move(store)), order_(std::move(order)) {
        // The table's columns in an order of the statement's own.
        for (int c = store_->columnCount() - 1; c >= 0; --c) {
            columns_.names.append(QString::fromStdString(store_->name(c)));
            columns_.types.push_back(store_->type(c));
            columns_.knownAscii.push_back(store_->asciiOnly(c));
            stored_.push_back(c);
        }
    }

    bool hidden = false;
    int unstoredEvery = 0;
    std::shared_ptr<const ColumnStore> windows;
    std::size_t windowRows = 0;
    qsizetype stopAt = -1;
    std::atomic<bool>* cancel = nullptr;
    mutable int walks = 0;
    mutable std::int64_t handed = 0;

    const kestrix::StatementColumns& columns() const override { return columns_; }
    std::int64_t each(const kestrix::RowVisitor& visit) const override {
        ++walks;
        Row row(*this);
        handed = 0;
        for (std::size_t r = 0; r < order_.size(); ++r) {
            if (qsizetype(r) == stopAt) {
                if (cancel) {
                    *cancel = true;
                }
                throw kestrix::RunCancelled();
            }
            row.row = order_[r];
            row.store = windows && (r / windowRows) % 2 == 1 ? &windows : &store_;
            row.telling = !hidden && (unstoredEvery == 0 || r % std::size_t(unstoredEvery) != 0);
            ++handed;
            if (!visit(row)) {
                break;
            }
        }
        return handed;
    }

private:
    class Row : public kestrix::StreamedRow {
    public:
        explicit Row(const StoreStream& stream) : stream_(stream) {}
        std::int64_t row = 0;
        const std::shared_ptr<const ColumnStore>* store = nullptr;
        bool telling = true;
        std::string_view cell(int column) const override {
            return kestrix::storedCellText(**store, row, stream_.stored_[std::size_t(column)],
                                           scratch_);
        }
        bool isNull(int column) const override {
            return (*store)->isNull(row, stream_.stored_[std::size_t(column)]);
        }
        kestrix::StoredRowRef stored() const override {
            if (!telling) {
                return {};
            }
            return {*store, row, &stream_.stored_};
        }

    private:
        const StoreStream& stream_;
        mutable std::string scratch_;
    };

    std::shared_ptr<const ColumnStore> store_;
    std::vector<std::int64_t> order_;
    std::vector<int> stored_;
    kestrix::StatementColumns columns_;
};

std::vector<std::int64_t> InOrder(int rows) {
    std::vector<std::int64_t> order(std::size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
        order[std::size_t(r)] = r;
    }
    return order;
}

std::vector<std::int64_t> Shuffled(int rows) {
    std::vector<std::int64_t> order = InOrder(rows);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    return order;
}

struct Written {
    QByteArray bytes;
    CsvWriter::Encoding encoding = CsvWriter::Encoding::Utf8;
    int walks = 0;
};

// What a writer with `threads` writes of the stream into a buffer (a device that can go back)
// or a pipe.
Written Write(StoreStream& stream, int threads, CsvWriter::Choice choice, CsvWriter::Style style,
              bool pipe) {
    stream.walks = 0;
    CsvWriter writer(choice, style);
    writer.setThreads(threads);
    Written out;
    const kestrix::ResultRows rows(stream);
    if (pipe) {
        PipeDevice device;
        if (!writer.write(&device, rows)) {
            qWarning() << writer.errorString();
        }
        out.bytes = device.written;
    } else {
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        if (!writer.write(&device, rows)) {
            qWarning() << writer.errorString();
        }
        out.bytes = device.data();
    }
    out.encoding = writer.encoding();
    out.walks = stream.walks;
    return out;
}

}  // namespace

class tst_CsvWriterThreads : public QObject {
    Q_OBJECT

private slots:
    void sameBytes_data();
    void sameBytes();
    void stylesAndEncodings_data();
    void stylesAndEncodings();
    void cancelledMidway_data();
    void cancelledMidway();
    void deviceFailsMidway();
};

void tst_CsvWriterThreads::sameBytes_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("shuffled");
    QTest::addColumn<int>("misfit");
    QTest::addColumn<int>("longEvery");
    QTest::addColumn<int>("unstoredEvery");
    QTest::addColumn<int>("windowRows");  // 0: one table
    QTest::addColumn<CsvWriter::Encoding>("encoding");
    QTest::addColumn<int>("walks");  // into a device that can go back

    const auto ansi = CsvWriter::Encoding::Windows1252;
    const auto bom = CsvWriter::Encoding::Utf8WithBom;
    // The first batch is 64 rows, the next ones sized by the bytes of a row.
    QTest::newRow("one row") << 1 << false << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("one batch less one") << 63 << false << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("one batch") << 64 << false << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("one batch and one") << 65 << false << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("many batches") << 40000 << false << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("many batches, sorted") << 40000 << true << -1 << 0 << 0 << 0 << ansi << 1;
    QTest::newRow("long memos: small batches") << 3000 << true << -1 << 40 << 0 << 0 << ansi << 1;
    QTest::newRow("some rows without a store") << 30000 << true << -1 << 0 << 997 << 0 << ansi << 1;
    QTest::newRow("every row without a store") << 300 << false << -1 << 0 << 1 << 0 << ansi << 1;
    // Batches that hold rows of two tables.
    QTest::newRow("two tables") << 30000 << false << -1 << 0 << 0 << 700 << ansi << 1;
    QTest::newRow("two tables, sorted") << 30000 << true << -1 << 0 << 0 << 5 << ansi << 1;
    // A cell beyond Windows-1252 while nothing went out: the lines so far turn into UTF-8,
    // batches made meanwhile in Windows-1252 too.
    QTest::newRow("misfit in the first batch") << 40000 << false << 10 << 0 << 0 << 0 << bom << 1;
    QTest::newRow("misfit in the second batch") << 40000 << false << 100 << 0 << 0 << 0 << bom << 1;
    QTest::newRow("misfit after lines went out")
        << 40000 << false << 39990 << 0 << 0 << 0 << bom << 2;
    QTest::newRow("misfit after lines went out, sorted")
        << 40000 << true << 39990 << 0 << 0 << 0 << bom << 2;
    QTest::newRow("misfit in a row without a store")
        << 30000 << false << 997 * 3 << 0 << 997 << 0 << bom << 1;
}

// The lines made on threads are the very bytes the writing thread makes alone, into a device
// that can go back (Windows-1252 settled as the lines go) and into a pipe (looked at first).
void tst_CsvWriterThreads::sameBytes() {
    QFETCH(int, rows);
    QFETCH(bool, shuffled);
    QFETCH(int, misfit);
    QFETCH(int, longEvery);
    QFETCH(int, unstoredEvery);
    QFETCH(int, windowRows);
    QFETCH(CsvWriter::Encoding, encoding);
    QFETCH(int, walks);

    StoreStream stream(MakeStore(rows, misfit, longEvery),
                       shuffled ? Shuffled(rows) : InOrder(rows));
    stream.unstoredEvery = unstoredEvery;
    if (windowRows > 0) {
        stream.windows = MakeStore(rows, -1, 0, 99);
        stream.windowRows = std::size_t(windowRows);
    }
    for (const bool pipe : {false, true}) {
        stream.hidden = true;
        const Written alone =
            Write(stream, 0, CsvWriter::Choice::Ansi, CsvWriter::Style::Export, pipe);
        QCOMPARE(alone.encoding, encoding);
        QVERIFY(alone.bytes.count("\r\n") >= rows + 1);
        stream.hidden = false;
        for (const int threads : {1, 3, -1}) {
            const Written threaded =
                Write(stream, threads, CsvWriter::Choice::Ansi, CsvWriter::Style::Export, pipe);
            QCOMPARE(threaded.encoding, alone.encoding);
            QCOMPARE(threaded.bytes.size(), alone.bytes.size());
            QVERIFY2(threaded.bytes == alone.bytes,
                     qPrintable(QStringLiteral("%1 threads, %2").arg(threads).arg(pipe)));
            // A pipe is looked at first, unless every column is known to be ASCII.
            QCOMPARE(threaded.walks, alone.walks);
            QVERIFY(pipe ? threaded.walks <= 2 : threaded.walks == walks);
        }
    }
}

void tst_CsvWriterThreads::stylesAndEncodings_data() {
    QTest::addColumn<CsvWriter::Choice>("choice");
    QTest::addColumn<CsvWriter::Style>("style");
    QTest::addColumn<int>("misfit");
    for (const int misfit : {-1, 5000}) {
        const QByteArray tail = misfit < 0 ? "" : ", misfit";
        QTest::newRow("export, ansi" + tail)
            << CsvWriter::Choice::Ansi << CsvWriter::Style::Export << misfit;
        QTest::newRow("standard, ansi" + tail)
            << CsvWriter::Choice::Ansi << CsvWriter::Style::Standard << misfit;
        QTest::newRow("standard, utf-8" + tail)
            << CsvWriter::Choice::Utf8 << CsvWriter::Style::Standard << misfit;
        QTest::newRow("tabs, utf-8" + tail)
            << CsvWriter::Choice::Utf8 << CsvWriter::Style::Tabs << misfit;
        QTest::newRow("tabs, ansi" + tail)
            << CsvWriter::Choice::Ansi << CsvWriter::Style::Tabs << misfit;
    }
}

void tst_CsvWriterThreads::stylesAndEncodings() {
    QFETCH(CsvWriter::Choice, choice);
    QFETCH(CsvWriter::Style, style);
    QFETCH(int, misfit);
    const int rows = 20000;
    StoreStream stream(MakeStore(rows, misfit, 0), Shuffled(rows));
    for (const bool pipe : {false, true}) {
        stream.hidden = true;
        const Written alone = Write(stream, 0, choice, style, pipe);
        QVERIFY(!alone.bytes.isEmpty());
        stream.hidden = false;
        const Written threaded = Write(stream, 4, choice, style, pipe);
        QCOMPARE(threaded.encoding, alone.encoding);
        QVERIFY(threaded.bytes == alone.bytes);
    }
}

void tst_CsvWriterThreads::cancelledMidway_data() {
    QTest::addColumn<int>("stopAt");
    QTest::newRow("in the first batch") << 10;
    QTest::newRow("while batches are held") << 3000;
    QTest::newRow("after lines went out") << 35000;
}

// A run cancelled while it steps (the statement's error, with the cancel flag set) leaves the
// file as it was, whatever batches were in work, and the error goes to the caller as before.
void tst_CsvWriterThreads::cancelledMidway() {
    QFETCH(int, stopAt);
    const int rows = 40000;
    StoreStream stream(MakeStore(rows, -1, 0), Shuffled(rows));
    std::atomic<bool> cancel{false};
    stream.cancel = &cancel;
    stream.stopAt = stopAt;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("out.csv");
    QFile before(path);
    QVERIFY(before.open(QIODevice::WriteOnly) && before.write("before\n") == 7);
    before.close();
    for (const int threads : {0, 3}) {
        cancel = false;
        CsvWriter writer;
        writer.setThreads(threads);
        writer.setWriteHooks({{}, &cancel});
        QVERIFY_THROWS_EXCEPTION(kestrix::DbError,
                                 writer.writeFile(path, kestrix::ResultRows(stream)));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray("before\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.csv"});
    }

    // Cancelled from outside while the lines are written: every further write fails.
    stream.stopAt = -1;
    cancel = false;
    CsvWriter writer;
    writer.setThreads(3);
    std::atomic<bool>* flag = &cancel;
    writer.setWriteHooks({[flag, stopAt](qint64 bytes) {
                              if (bytes > qint64(stopAt) * 10) {
                                  *flag = true;
                              }
                          },
                          &cancel});
    QVERIFY(!writer.writeFile(path, kestrix::ResultRows(stream)));
    QVERIFY2(writer.errorString().contains(kestrix::WatchedDevice::cancelledText()),
             qPrintable(writer.errorString()));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("before\n"));
}

// A device that fails midway stops the rows; the threads' batches are dropped.
void tst_CsvWriterThreads::deviceFailsMidway() {
    // About 15 MB of lines.
    const int rows = 150000;
    StoreStream stream(MakeStore(rows, -1, 0), InOrder(rows));
    for (const qint64 capacity : {qint64(0), qint64(2) << 20}) {
        PipeDevice device(capacity);
        CsvWriter writer(CsvWriter::Choice::Utf8);
        writer.setThreads(3);
        QVERIFY(!writer.write(&device, kestrix::ResultRows(stream)));
        QCOMPARE(writer.errorString(), QStringLiteral("No room left on the test pipe"));
        QVERIFY(device.written.size() <= capacity);
        // Stopped at the failure, not stepped to the end.
        QCOMPARE(stream.walks, 1);
        QVERIFY2(stream.handed < rows, qPrintable(QString::number(stream.handed)));
        stream.walks = 0;
    }
}

QTEST_GUILESS_MAIN(tst_CsvWriterThreads)
#include "tst_CsvWriterThreads.moc"
