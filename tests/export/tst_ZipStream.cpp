// The zip writer under the workbook export, read back by a strict reader of our own and by
// unzip and Python's zipfile: entries whole and streamed, the ZIP64 records, failing devices.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <random>

#include "PipeDevice.h"
#include "ZipArchive.h"
#include "export/ZipStream.h"

using kestrix::ByteBuffer;
using kestrix::ZipStream;

namespace {

// `size` bytes of text that deflate packs somewhat, with runs of random bytes it cannot pack.
QByteArray Piece(int size, unsigned seed) {
    // The seed fixes the whole sequence, so a failing case gives the same bytes on the next run.
    std::mt19937 rng(seed);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        if (rng() % 4 == 0) {
            for (int i = 0; i < 64 && bytes.size() < size; ++i) {
                bytes += char(rng());
            }
        } else {
            bytes += QByteArray("<c r=\"B") + QByteArray::number(rng() % 100000) + "\"><v>" +
                     QByteArray::number(rng()) + "</v></c>";
        }
    }
    // The last cell appended can run past the size asked for.
    bytes.truncate(size);
    return bytes;
}

ByteBuffer Buffer(const QByteArray& bytes) {
    return ByteBuffer(bytes.begin(), bytes.end());
}

// The order matters to the lowered ZIP64 limit: a 30-byte local header and a 19-byte name already
// take 49 bytes, so the first content has to stay tiny for empty.txt to start before byte 64.
const QList<QPair<QString, QByteArray>> kSmallEntries{
    {"[Content_Types].xml", "<Types/>"},
    {"empty.txt", ""},
    {"docs/part.xml", QByteArray(3000, 'x') + "<tail/>"},
};

}  // namespace

class tst_ZipStream : public QObject {
    Q_OBJECT

private slots:
    void entriesReadBack_data();
    void entriesReadBack();
    void streamedEntryPastItsSizes();
    void deviceFails_data();
    void deviceFails();
};

void tst_ZipStream::entriesReadBack_data() {
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<bool>("large");
    QTest::addColumn<int>("threads");
    QTest::addColumn<QList<int>>("pieces");  // sizes of the streamed entry's pushes
    QTest::addColumn<bool>("zip64End");
    // Of the five entries, docs/part.xml (3007 bytes), the streamed one and after.xml, which
    // starts past byte 64, need such a field in the last row, which gives 3.
    QTest::addColumn<int>("zip64Extras");

    const quint64 full = ZipStream::kZip64Limit;
    // Uneven pieces can finish packing out of turn on several threads, while the entry must keep
    // the order of the pushes. The 0 covers a push with nothing in it.
    const QList<int> several{1 << 20, 300000, 0,       1 << 20, 5, 1 << 19,
                             1 << 20, 70000,  1 << 20, 1 << 20, 1, 1 << 20};
    QTest::newRow("whole entries and a streamed one, many pieces on 3 threads")
        << full << false << 3 << several << false << 0;
    QTest::newRow("many pieces on 1 thread") << full << false << 1 << several << false << 0;
    QTest::newRow("an empty streamed entry") << full << false << 2 << QList<int>{} << false << 0;
    QTest::newRow("a streamed entry begun large: 64-bit sizes")
        << full << true << 4 << QList<int>{1 << 20, 1234} << false << 1;
    // Every size and offset past 64 bytes takes its ZIP64 field, as past 4 GiB: all entries
    // but the first two, which are small and start before byte 64.
    QTest::newRow("every ZIP64 record, by a lowered limit")
        << quint64(64) << true << 2 << QList<int>{200000, 100} << true << 3;
}

