#include <QTemporaryDir>
#include <QtTest>

#include "pack/FieldError.h"
#include "pack/PageFile.h"
#include "pack/RowWriter.h"

using kestrix::JetType;
using kestrix::pack::Cell;
using kestrix::pack::FieldError;
using kestrix::pack::PageFile;
using kestrix::pack::RowWriter;
using kestrix::pack::TableLayout;

// The row writer's limit on long values, lowered so that a small value reaches it: a Memo
// value's stored length must stay below the long-value flag bits.
class TestRowWriter : public QObject {
    Q_OBJECT

private slots:
    void longValueLimit_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("error");  // empty: the row is written
        // Up to 1024 Latin-1 characters are stored compressed: FF FE and a byte each.
        QTest::newRow("at the limit") << QString(98, 'x') << QString();
        QTest::newRow("one byte over")
            << QString(99, 'x') << "the value takes 101 bytes, more than the 100 a long value";
        QTest::newRow("Greek, two bytes a character")
            << QString(51, QChar(0x3B1)) << "the value takes 102 bytes";
    }
    void longValueLimit() {
        QFETCH(QString, memo);
        QFETCH(QString, error);
        QTemporaryDir dir;
        PageFile file(dir.filePath("t.mdb").toStdString());
        RowWriter rows(file, 100);
        TableLayout t = TableLayout::make("t", {{"id", JetType::LongInteger}, {"m", JetType::Memo}},
                                          false, file.allocate(1));
        const std::string text = memo.toStdString();
        const std::vector<Cell> cells = {int64_t(1), std::string_view(text)};
        try {
            rows.write(t, cells);
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(t.rows, 1u);
        } catch (const FieldError& e) {
            QVERIFY2(!error.isEmpty(), e.what());
            QCOMPARE(e.column(), 1);
            QVERIFY2(QString::fromStdString(e.what()).startsWith(error), e.what());
            QCOMPARE(t.rows, 0u);
        }
    }
};

QTEST_APPLESS_MAIN(TestRowWriter)
#include "tst_rowwriter.moc"
