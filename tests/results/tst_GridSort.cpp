// The grid's sort on a result that refers to the column store (typed values) and on the same
// result taken as text: the same order on every column, both ways.

#include <QFile>
#include <QTest>
#include <numeric>
#include <vector>

#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "results/GridSort.h"

using namespace kestrix;

class tst_GridSort : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { SnapshotCache::instance().clear(); }
    void storedSortsAsText_data();
    void storedSortsAsText();
};

void tst_GridSort::storedSortsAsText_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("descending");
    for (const char* fixture : {"types.mdb", "edge.mdb"}) {
        QTest::addRow("%s ascending", fixture) << QString::fromLatin1(fixture) << false;
        QTest::addRow("%s descending", fixture) << QString::fromLatin1(fixture) << true;
    }
}

// A comment in the select list keeps the statement from referring to the store.
void tst_GridSort::storedSortsAsText() {
    QFETCH(QString, fixture);
    QFETCH(bool, descending);
    const QString path = QStringLiteral(KESTRIX_SHARED_DIR "/fixtures/") + fixture;
    if (!QFile::exists(path)) {
        QSKIP("the shared fixtures are not there");
    }
    Recordset stored;
    stored.Open(QStringLiteral("SELECT * FROM Results"), connectionStringFor(path));
    Recordset text;
    text.Open(QStringLiteral("SELECT * /* as text */ FROM Results"), connectionStringFor(path));
    QVERIFY(stored.Rows().refersToStore());
    QVERIFY(!text.Rows().refersToStore());
    QVERIFY(stored.RecordCount() > 2);
    for (int c = 0; c < stored.fieldCount(); ++c) {
        std::vector<qsizetype> byValue(std::size_t(stored.RecordCount()));
        std::iota(byValue.begin(), byValue.end(), 0);
        std::vector<qsizetype> byText = byValue;
        sortRows(stored.Rows(), c, stored.fieldType(c), descending, byValue);
        sortRows(text.Rows(), c, stored.fieldType(c), descending, byText);
        QVERIFY2(byValue == byText, qPrintable(stored.fieldName(c)));
    }
}

QTEST_GUILESS_MAIN(tst_GridSort)
#include "tst_GridSort.moc"
