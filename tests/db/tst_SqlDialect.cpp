// The statement adapter (Jet's text literals to SQLite's), the snapshot's names for the tables
// a statement reads, and the comparison orders of the snapshot (case-insensitive text, exact
// decimals).

#include <QTest>

#include "db/Collations.h"
#include "db/StatementAdapter.h"
#include "db/TableNames.h"

using namespace kestrix;

// Checks three text routines of the database layer without opening a database: the adapter that
// turns Jet literals into SQLite's, the mapper that renames the tables a statement reads, and the
// two comparisons behind the snapshot's sort orders. Each slot ending in _data fills a table of
// inputs and expected results, and QTest runs the slot of the same name once per row, which
// fetches the columns by name. Rows share no state, so they can be added or reordered freely.
class tst_SqlDialect : public QObject {
    Q_OBJECT

private slots:
    void adapt_data();
    void adapt();
    void tableNames_data();
    void tableNames();
    void compareText_data();
    void compareText();
    void compareDecimal_data();
    void compareDecimal();
};

void tst_SqlDialect::adapt_data() {
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("empty text literal")
        << "select distinct [Gene Symbol] from Results where Results.[Gene Symbol] <> \"\""
        << "select distinct [Gene Symbol] from Results where Results.[Gene Symbol] <> ''";
    // Between double quotes, a doubled quote stands for one. Between apostrophes it needs no
    // doubling, so the pair shrinks to a single character.
    QTest::newRow("doubled quote inside") << "x = \"say \"\"hi\"\"\""
                                          << "x = 'say \"hi\"'";
    // The reverse case: an apostrophe must be doubled on the way out, or it would end the SQLite
    // literal after the O.
    QTest::newRow("apostrophe inside") << "x = \"O'Brien\""
                                       << "x = 'O''Brien'";
    QTest::newRow("single-quoted literal untouched") << "Results.[Gene Symbol] = 'say \"hi\"' "
                                                     << "Results.[Gene Symbol] = 'say \"hi\"' ";
    QTest::newRow("doubled apostrophe untouched") << "x = 'It''s \"q\"'"
                                                  << "x = 'It''s \"q\"'";
    // Quotes inside brackets belong to the column's name; changing them would ask for another
    // column.
    QTest::newRow("brackets untouched") << "select [a \"b\"] from [T]"
                                        << "select [a \"b\"] from [T]";
    QTest::newRow("unclosed literal left as it is") << "x = \"abc"
                                                    << "x = \"abc";
    // Jet's dialect knows neither comments nor back-quoted names.
    QTest::newRow("literal after two hyphens") << "x = 1 -- \"a\""
                                               << "x = 1 -- 'a'";
    QTest::newRow("literal between back quotes") << "x = `\"a\"`"
                                                 << "x = `'a'`";
    QTest::newRow("no literal") << "SELECT * FROM Results WHERE 1 = 2"
                                << "SELECT * FROM Results WHERE 1 = 2";
}

void tst_SqlDialect::adapt() {
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QCOMPARE(adaptStatement(jet), sqlite);
}

void tst_SqlDialect::tableNames_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("mapped");
    // The number stored for "results" is 0, which gives "jet.0". The alias keeps the old name
    // valid for the rest of the statement.
    QTest::newRow("the column list") << "SELECT * FROM Results WHERE 1 = 2"
                                     << "SELECT * FROM \"jet.0\" AS \"Results\" WHERE 1 = 2";
    // Only the names after FROM and JOIN are replaced. Qualifiers such as [Class-Indicator].ID
    // stay as written and resolve through the alias.
    QTest::newRow("the class search")
        << "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
           "[Class-Indicator].ID  where [Class-Indicator].Up = 1 "
        << "select Results.* from  \"jet.0\" AS \"Results\" inner join \"jet.1\" AS "
           "\"Class-Indicator\" on Results.ID = [Class-Indicator].ID  where "
           "[Class-Indicator].Up = 1 ";
    // Position decides, not spelling: the first Statistic is a column and stays, the one after
    // From is the table.
    QTest::newRow("a column named as its table")
        << "Select Statistic, StatisticDisplay From Statistic "
        << "Select Statistic, StatisticDisplay From \"jet.2\" AS \"Statistic\" ";
    // A table that already has an alias, with or without AS, gets no second one, which would be a
    // syntax error.
    QTest::newRow("an alias kept") << "select s.x from sqlite_stat1 s, [Class Names] AS c"
                                   << "select s.x from \"jet.3\" s, \"jet.4\" AS c";
    QTest::newRow("a name in another case, double quotes")
        << "select 1 from \"RESULTS\",results"
        << "select 1 from \"jet.0\" AS \"RESULTS\",\"jet.0\" AS \"results\"";
    QTest::newRow("a subquery and tables in parentheses")
        << "select * from (select ID from Results) join (Statistic cross join [Class Names])"
        << "select * from (select ID from \"jet.0\" AS \"Results\") join (\"jet.2\" AS "
           "\"Statistic\" cross join \"jet.4\" AS \"Class Names\")";
    // Results appears here in a literal, as a selected column, in a condition and in a comment,
    // none of which reads a table. Missing has no entry in the map and passes through.
    QTest::newRow("names elsewhere untouched")
        << "select 'from Results', [Results] from Missing where Results = 1 -- from Results"
        << "select 'from Results', [Results] from Missing where Results = 1 -- from Results";
    // A comma leads to another table only within the FROM clause, so the Statistic in ORDER BY
    // stays a column although the map knows it.
    QTest::newRow("commas after the FROM clause")
        << "select ID from Results where ID in (1, 2) order by ID, Statistic"
        << "select ID from \"jet.0\" AS \"Results\" where ID in (1, 2) order by ID, Statistic";
    // The WITH name hides the stored table of the same name, so renaming it would read the wrong
    // rows.
    QTest::newRow("a WITH table and a function")
        << "with Results as (select 1) select * from Results, json_each('[1]')"
        << "with Results as (select 1) select * from Results, json_each('[1]')";
    // SQLite's grammar takes no alias for a table directly after IN, so the name is replaced
    // alone.
    QTest::newRow("a table after IN") << "select ID from Statistic where ID in Results"
                                      << "select ID from \"jet.2\" AS \"Statistic\" where ID "
                                         "in \"jet.0\"";
    QTest::newRow("a written table, for the refusal")
        << "insert into Results (ID) select ID from [Class-Indicator]"
        << "insert into \"jet.0\" (ID) select ID from \"jet.1\" AS \"Class-Indicator\"";
}

