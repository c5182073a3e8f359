// A table read in batches of pages on several threads gives the rows, in their order, and the
// failure, that one thread reading all its pages as one batch gives, whatever the number of
// threads and the batch size: tables of more pages than threads and of fewer, rows moved to a
// page of another batch, long values on pages of no batch, a damaged page in any batch. Read
// through the reader process, a damaged page gives the same message.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <string>

#include "PackedFixture.h"
#include "SharedFiles.h"
#include "ToolRun.h"
#include "db/DbError.h"
#include "db/IsolatedJetFile.h"
#include "db/JetFile.h"

using kestrix::JetCell;
using kestrix::JetFile;

namespace {

// What reading a table gave: each row as comparable text, then the failure's message.
struct Reading {
    QByteArrayList rows;
    QString error;
};

Reading Read(kestrix::JetRowSource& file, std::size_t table) {
    Reading reading;
    try {
        file.readRows(table, [&reading](const std::vector<JetCell>& cells) {
            QByteArray row;
            for (const JetCell& cell : cells) {
                row += char('0' + int(cell.kind));
                switch (cell.kind) {
                    case JetCell::Kind::Null:
                        break;
                    case JetCell::Kind::Integer:
                        row += QByteArray::number(qlonglong(cell.integer));
                        break;
                    case JetCell::Kind::Real: {
                        quint64 bits = 0;
                        std::memcpy(&bits, &cell.real, sizeof bits);
                        row += QByteArray::number(bits, 16);
                        break;
                    }
                    case JetCell::Kind::Text:
                    case JetCell::Kind::Blob:
                        row += QByteArray::number(qsizetype(cell.bytes.size())) + ':' +
                               QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
                        break;
                }
                row += '|';
            }
            reading.rows.append(row);
        });
    } catch (const kestrix::DbError& e) {
        reading.error = e.message();
    }
    return reading;
}

struct Layout {
    unsigned threads;
    std::size_t pagesPerBatch;
};

// One page a batch on two threads, uneven batches, more threads than batches, and so on.
constexpr Layout kLayouts[] = {{1, 1}, {2, 1}, {3, 2}, {4, 5}, {16, 1}, {16, 3}, {5, 1000}};

// All of a table's pages as one batch on one thread.
constexpr Layout kOneRun = {1, std::size_t(1) << 30};

// The Results table of `rows` rows with a long text in every fifth (a Memo kept on pages of
// its own), packed into `dir`; empty text when kestrix-pack fails.
QString PackWithLongValues(const QTemporaryDir& dir, int rows) {
    const QString csv = dir.filePath(QStringLiteral("Results.csv"));
    QFile file(csv);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("\"ID\",\"Name\",\"Notes\",\"Score\"\r\n");
    for (int id = 1; id <= rows; ++id) {
        const std::string notes =
            id % 5 == 0 ? std::string(std::size_t(300 + id % 700), char('a' + id % 26)) : "n";
        file.write(QByteArray::number(id) + ",\"name " + QByteArray::number(id * 7) + "\",\"" +
                   QByteArray::fromStdString(notes) + "\"," + QByteArray::number(id * 0.25) +
                   "\r\n");
    }
    file.close();
    const QString db = dir.filePath(QStringLiteral("long.mdb"));
    const ToolOutcome packed = RunTool(QStringLiteral("kestrix-pack"), {db, csv});
    return packed.exitCode == 0 ? db : QString();
}

// The data pages that hold rows of the packed Results table (a Name "name N", as one byte or
// two a character), in the file's order (Jet 4 pages).
QList<qsizetype> ResultsPages(const QByteArray& bytes) {
    constexpr qsizetype kPage = 4096;
    const QByteArray narrow("name ");
    const QByteArray wide("n\0a\0m\0e\0 \0", 10);
    QList<qsizetype> pages;
    for (qsizetype p = 1; (p + 1) * kPage <= bytes.size(); ++p) {
        const QByteArray page = bytes.mid(p * kPage, kPage);
        if (page[0] == char(0x01) && (page.contains(narrow) || page.contains(wide))) {
            pages.append(p);
        }
    }
    return pages;
}

}  // namespace

class tst_ParallelReading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRows_data();
    void sameRows();
    void damagedPage_data();
    void damagedPage();

private:
    QTemporaryDir dir_;
    QString longValues_;
};

