/*
 * Tests PageFile, which hands out page numbers and writes pages gathered into blocks, for its
 * numbering, its size limit, its errors and the bytes it leaves on disk. The block size must not
 * show in the result: Written() runs a list of writes through a PageFile and Expected() applies
 * the same list to memory, and PackedTable() does a whole JetWriter run that is compared between
 * two block sizes. The files are read back after close().
 */
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include "pack/CsvReader.h"
#include "pack/JetWriter.h"
#include "pack/PackError.h"
#include "pack/PageFile.h"

using kestrix::JetType;
using kestrix::pack::CsvRecord;
using kestrix::pack::JetWriter;
using kestrix::pack::PackError;
using kestrix::pack::PageFile;

namespace {

// One write call: count consecutive pages, the first of them numbered page.
struct PageWrite {
    uint32_t page;
    uint32_t count;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so callers have to
// compare with something known not to be empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `writes` in their order into a file with blocks of `blockPages`, the k-th write's
// pages filled with byte k + 1; returns the file's bytes.
QByteArray Written(const QTemporaryDir& dir, const QList<PageWrite>& writes, uint32_t blockPages) {
    const QString path = dir.filePath(QStringLiteral("w%1.mdb").arg(blockPages));
    PageFile file(path.toStdString(), blockPages);
    uint8_t k = 0;
    for (const PageWrite& w : writes) {
        const std::vector<uint8_t> bytes(size_t(w.count) * PageFile::kPageSize, ++k);
        file.write(w.page, bytes.data(), w.count);
    }
    // Closed before reading back, as the last pages may still be gathered in a block.
    file.close();
    return ReadAll(path);
}

// The same writes applied to memory, one after the other.
QByteArray Expected(const QList<PageWrite>& writes) {
    QByteArray bytes;
    char k = 0;
    for (const PageWrite& w : writes) {
        ++k;
        const qsizetype end = qsizetype(w.page + w.count) * PageFile::kPageSize;
        // A write past the end fills the pages skipped with zeros, and a later write may cover
        // them. Writing page 1 and then page 3 leaves page 2 zero until its own turn.
        if (bytes.size() < end) {
            bytes.resize(end, '\0');
        }
        std::fill(bytes.begin() + qsizetype(w.page) * PageFile::kPageSize, bytes.begin() + end, k);
    }
    return bytes;
}

// A table whose pages fill several blocks, with Memo values long enough for pages of their
// own between the data pages, packed at a fixed creation time.
QByteArray PackedTable(const QString& path, uint32_t blockPages) {
    PageFile file(path.toStdString(), blockPages);
    // Both packings need the same creation time, or the files could differ for a reason that has
    // nothing to do with blocks.
    JetWriter writer(file, 45000.25);
    writer.beginTable("t", {{"id", JetType::LongInteger},
                            {"name", JetType::Text},
                            {"note", JetType::Memo},
                            {"value", JetType::Double}});
    CsvRecord record;
    record.fields.resize(4);
    record.quoted.assign(4, 0);
    record.count = 4;
    // Every 50th row has a long note, from 3,000 to 4,950 characters: id 50 gets 3,050 times y.
    // The multiplication scatters the names without repeating one, so id 1 is name 7919 and id 13
    // is name 2944.
    for (int id = 1; id <= 30000; ++id) {
        record.fields[0] = std::to_string(id);
        record.fields[1] = "name " + std::to_string(id * 7919 % 100003);
        record.fields[2] = id % 50 == 0 ? std::string(size_t(3000 + id % 2000), char('a' + id % 26))
                                        : "short note " + std::to_string(id);
        record.fields[3] = std::to_string(id) + ".25";
        writer.addRow(record);
    }
    writer.endTable();
    writer.finish();
    file.close();
    return ReadAll(path);
}

}  // namespace

// The macro has to stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(PageWrite)

class TestPageFile : public QObject {
    Q_OBJECT

private slots:
    void pagesAreNumberedInOrder() {
        QTemporaryDir dir;
        PageFile file(dir.filePath("p.mdb").toStdString());
        // allocate() returns the first page of the run: three pages from 1 take 1 to 3, so the
        // next is 4.
        QCOMPARE(file.allocate(), 0u);
        QCOMPARE(file.allocate(3), 1u);
        QCOMPARE(file.allocate(), 4u);
        QCOMPARE(file.pageCount(), 5u);
    }

