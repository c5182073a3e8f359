// The adapter's rewrite of "or" chains of one column's equalities into IN lists: where it
// applies, and where what stands around a chain binds more tightly than "or" and it must not.

#include <QTest>

#include "db/StatementAdapter.h"

using namespace kestrix;

// Each row passes one statement through adaptStatement and compares the whole text. Neighbouring
// terms fold when they compare the same column, spelled the same way, with text literals, and when
// no tighter operator claims either term. The rows where nothing changes matter as much as the
// others, because a wrong fold would still run but select other rows.
class tst_StatementChains : public QObject {
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
};

void tst_StatementChains::rewrite_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("sequence statement, two values")
        << "select Results.* from  Results  where (Results.[Gene Symbol] = 'TP53'  or "
           "Results.[Gene Symbol] = 'O''Brien' )"
        << "select Results.* from  Results  where (Results.[Gene Symbol] IN ('TP53','O''Brien') )";
    QTest::newRow("one value stays") << "select Results.* from  Results  where Results.[X] = 'V' "
                                     << "select Results.* from  Results  where Results.[X] = 'V' ";
    // The literals are converted before the chain is folded, so the list holds 'it''s' with its
    // apostrophe already doubled.
    QTest::newRow("double-quoted literals first become single-quoted")
        << "where x = \"a\" or x = \"it's\""
        << "where x IN ('a','it''s')";
    // The doubled apostrophes keep x' or a = 'y together as one literal, so the chain has two
    // terms, not three.
    QTest::newRow("literal holding the chain's words") << "where (a = 'x'' or a = ''y' or a = 'b')"
                                                       << "where (a IN ('x'' or a = ''y','b'))";
    // A chain may begin after a term on another column, which stays in front of the list.
    QTest::newRow("after another alternative") << "where c = 'p' or a = 'x' or a = 'y'"
                                               << "where c = 'p' or a IN ('x','y')";
    QTest::newRow("before an order clause") << "where a = 'x' OR a = 'y' order by a"
                                            << "where a IN ('x','y') order by a";
    QTest::newRow("two chains") << "where (a = '1' or a = '2') and (b = '3' or b = '4')"
                                << "where (a IN ('1','2')) and (b IN ('3','4'))";
    QTest::newRow("different columns stay")
        << "where ([Class-Indicator].Up = 1  or [Class-Indicator].Down = 1 )"
        << "where ([Class-Indicator].Up = 1  or [Class-Indicator].Down = 1 )";
    QTest::newRow("spelled differently stays") << "where (a = 'x' or T.a = 'y')"
                                               << "where (a = 'x' or T.a = 'y')";
    QTest::newRow("numbers stay") << "where (a = 1 or a = 2)"
                                  << "where (a = 1 or a = 2)";
    // Here b = 1 and a = 'x' is one operand of the "or". Folding all three would demand b = 1 for
    // 'y' and 'z' too, so only the last two terms fold.
    QTest::newRow("and binds the first term") << "where b = 1 and a = 'x' or a = 'y' or a = 'z'"
                                              << "where b = 1 and a = 'x' or a IN ('y','z')";
    QTest::newRow("and binds the last term") << "where a = 'x' or a = 'y' or a = 'z' and b = 1"
                                             << "where a IN ('x','y') or a = 'z' and b = 1";
    // For a = 'y' the statement is true, but not a IN ('x','y') would be false.
    QTest::newRow("not binds the first term") << "where not a = 'x' or a = 'y'"
                                              << "where not a = 'x' or a = 'y'";
    QTest::newRow("collate binds the last literal") << "where (a = 'x' or a = 'y' collate nocase)"
                                                    << "where (a = 'x' or a = 'y' collate nocase)";
    // The second term compares with 'yz', so taking 'y' into a list would change the value sought.
    QTest::newRow("concatenation binds the last literal") << "where (a = 'x' or a = 'y' || 'z')"
                                                          << "where (a = 'x' or a = 'y' || 'z')";
    QTest::newRow("a qualified table stays") << "where (main.T.a = 'x' or main.T.a = 'y')"
                                             << "where (main.T.a = 'x' or main.T.a = 'y')";
    // The second literal never closes, so it is no complete term and the first one is left without
    // a partner.
    QTest::newRow("unclosed literal left for the engine") << "where (a = 'x' or a = 'y)"
                                                          << "where (a = 'x' or a = 'y)";
    // Comments between folded terms disappear with the "or". The line comment ends at the line
    // break, so the second term is still read as code.
    QTest::newRow("comment between terms") << "where (a = 'x' /* c */ or -- d\n a = 'y')"
                                           << "where (a IN ('x','y'))";
}

void tst_StatementChains::rewrite() {
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QCOMPARE(adaptStatement(jet), sqlite);
}

QTEST_APPLESS_MAIN(tst_StatementChains)
#include "tst_StatementChains.moc"
