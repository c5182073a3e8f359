// An export's write as the hooks watch it: the bytes it reports are the bytes written, and a
// cancel at any point leaves the file it was to replace as it was.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>

#include "db/TextTable.h"
#include "export/CsvWriter.h"
#include "export/ResultRows.h"
#include "export/WatchedDevice.h"
#include "export/XlsxWriter.h"

using kestrix::CsvWriter;
using kestrix::ExportWriter;
using kestrix::ResultRows;
using kestrix::TextTable;
using kestrix::WriteHooks;
using kestrix::XlsxWriter;

namespace {

const QStringList kHeader = {"ID", "Text"};

// `rows` rows of an ID and 40 hexadecimal digits that compress little: 40,000 of them take
// several writes, in a CSV file and in a workbook alike.
TextTable Rows(int rows) {
    TextTable table(2);
    for (int r = 0; r < rows; ++r) {
        const QByteArray id = QByteArray::number(r + 1);
        table.appendRow(
            {QString::fromLatin1(id),
             QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex())});
    }
    return table;
}

// The ending of the name picks the format: "out.xlsx" gets an XlsxWriter and any other name, such
// as "out.csv", a CsvWriter, so a data row needs no column for it.
std::unique_ptr<ExportWriter> WriterFor(const QString& name) {
    if (name.endsWith(QLatin1String(".xlsx"))) {
        return std::make_unique<XlsxWriter>();
    }
    return std::make_unique<CsvWriter>();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a marker, not an empty array, so a missing file is not
    // taken for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

class tst_WatchedDevice : public QObject {
    Q_OBJECT

private slots:
    void progressCountsEveryByte_data();
    void progressCountsEveryByte();
    void cancelLeavesFileAsItWas_data();
    void cancelLeavesFileAsItWas();
};

void tst_WatchedDevice::progressCountsEveryByte_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    QTest::newRow("CSV, one write") << "out.csv" << 3;
    QTest::newRow("CSV, several writes") << "out.csv" << 40000;
    QTest::newRow("workbook") << "out.xlsx" << 40000;
}

void tst_WatchedDevice::progressCountsEveryByte() {
    QFETCH(QString, name);
    QFETCH(int, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    const TextTable table = Rows(rows);
    std::vector<qint64> reports;
    WriteHooks hooks;
    // The reports are kept in the order they arrive. The vector is captured by reference and
    // declared before the writer, so it outlives the writer that was given the hooks.
    hooks.progress = [&](qint64 bytes) { reports.push_back(bytes); };
    const std::unique_ptr<ExportWriter> writer = WriterFor(name);
    writer->setWriteHooks(hooks);

    QVERIFY2(writer->writeFile(path, ResultRows(kHeader, table)),
             qPrintable(writer->errorString()));

    QVERIFY(!reports.empty());
    // The hook is given a running total, not the size of each write, so a later value may not be
    // lower than an earlier one; equal neighbours pass.
    QVERIFY(std::is_sorted(reports.begin(), reports.end()));
    QCOMPARE(reports.back(), QFileInfo(path).size());
    // The three-row case may end with a single report, which still has to equal the file's size.
    if (rows > 3) {
        QVERIFY(reports.size() > 1);
    }
}

void tst_WatchedDevice::cancelLeavesFileAsItWas_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rows");
    // At the first write of several, and once the only write is done (before the file is
    // put in place).
    QTest::newRow("CSV, during the writes") << "out.csv" << 40000;
    QTest::newRow("CSV, after the last write") << "out.csv" << 3;
    QTest::newRow("workbook, during the copy") << "out.xlsx" << 40000;
}

void tst_WatchedDevice::cancelLeavesFileAsItWas() {
    QFETCH(QString, name);
    QFETCH(int, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QFile kept(path);
    // The export needs a file to replace, or a cancel would have nothing to spoil. Closing it puts
    // the four bytes on disk before the writer starts.
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
    kept.close();
    const TextTable table = Rows(rows);
    std::atomic<bool> cancel{false};
    int writes = 0;
    WriteHooks hooks;
    hooks.cancel = &cancel;
    // Cancelling from inside the progress call fixes the moment without timers or threads: the
    // flag goes up during the first report, and the writer has to notice it afterwards.
    hooks.progress = [&](qint64) {
        ++writes;
        cancel = true;
    };
    const std::unique_ptr<ExportWriter> writer = WriterFor(name);
    writer->setWriteHooks(hooks);

    QVERIFY(!writer->writeFile(path, ResultRows(kHeader, table)));

    // A single report shows that the writer stopped there. With 40,000 CSV rows, which take
    // several writes, a writer that ignored the flag would report again.
    QCOMPARE(writes, 1);
    QVERIFY2(writer->errorString().contains("The export was cancelled.") &&
                 writer->errorString().endsWith("No file was changed."),
             qPrintable(writer->errorString()));
    QCOMPARE(ReadAll(path), QByteArray("kept"));
    // Hidden files are listed too, so a temporary file left behind under a dot name would show up
    // as a second entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
}

QTEST_GUILESS_MAIN(tst_WatchedDevice)
#include "tst_WatchedDevice.moc"