void tst_ZipStream::entriesReadBack() {
    QFETCH(quint64, limit);
    QFETCH(bool, large);
    QFETCH(int, threads);
    QFETCH(QList<int>, pieces);
    QFETCH(bool, zip64End);
    QFETCH(int, zip64Extras);

    PipeDevice pipe;
    ZipStream zip(&pipe, limit);
    QList<QPair<QString, QByteArray>> expected = kSmallEntries;
    for (const auto& [name, content] : kSmallEntries) {
        QVERIFY(zip.addEntry(name.toStdString(), content.toStdString()));
    }
    QByteArray streamed;
    QVERIFY(zip.beginEntry("xl/worksheets/sheet1.xml", large, threads));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // The index is the seed, so pieces of equal size differ and two that changed places would
        // not go unnoticed.
        const QByteArray piece = Piece(pieces[i], unsigned(i));
        streamed += piece;
        ByteBuffer chunk = Buffer(piece);
        QVERIFY2(zip.push(chunk), qPrintable(zip.errorString()));
        // push() takes the bytes over and leaves the caller's buffer empty, ready to be filled
        // again.
        QVERIFY(chunk.empty());
    }
    QVERIFY2(zip.endEntry(), qPrintable(zip.errorString()));
    expected.append(qMakePair(QStringLiteral("xl/worksheets/sheet1.xml"), streamed));
    // An entry after the streamed one shows that its length was counted rightly, since the
    // directory records where this one starts.
    QVERIFY(zip.addEntry("after.xml", "<after/>"));
    expected.append(qMakePair(QStringLiteral("after.xml"), QByteArray("<after/>")));
    QVERIFY2(zip.finish(), qPrintable(zip.errorString()));

    const ZipContents read = ReadZip(pipe.written);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QCOMPARE(read.entries.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(read.entries[i].first, expected[i].first);
        QVERIFY2(read.entries[i].second == expected[i].second, qPrintable(expected[i].first));
    }
    QCOMPARE(read.zip64End, zip64End);
    // The descriptor's width is settled by beginEntry(), before the sizes are known, so it follows
    // large even where the entry holds little over 1 MiB.
    QCOMPARE(read.zip64Descriptors, large ? 1 : 0);
    QCOMPARE(read.zip64Extras, zip64Extras);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("out.zip")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pipe.written);
    file.close();
    const QString problems = ExternalZipProblems(file.fileName());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// An entry begun with 32-bit sizes that outgrows them fails rather than write wrong sizes.
void tst_ZipStream::streamedEntryPastItsSizes() {
    PipeDevice pipe;
    ZipStream zip(&pipe, 1000);
    QVERIFY(zip.beginEntry("big.xml", false, 2));
    ByteBuffer chunk = Buffer(Piece(5000, 7));
    // 5000 bytes are past the limit of 1000, yet the push succeeds: the sizes are judged in
    // endEntry(), so its result has to be checked.
    QVERIFY(zip.push(chunk));
    QVERIFY(!zip.endEntry());
    QVERIFY2(zip.errorString().contains("big.xml"), qPrintable(zip.errorString()));
}

void tst_ZipStream::deviceFails_data() {
    QTest::addColumn<int>("capacity");
    QTest::newRow("nothing fits") << 0;
    QTest::newRow("in the whole entries") << 100;
    QTest::newRow("in the streamed entry") << (3 << 20);
    QTest::newRow("in the central directory") << -2;  // all but the last 30 bytes
}

// The device's own message comes back, the threads stop, and nothing waits for ever.
void tst_ZipStream::deviceFails() {
    QFETCH(int, capacity);
    constexpr int kPieces = 12;
    qint64 room = capacity;
    // -2 is a marker and no real capacity. The archive is written once in full to learn its size,
    // so the entries, seeds and thread count here must stay the same as in the run below.
    if (capacity == -2) {
        PipeDevice probe;
        ZipStream whole(&probe);
        QVERIFY(whole.addEntry("a.xml", "<a/>") && whole.beginEntry("s.xml", false, 4));
        for (int i = 0; i < kPieces; ++i) {
            ByteBuffer chunk = Buffer(Piece(1 << 20, unsigned(i)));
            QVERIFY(whole.push(chunk));
        }
        QVERIFY(whole.endEntry() && whole.finish());
        // The end record takes 22 bytes, so stopping 30 short cuts into the directory entry before
        // it.
        room = probe.written.size() - 30;
    }
    PipeDevice pipe(room);
    ZipStream zip(&pipe);
    bool ok = zip.addEntry("a.xml", "<a/>") && zip.beginEntry("s.xml", false, 4);
    for (int i = 0; ok && i < kPieces; ++i) {
        ByteBuffer chunk = Buffer(Piece(1 << 20, unsigned(i)));
        ok = zip.push(chunk);
    }
    // A refused write may come to light in a later call than the one whose bytes it hit, so the
    // test asks only that some call fails.
    ok = ok && zip.endEntry() && zip.finish();
    QVERIFY(!ok);
    QCOMPARE(zip.errorString(), QStringLiteral("No room left on the test pipe"));
    QVERIFY(pipe.written.size() <= room);
}

QTEST_GUILESS_MAIN(tst_ZipStream)
#include "tst_ZipStream.moc"