void tst_ParallelReading::initTestCase() {
    QVERIFY(dir_.isValid());
    longValues_ = PackWithLongValues(dir_, 3000);
    QVERIFY(!longValues_.isEmpty());
}

void tst_ParallelReading::sameRows_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("packed, long values") << longValues_;
    QTest::newRow("packed small") << PackedFixture(QStringLiteral("small"));
    // Access-made files; nwind and the overflow tests keep rows that moved to other pages.
    for (const char* name :
         {"fixtures/big.mdb", "fixtures/demo.mdb", "fixtures/types.mdb", "interop/nwind.mdb",
          "interop/overflowTestV2000.mdb", "interop-ace/overflowTestV2007.accdb",
          "interop-ace/calcFieldTestV2010.accdb"}) {
        QTest::newRow(name) << SharedFiles::existing(QLatin1String(name));
    }
}

void tst_ParallelReading::sameRows() {
    QFETCH(QString, path);
    if (path.isEmpty()) {
        QSKIP(
            "fixture not found (packed fixtures in build/tests/data, shared ones "
            "in " KESTRIX_SHARED_DIR ")");
    }
    JetFile reference(path.toStdString());
    reference.setDecoding(kOneRun.threads, kOneRun.pagesPerBatch);
    std::vector<Reading> expected;
    qsizetype rows = 0;
    for (std::size_t t = 0; t < reference.tables().size(); ++t) {
        expected.push_back(Read(reference, t));
        rows += expected.back().rows.size();
    }
    QVERIFY(rows > 0);
    for (const Layout& layout : kLayouts) {
        JetFile file(path.toStdString());
        file.setDecoding(layout.threads, layout.pagesPerBatch);
        for (std::size_t t = 0; t < file.tables().size(); ++t) {
            const Reading got = Read(file, t);
            const QByteArray where = QByteArray::fromStdString(file.tables()[t].name) + " on " +
                                     QByteArray::number(layout.threads) + " threads, " +
                                     QByteArray::number(qulonglong(layout.pagesPerBatch)) +
                                     " pages a batch";
            QVERIFY2(got.rows == expected[t].rows, where.constData());
            QVERIFY2(got.error == expected[t].error, where.constData());
        }
    }
}

void tst_ParallelReading::damagedPage_data() {
    QTest::addColumn<double>("at");  // where the damaged page lies among the table's
    QTest::newRow("first page") << 0.0;
    QTest::newRow("a middle page") << 0.5;
    QTest::newRow("last page") << 1.0;
}

// A data page whose row count runs past its end: the rows before it come, then the message.
void tst_ParallelReading::damagedPage() {
    QFETCH(double, at);
    QFile original(longValues_);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    const QList<qsizetype> pages = ResultsPages(bytes);
    QVERIFY(pages.size() > 16);
    const qsizetype page = pages[qsizetype(at * double(pages.size() - 1))];
    // Jet 4 keeps a data page's row count at byte 12.
    bytes[page * 4096 + 12] = char(0x00);
    bytes[page * 4096 + 13] = char(0x08);
    const QString damaged = dir_.filePath(QStringLiteral("damaged-%1.mdb").arg(page));
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();

    JetFile reference(damaged.toStdString());
    reference.setDecoding(kOneRun.threads, kOneRun.pagesPerBatch);
    std::size_t table = 0;
    while (reference.tables()[table].name != "Results") {
        ++table;
    }
    const Reading expected = Read(reference, table);
    QCOMPARE(expected.error,
             QStringLiteral("The database file \"%1\" is damaged: table \"Results\" cannot be read "
                            "(a data page lists more rows than it can hold).")
                 .arg(damaged));
    QCOMPARE(expected.rows.isEmpty(), at == 0.0);
    QVERIFY(expected.rows.size() < 3000);
    for (const Layout& layout : kLayouts) {
        JetFile file(damaged.toStdString());
        file.setDecoding(layout.threads, layout.pagesPerBatch);
        const Reading got = Read(file, table);
        QCOMPARE(got.error, expected.error);
        QCOMPARE(got.rows, expected.rows);
    }
    kestrix::IsolatedJetFile isolated(damaged);
    const Reading got = Read(isolated, table);
    QCOMPARE(got.error, expected.error);
    QCOMPARE(got.rows, expected.rows);
}

QTEST_GUILESS_MAIN(tst_ParallelReading)
#include "tst_ParallelReading.moc"