// The snapshot names its tables so that SQLite takes any Jet name; the names a statement
// reads become those, with the statement's own spelling for alias.
void tst_SqlDialect::tableNames() {
    QFETCH(QString, statement);
    QFETCH(QString, mapped);
    // Keys are in lower case because the lookup ignores case; the values are the numbers that the
    // expected "jet.N" names above rely on.
    const QHash<QString, std::size_t> tables = {{"results", 0},
                                                {"class-indicator", 1},
                                                {"statistic", 2},
                                                {"sqlite_stat1", 3},
                                                {"class names", 4}};
    QCOMPARE(TableNames::mapTables(statement, tables), mapped);
}

void tst_SqlDialect::compareText_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("ascii case") << "abc"
                                << "ABC" << 0;
    // By bytes, "B" (0x42) would come before "a" (0x61) and the result would be 1.
    QTest::newRow("ascii order ignores case") << "apple"
                                              << "BANANA" << -1;
    QTest::newRow("prefix first") << "ab"
                                  << "abc" << -1;
    QTest::newRow("blank counts") << " ABC"
                                  << "abc" << -1;
    QTest::newRow("latin-1 case") << "MÜLLER"
                                  << "müller" << 0;
    QTest::newRow("greek case") << "ΑΒΓ"
                                << "αβγ" << 0;
    QTest::newRow("cyrillic case") << "БЕЛОК"
                                   << "белок" << 0;
    // The first character takes four bytes in UTF-8, and the letter after it must still be
    // compared without case.
    QTest::newRow("non-bmp equal") << "🧬x"
                                   << "🧬X" << 0;
    // Nothing is normalized: U+00E9 is compared with a plain "e" (U+0065) and is the greater,
    // though both texts look alike.
    QTest::newRow("composed differs from decomposed") << "\u00E9"
                                                      << "e\u0301" << 1;
    QTest::newRow("mixed ascii then unicode") << "abcÉ"
                                              << "ABCé" << 0;
    QTest::newRow("empty") << ""
                           << "a" << -1;
}

void tst_SqlDialect::compareText() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    QCOMPARE(Collations::compareText(ua.toStdString(), ub.toStdString()), order);
    // Swapping the arguments must flip the sign, since a sort needs a consistent order. Results
    // are compared exactly, so -1, 0 and 1 are the values expected.
    QCOMPARE(Collations::compareText(ub.toStdString(), ua.toStdString()), -order);
}

void tst_SqlDialect::compareDecimal_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    // As text, "9" would follow "18.5" because its first character is greater.
    QTest::newRow("by value, not by text") << "9"
                                           << "18.5" << -1;
    QTest::newRow("trailing zeros") << "18.50"
                                    << "18.5" << 0;
    QTest::newRow("negative") << "-0.0001"
                              << "0" << -1;
    // Below zero the larger magnitude is the smaller value: 10 exceeds 2, so -2 comes after -10.
    QTest::newRow("two negatives") << "-2"
                                   << "-10" << 1;
    QTest::newRow("exponent form of a literal") << "1.0e-05"
                                                << "0.00001" << 0;
    // The values differ in their 19th digit. Doubles of this size lie 0.125 apart, so both would
    // round to the same one and compare equal.
    QTest::newRow("beyond a double's digits") << "922337203685477.5807"
                                              << "922337203685477.5806" << 1;
    // The sign alone must not decide, or -0 would sort below 0.
    QTest::newRow("negative zero") << "-0"
                                   << "0" << 0;
    // Text that is no number sorts after the number here, and the swapped check demands the same
    // from the other side.
    QTest::newRow("text after numbers") << "abc"
                                        << "1000" << 1;
    QTest::newRow("leading zeros") << "007"
                                   << "7" << 0;
}

void tst_SqlDialect::compareDecimal() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(Collations::compareDecimal(a.toStdString(), b.toStdString()), order);
    QCOMPARE(Collations::compareDecimal(b.toStdString(), a.toStdString()), -order);
}

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(tst_SqlDialect)
#include "tst_SqlDialect.moc"