    void refusesToPassTwoGigabytes() {
        // Access opens no file over 2 GB: 524,288 pages of 4 KiB.
        QTemporaryDir dir;
        PageFile file(dir.filePath("p.mdb").toStdString());
        // Takes pages 0 to 524286, leaving room for exactly one more. 524,288 pages of 4,096 bytes
        // are 2,147,483,648 bytes, so the page after that must be refused.
        QCOMPARE(file.allocate(524287), 0u);
        QCOMPARE(file.allocate(1), 524287u);
        try {
            file.allocate(1);
            QFAIL("no error raised");
        } catch (const PackError& e) {
            QCOMPARE(e.exitStatus(), 2);
            QVERIFY(QString::fromStdString(e.what()).contains("2 GB"));
        }
        // The refused call must leave the count as it was.
        QCOMPARE(file.pageCount(), 524288u);
    }

    // Gathered into blocks or written page by page, the file is what the writes in their order
    // give.
    void blocksHoldWhatTheWritesGive_data() {
        QTest::addColumn<QList<PageWrite>>("writes");
        QTest::newRow("consecutive pages past a block") << QList<PageWrite>{
            {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}};
        QTest::newRow("a page of the block written again")
            << QList<PageWrite>{{0, 1}, {1, 1}, {2, 1}, {1, 1}, {3, 1}};
        // The last write to a page wins: pages 0 to 5 end up filled with 1, 6, 8, 8, 5 and 7.
        QTest::newRow("a page of a block already written, written again")
            << QList<PageWrite>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 1}, {5, 1}, {2, 2}};
        QTest::newRow("pages written backwards")
            << QList<PageWrite>{{6, 1}, {5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}};
        QTest::newRow("a page left unwritten between two")
            << QList<PageWrite>{{0, 1}, {1, 1}, {3, 1}, {4, 1}, {2, 1}};
        // With blocks of 4 pages, the runs of 6 and 9 are larger than a block. The last one covers
        // pages 2 to 10 again and must leave 0, 1, 11 and 12 alone.
        QTest::newRow("runs larger than a block")
            << QList<PageWrite>{{0, 1}, {1, 6}, {7, 4}, {11, 2}, {2, 9}};
        QTest::newRow("a run over the block, larger than a block")
            << QList<PageWrite>{{0, 2}, {1, 1}, {0, 5}, {3, 1}};
        QTest::newRow("a run from inside the block past its end")
            << QList<PageWrite>{{0, 2}, {1, 2}, {2, 2}, {3, 3}};
    }
    void blocksHoldWhatTheWritesGive() {
        QFETCH(QList<PageWrite>, writes);
        QTemporaryDir dir;
        const QByteArray expected = Expected(writes);
        // Blocks of one page write page by page; blocks of 4 are small enough for these short
        // lists to cross their borders.
        QCOMPARE(Written(dir, writes, 1), expected);
        QCOMPARE(Written(dir, writes, 4), expected);
        QCOMPARE(Written(dir, writes, PageFile::kBlockPages), expected);
    }

    // A table of many blocks packed with its pages gathered is byte for byte the file that
    // writing every page by itself gives.
    void packedTableMatchesPageByPageWrites() {
        QTemporaryDir dir;
        const QByteArray gathered =
            PackedTable(dir.filePath("gathered.mdb"), PageFile::kBlockPages);
        const QByteArray pageByPage = PackedTable(dir.filePath("pages.mdb"), 1);
        // A table that fitted into one block would prove little, and two files that could not be
        // read would compare equal; the minimum size rules out both.
        QVERIFY(gathered.size() > 3 * qsizetype(PageFile::kBlockPages * PageFile::kPageSize));
        QCOMPARE(gathered.size(), pageByPage.size());
        QVERIFY(gathered == pageByPage);
    }

    void unwritableFolderIsAnIoError() {
        try {
            // The constructor itself has to throw, before any page is written. Status 3 sets this
            // error apart from the size limit's 2.
            PageFile file("/nonexistent-folder/p.mdb");
            QFAIL("no error raised");
        } catch (const PackError& e) {
            QCOMPARE(e.exitStatus(), 3);
            QVERIFY(QString::fromStdString(e.what()).startsWith(
                "/nonexistent-folder/p.mdb: cannot create"));
        }
    }
};

QTEST_APPLESS_MAIN(TestPageFile)
#include "tst_pagefile.moc"
