// Sequence searches with thousands of checked values find exactly the rows a plain reading of
// the table finds for the same list, on a 150,000-row database packed here.

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"
#include "db/Recordset.h"
#include "project/Project.h"
#include "project/SearchRun.h"
#include "query/SearchState.h"

using namespace kestrix;

namespace {

constexpr int kRows = 150000;
const char* const kSymbols[] = {"TP53",       "tp53", "O'Brien", "Müller", "MÜLLER", "BRCA1",
                                "say \"hi\"", "A,B",  "ÉCLAIR",  "éclair", "x y"};

// The text of row `id` (1-based) in each identifier column.
QString probeOf(int id) {
    QString probe = QString::number(200000 + id) + (id % 7 == 0 ? "_AT" : "_at");
    return id % 3 == 0 ? QStringLiteral("AFFX-") + probe : probe;
}

QString symbolOf(int id) {
    return QString::fromUtf8(kSymbols[id % (sizeof kSymbols / sizeof *kSymbols)]);
}

QString csvField(const QString& text) {
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Upper case made lower and lower upper, so that a match must ignore case.
QString swappedCase(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        c = c.isUpper() ? c.toLower() : c.toUpper();
    }
    return out;
}

}  // namespace

class tst_SequenceRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void checkedValuesFindTheirRows_data();
    void checkedValuesFindTheirRows();

private:
    QTemporaryDir dir_;
    QString connect_;
    SearchResult all_;  // every row, read without a condition
};

void tst_SequenceRows::initTestCase() {
    QVERIFY(dir_.isValid());
    const QString csv = dir_.filePath(QStringLiteral("Results.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("\"ID\",\"Probe\",\"Symbol\"\r\n");
    for (int id = 1; id <= kRows; ++id) {
        text += QString::number(id) + u',' + csvField(probeOf(id)) + u',' + csvField(symbolOf(id)) +
                QStringLiteral("\r\n");
    }
    QVERIFY(file.write(text.toUtf8()) > 0);
    file.close();
    const QString db = dir_.filePath(QStringLiteral("rows.mdb"));
    const ToolOutcome packed = RunTool(QStringLiteral("kestrix-pack"), {db, csv});
    QVERIFY2(packed.exitCode == 0, packed.err.constData());
    connect_ = connectionStringFor(db);
    all_ = runStatement(QStringLiteral("select Results.* from  Results "), connect_);
    QCOMPARE(all_.count(), qsizetype(kRows));
}

void tst_SequenceRows::checkedValuesFindTheirRows_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("checked");  // how many of the column's values are checked
    QTest::addColumn<bool>("swapCase");
    QTest::newRow("5,000 text values") << "Probe" << 5000 << false;
    QTest::newRow("5,000 text values, case swapped") << "Probe" << 5000 << true;
    QTest::newRow("150,000 text values, case swapped") << "Probe" << kRows << true;
    QTest::newRow("5,000 whole numbers") << "ID" << 5000 << false;
    QTest::newRow("values of many rows each") << "Symbol" << 6 << true;
}

void tst_SequenceRows::checkedValuesFindTheirRows() {
    QFETCH(QString, column);
    QFETCH(int, checked);
    QFETCH(bool, swapCase);
    const QStringList values = Project(connect_).matchValues(column);
    QVERIFY(values.size() >= checked);

    // Every so many values of the list, spread over it, as a user's checks would be.
    SequenceSearch search;
    search.column = column;
    search.matchValues = values;
    search.matchChecked.assign(size_t(values.size()), false);
    QSet<QString> wanted;
    for (int k = 0; k < checked; ++k) {
        const qsizetype i = qsizetype(k) * values.size() / checked;
        search.matchChecked[size_t(i)] = true;
        if (swapCase && k % 2 == 0) {
            search.matchValues[i] = swappedCase(values.at(i));
        }
        wanted.insert(values.at(i).toCaseFolded());
    }
    const QueryResult query = BuildSequenceQuery(QStringLiteral("Results.*"), search);
    QVERIFY(query.ok);
    // The statement keeps its shape: one term a value, joined by " or ".
    QCOMPARE(query.statement.count(QStringLiteral(" or Results.[")), qsizetype(checked - 1));

    SearchResult found;
    try {
        found = runStatement(query.statement, connect_);
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    const int at = int(all_.columnNames.indexOf(column));
    QVERIFY(at >= 0);
    QStringList expectedIds;
    for (qsizetype row = 0; row < all_.count(); ++row) {
        if (wanted.contains(all_.rows.cellText(row, at).toCaseFolded())) {
            expectedIds << all_.rows.cellText(row, 0);
        }
    }
    QStringList foundIds;
    for (qsizetype row = 0; row < found.count(); ++row) {
        foundIds << found.rows.cellText(row, 0);
    }
    QVERIFY(!expectedIds.isEmpty());
    QCOMPARE(foundIds.size(), expectedIds.size());
    QCOMPARE(foundIds, expectedIds);
}

QTEST_GUILESS_MAIN(tst_SequenceRows)
#include "tst_SequenceRows.moc"
