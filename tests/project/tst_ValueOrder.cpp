// The order in which the value list shows an identifier column's distinct values: Jet's General
// sort order for text, the values' own order for numbers, dates and Booleans.

#include <QTest>

#include "format/JetType.h"
#include "project/ValueOrder.h"

using namespace kestrix;

// Checks the sort order of distinct values at two levels. The first test compares the sort keys of
// two texts directly, with rows chosen so that a plain comparison of character codes or a wrong
// priority among letters, accents and case would often fail. The second sorts whole lists of
// values given as text, where the column type decides how the text is read.
Q_DECLARE_METATYPE(kestrix::JetType)

class tst_ValueOrder : public QObject {
    Q_OBJECT

private slots:
    void textBefore_data();
    void textBefore();
    void sortByType_data();
    void sortByType();
};

// Each row: `first` sorts before `second`.
void tst_ValueOrder::textBefore_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // By character code the capital B would come before the small a.
    QTest::newRow("case ignored") << "apple"
                                  << "BANANA";
    QTest::newRow("lower case first when otherwise equal") << "abc"
                                                           << "ABC";
    // Length outranks case: the capitals of TP5 would put it last if case were weighed first.
    QTest::newRow("shorter first") << "TP5"
                                   << "tp53";
    QTest::newRow("digits as characters") << "10"
                                          << "9";
    QTest::newRow("digits before letters") << "9lives"
                                           << "alpha";
    QTest::newRow("punctuation before digits") << "_x"
                                               << "0";
    QTest::newRow("blank before punctuation") << " z"
                                              << "!a";
    // Accents count after the base letters, so this is eclair against eclairs and the shorter text
    // wins.
    QTest::newRow("accent orders after its letter only") << "\u00E9clair"
                                                         << "eclairs";
    // Accent outranks case: a capital otherwise sorts after its small letter, yet the unaccented
    // word comes first.
    QTest::newRow("unaccented before accented") << "Eclair"
                                                << "\u00E9clair";
    // The first accent difference from the left is o against ô. Compared from the right, as in
    // French dictionaries, é against e would reverse the pair.
    QTest::newRow("accents compared from the left") << "cot\u00E9"
                                                    << "c\u00F4te";
    // The combining mark joins its letter, so both texts start alike and a against z decides.
    QTest::newRow("decomposed accent weighs as composed") << "\u00E9a"
                                                          << "e\u0301z";
    QTest::newRow("accented letter before the next letter") << "\u00C5ngstr\u00F6m"
                                                            << "beta";
    // Without the hyphen this is coop against cop, decided by o before p in third place.
    QTest::newRow("hyphen ignored") << "co-op"
                                    << "cop";
    QTest::newRow("apostrophe ignored") << "O'Brien"
                                        << "Obrist";
    // The letters are equal once ß is expanded, which leaves finer differences, such as the
    // capital S, to decide.
    QTest::newRow("sharp s as ss") << "strasse"
                                   << "Stra\u00DFe";
    QTest::newRow("ss before st") << "Stra\u00DFe"
                                  << "strat";
    QTest::newRow("Latin before Greek") << "zeta"
                                        << "\u03B1\u03B2";
    // Capital alpha has the lower character code, so a plain comparison would reverse this pair;
    // beta before gamma must decide.
    QTest::newRow("Greek case ignored") << "\u03B1\u03B2"
                                        << "\u0391\u0393";
}

void tst_ValueOrder::textBefore() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(generalSortKey(first) < generalSortKey(second));
    // The reverse must fail as well, so that the order is strict and usable for sorting.
    QVERIFY(!(generalSortKey(second) < generalSortKey(first)));
}

void tst_ValueOrder::sortByType_data() {
    QTest::addColumn<JetType>("type");
    QTest::addColumn<QStringList>("values");  // as the engine gave them
    QTest::addColumn<QStringList>("sorted");
    // Sorted as text, 100 and 20 would come before 3.
    QTest::newRow("whole numbers by value")
        << JetType::LongInteger << QStringList{"100", "20", "-5", "3"}
        << QStringList{"-5", "3", "20", "100"};
    QTest::newRow("doubles by value")
        << JetType::Double << QStringList{"1E-05", "-2.5", "0.05", "3"}
        << QStringList{"-2.5", "1E-05", "0.05", "3"};
    // The two largest values differ by 0.0001, but doubles of this size lie 0.125 apart and would
    // make them equal, so the comparison has to be exact.
    QTest::newRow("currency exactly")
        << JetType::Currency
        << QStringList{"922337203685477.5807", "922337203685477.5806", "-0.0001", "18.5"}
        << QStringList{"-0.0001", "18.5", "922337203685477.5806", "922337203685477.5807"};
    // Jet stores True as -1 and False as 0, so ascending order puts True first.
    QTest::newRow("True before False")
        << JetType::Boolean << QStringList{"False", "True"} << QStringList{"True", "False"};
    // A time without a date belongs to day 0, 1899-12-30, and so precedes the same time in 1999.
    QTest::newRow("dates, a time alone on day 0")
        << JetType::DateTime << QStringList{"2003-01-31", "14:05:09", "1999-12-31 14:05:09"}
        << QStringList{"14:05:09", "1999-12-31 14:05:09", "2003-01-31"};
    QTest::newRow("text in the General order")
        << JetType::Text << QStringList{"beta", "Zulu", "10th", "_x", "Alpha", "9"}
        << QStringList{"_x", "10th", "9", "Alpha", "beta", "Zulu"};
}

void tst_ValueOrder::sortByType() {
    QFETCH(JetType, type);
    QFETCH(QStringList, values);
    QFETCH(QStringList, sorted);
    // Sorts in place; `values` is this row's own fetched copy.
    sortAsJetDistinct(values, type);
    QCOMPARE(values, sorted);
}

QTEST_APPLESS_MAIN(tst_ValueOrder)
#include "tst_ValueOrder.moc"
