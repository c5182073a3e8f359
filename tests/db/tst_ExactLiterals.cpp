// Which literals of a statement are compared with exact decimal text, and how they are written.

#include <QTest>

#include "db/ExactLiterals.h"

using namespace kestrix;

// Each row of quote_data() holds a statement and the text that must come out of it, and quote()
// runs once per row. Rows whose two texts are equal pin down that a literal is left alone.
class tst_ExactLiterals : public QObject {
    Q_OBJECT

private slots:
    void quote_data();
    void quote();
};

void tst_ExactLiterals::quote_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare name") << "select * from T where Cost >= 1.5 And X = 1"
                               << "select * from T where Cost >= '1.5' And X = 1";
    // The blank between sign and digits goes, so - 0.0001 becomes the single text '-0.0001'. The 1
    // after order by is compared with nothing and stays a number.
    QTest::newRow("qualified, bracketed, signed")
        << "where [Results].[Cost] < - 0.0001 order by 1"
        << "where [Results].[Cost] < '-0.0001' order by 1";
    QTest::newRow("number first") << "where (2 <> Results.Cost)"
                                  << "where ('2' <> Results.Cost)";
    // ABS would turn the text into a number, so the magnitude is had by trimming the leading
    // minus: '-7.5' gives '7.5', still exact decimal text, and the explicit collation says how it
    // compares.
    QTest::newRow("magnitude") << "where ABS(Cost) > 5 and abs([Results].Cost) <= 7"
                               << "where (ltrim(Cost, '-') COLLATE JETDECIMAL) > '5' and "
                                  "(ltrim([Results].Cost, '-') COLLATE JETDECIMAL) <= '7'";
    QTest::newRow("magnitude, number first") << "where 5 < ABS(Cost)"
                                             << "where '5' < (ltrim(Cost, '-') COLLATE JETDECIMAL)";
    // Left as they stand: other columns, expressions, exponents, another table's column.
    QTest::newRow("not exact") << "where Score >= 1.5"
                               << "where Score >= 1.5";
    QTest::newRow("expression after") << "where Cost >= 1.5 * 2"
                                      << "where Cost >= 1.5 * 2";
    QTest::newRow("expression before") << "where 2 * Cost >= 1"
                                       << "where 2 * Cost >= 1";
    // 1e5 has no plain decimal spelling in the statement, so it stays a number.
    QTest::newRow("exponent") << "where Cost >= 1e5"
                              << "where Cost >= 1e5";
    QTest::newRow("other table") << "where Other.Cost >= 1"
                                 << "where Other.Cost >= 1";
    QTest::newRow("text literal") << "where Cost = '1.50'"
                                  << "where Cost = '1.50'";
    // A chain compares a truth value with its second number.
    QTest::newRow("chained") << "where 1 < Cost < 2"
                             << "where 1 < Cost < 2";
}

void tst_ExactLiterals::quote() {
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    // Cost is exact in Results (and unqualified); Other has none.
    const auto isExact = [](QStringView table, QStringView column) {
        // An empty table stands for an unqualified column. Score fails on the column name, while
        // Other.Cost passes that test and fails on the table.
        return column.compare(u"Cost", Qt::CaseInsensitive) == 0 &&
               (table.isEmpty() || table.compare(u"Results", Qt::CaseInsensitive) == 0);
    };
    QCOMPARE(ExactLiterals::quote(statement, isExact), expected);
}

QTEST_GUILESS_MAIN(tst_ExactLiterals)
#include "tst_ExactLiterals.moc"
