// The names a search across projects takes as one: the same text first, then the same ignoring
// case, then the same ignoring case, blanks, underscores and hyphens; several at a step match
// none.

#include <QTest>

#include "across/AcrossSearch.h"
#include "across/NameMatch.h"

// Checks three pure functions of the search: how a wanted name picks an index from a list, how
// pasted text becomes identifiers, and how a typed criterion is read. Qt Test calls each `_data`
// slot first, then the slot it is named after once per row, so a new case needs only a new row.
// The slots share no state.
class tst_NameMatch : public QObject {
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void identifiers_data();
    void identifiers();
    void criterion_data();
    void criterion();
};

void tst_NameMatch::find_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    const QStringList one = {"Probe", "GeneSymbol", "logFC"};
    // No entry equals this text, even ignoring case; with the blank dropped it becomes
    // "genesymbol", as does "GeneSymbol" at index 1.
    QTest::newRow("blanks") << one << "Gene Symbol" << 1;
    QTest::newRow("underscores and case") << one << "gene_symbol" << 1;
    QTest::newRow("hyphens") << one << "Gene-Symbol" << 1;
    QTest::newRow("tabs count as blanks") << one << "Gene\tSymbol" << 1;
    QTest::newRow("none") << one << "Symbol" << -1;
    // Both names are left empty once separators are dropped, and two empty keys must not count as
    // equal.
    QTest::newRow("only separators") << QStringList{"_"} << "-" << -1;
    const QStringList two = {"Gene Symbol", "gene_symbol", "GENESYMBOL"};
    QTest::newRow("the same text first") << two << "gene_symbol" << 1;
    // All three entries share the key "genesymbol", but only "GENESYMBOL" equals the name by case
    // alone, so the earlier step settles on index 2.
    QTest::newRow("then case alone") << two << "genesymbol" << 2;
    QTest::newRow("several with one key") << two << "Gene-Symbol" << -1;
    QTest::newRow("several equal but for case")
        << QStringList{"logfc", "LOGFC", "log_FC"} << "LogFC" << -1;
}

void tst_NameMatch::find() {
    QFETCH(QStringList, names);
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(int(kestrix::findMatchingName(names, name)), index);
}

void tst_NameMatch::identifiers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("identifiers");
    QTest::newRow("a header naming the column") << "gene_symbol\nTP53\nMYC\n"
                                                << QStringList{"TP53", "MYC"};
    // Tab, semicolon and line break all separate, while quotes keep the comma inside "A,B"; "tp53"
    // is dropped as a repeat of "TP53".
    QTest::newRow("no header") << "TP53\tMYC;tp53\n\"A,B\"\n" << QStringList{"TP53", "MYC", "A,B"};
    QTest::newRow("a header of another column stays") << "Symbol\nTP53\n"
                                                      << QStringList{"Symbol", "TP53"};
    QTest::newRow("each once, case ignored, in order") << "myc\nTP53\nMYC\ntp53\n"
                                                       << QStringList{"myc", "TP53"};
}

void tst_NameMatch::identifiers() {
    QFETCH(QString, text);
    QFETCH(QStringList, identifiers);
    QCOMPARE(kestrix::identifiersOf(text, QStringLiteral("Gene Symbol")), identifiers);
}

void tst_NameMatch::criterion_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statement");  // the criterion's text; empty for a refusal
    QTest::newRow("plain") << "adj_P_Val < 0.05"
                           << "adj_P_Val < 0.05";
    // The statement is built anew from the parts read, so odd spacing and a lower-case "abs" come
    // out in one form.
    QTest::newRow("ABS") << " abs( logFC )>=1 "
                         << "ABS(logFC) >= 1";
    QTest::newRow("unknown operator") << "logFC <> 1"
                                      << "";
    QTest::newRow("not a number") << "logFC > one"
                                  << "";
    QTest::newRow("no statistic") << "ABS() > 1"
                                  << "";
}

void tst_NameMatch::criterion() {
    QFETCH(QString, text);
    QFETCH(QString, statement);
    const kestrix::AcrossCriterionRead read = kestrix::readAcrossCriterion(text);
    // Exactly one holds: an error, or a criterion that can be used.
    QCOMPARE(read.error.isEmpty(), !statement.isEmpty());
    if (statement.isEmpty()) {
        // The message must quote what was typed, so the user can tell which criterion was refused.
        QVERIFY(read.error.contains(text));
        return;
    }
    kestrix::Criterion c;
    c.statistic = read.criterion.statistic;
    c.absolute = read.criterion.absolute;
    c.op = read.criterion.op;
    c.cutOff = read.criterion.cutOff;
    QCOMPARE(kestrix::criterionText(c), statement);
}

QTEST_MAIN(tst_NameMatch)
#include "tst_NameMatch.moc"
