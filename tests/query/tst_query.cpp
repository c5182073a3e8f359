/*
 * Table-driven checks of the code that turns a search form's state into SQL text. Hand-built
 * SearchState values go through buildSearchQuery and must come back either as an exact statement
 * or as a refusal, which pairs a message with the control to focus. The smaller steps are checked
 * apart: trimming and judging a cut-off, composing a criterion, vetting names, building field
 * lists. The last tests follow a statement with very many criteria into adaptStatement and
 * groupAndChains, which may add parentheses but must keep the terms and their order. Spacing is
 * part of the expected text, so double and trailing blanks in the literals matter.
 */
#include <QTest>
#include <algorithm>

#include "db/StatementAdapter.h"
#include "query/Criterion.h"
#include "query/SearchState.h"

using namespace kestrix;

// Test columns travel through QVariant, so addColumn and QFETCH need these types known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(kestrix::SearchState)
Q_DECLARE_METATYPE(kestrix::FocusTarget)

namespace {

// The statement's fixed opening for the filtered mode, up to the class condition.
const QString kFilteredHead = QStringLiteral(
    "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
    "[Class-Indicator].ID ");

// Builds a state in filtered mode. checked runs parallel to ids, and sortIndex points into
// sortColumns; the default of -1 means no sort. The sequence half keeps its defaults, which
// buildSearchQuery must ignore in this mode.
SearchState Filtered(const QStringList& ids, std::vector<bool> checked,
                     const QList<Criterion>& criteria = {}, const QStringList& sortColumns = {},
                     int sortIndex = -1, bool ascending = true) {
    SearchState s;
    s.filterMode = true;
    s.filtered.classIds = ids;
    s.filtered.classChecked = std::move(checked);
    s.filtered.criteria = criteria;
    s.filtered.sortColumns = sortColumns;
    s.filtered.sortIndex = sortIndex;
    s.filtered.ascending = ascending;
    return s;
}

// Builds a state in sequence mode. checked runs parallel to values, so {"V", "W"} with {false,
// true} searches for W alone.
SearchState Sequence(const QString& column, const QStringList& values, std::vector<bool> checked) {
    SearchState s;
    s.filterMode = false;
    s.sequence.column = column;
    s.sequence.matchValues = values;
    s.sequence.matchChecked = std::move(checked);
    return s;
}

}  // namespace

// Qt Test runs the private slots in the order declared and pairs a slot with the one of the same
// name plus "_data", which supplies its rows. A data slot without that exact name would not feed
// its test.
class tst_query : public QObject {
    Q_OBJECT

private slots:
    void searchStatement_data();
    void searchStatement();
    void composerLine_data();
    void composerLine();
    void criterionText_data();
    void criterionText();
    void checkCriterion_data();
    void checkCriterion();
    void trimCutOff_data();
    void trimCutOff();
    void isNumber_data();
    void isNumber();
    void isPlainIdentifier_data();
    void isPlainIdentifier();
    void matchValuesStatement();
    void fieldListFor_data();
    void fieldListFor();
    void fieldListRefusal();
    void emptySortItemSortsNothing();
    void manyCriteriaStayShallow_data();
    void manyCriteriaStayShallow();
    void longAndChainsGrouped_data();
    void longAndChainsGrouped();
};

// Each row names an outcome in full: a statement with an empty message and focus None, or an empty
// statement with a message. A refused row may still have focus None, as when no sequence column is
// chosen.
void tst_query::searchStatement_data() {
    QTest::addColumn<QString>("fieldList");
    QTest::addColumn<SearchState>("state");
    QTest::addColumn<QString>("statement");  // empty when refused
    QTest::addColumn<QString>("message");
    QTest::addColumn<FocusTarget>("focus");
    const auto none = FocusTarget::None;
    const QString all = QStringLiteral("Results.*");

    // C1 and C3 are checked and C2 is not, so two conditions are joined by "or" and put in
    // parentheses. Without them the following And would bind to C3 alone and let C1 rows past the
    // L criterion. The text runs ")And" with no blank between, and the expected string keeps that.
    QTest::newRow("filtered worked example")
        << all
        << Filtered({"C1", "C2", "C3"}, {true, false, true},
                    {{"L", false, CompareOperator::Less, "1"}}, {"P"}, 0, true)
        << QStringLiteral(
               "select Results.* from  Results inner join [Class-Indicator] on "
               "Results.ID = [Class-Indicator].ID  where ([Class-Indicator].C1 = 1  "
               "or [Class-Indicator].C3 = 1 )And L < 1 Order By P ASC ")
        << QString() << none;
    // A single checked class needs no parentheses, and its condition ends with a blank. That blank
    // is what separates it from an And or Order By appended later.
    QTest::newRow("one class, no criteria, no sort")
        << all << Filtered({"Up", "Down"}, {false, true})
        << kFilteredHead + QStringLiteral(" where [Class-Indicator].Down = 1 ") << QString()
        << none;
    QTest::newRow("classes 0, 2 and 5 in list order")
        << all << Filtered({"A", "B", "C", "D", "E", "F"}, {true, false, true, false, false, true})
        << kFilteredHead + QStringLiteral(
                               " where ([Class-Indicator].A = 1  or "
                               "[Class-Indicator].C = 1  or [Class-Indicator].F = 1 )")
        << QString() << none;
    // Index 1 picks PValue from the sort columns, not FoldChange, and false gives DESC. The
    // absolute flag wraps just the first statistic in ABS; the second criterion shows that the
    // flag does not carry over.
    QTest::newRow("two criteria verbatim, descending")
        << all
        << Filtered({"Up"}, {true},
                    {{"FoldChange", true, CompareOperator::GreaterOrEqual, "2"},
                     {"PValue", false, CompareOperator::Less, "0.05"}},
                    {"FoldChange", "PValue"}, 1, false)
        << kFilteredHead + QStringLiteral(
                               " where [Class-Indicator].Up = 1 And ABS(FoldChange) >= "
                               "2 And PValue < 0.05 Order By PValue DESC ")
        << QString() << none;
    // The list has one column, so 3 lies past its end. The result is a valid unsorted statement
    // and not a refusal.
    QTest::newRow("sort index out of range is no sort")
        << all << Filtered({"Up"}, {true}, {}, {"PValue"}, 3)
        << kFilteredHead + QStringLiteral(" where [Class-Indicator].Up = 1 ") << QString() << none;
    // The list begins with a blank of its own, as fieldListFor produces it, so "select" is
    // followed by two blanks here and by one with "Results.*".
    QTest::newRow("field list inserted as given")
        << QStringLiteral(" Results.[ID], Results.[Gene Symbol]") << Filtered({"Up"}, {true})
        << QStringLiteral(
               "select  Results.[ID], Results.[Gene Symbol] from  Results inner join "
               "[Class-Indicator] on Results.ID = [Class-Indicator].ID  where "
               "[Class-Indicator].Up = 1 ")
        << QString() << none;
    // The state also holds a class id and a sort column that would be refused if used. The message
    // about selecting a function must win, so the check for a checked class comes before the name
    // checks.
    QTest::newRow("no class checked, criteria and sort ignored")
        << all
        << Filtered({"Up", "Bad Class"}, {false, false},
                    {{"x", false, CompareOperator::Equal, "1"}}, {"P Value"}, 0)
        << QString() << QStringLiteral("You Must Select A Function") << FocusTarget::lstClass;
    QTest::newRow("empty class list")
        << all << Filtered({}, {}) << QString() << QStringLiteral("You Must Select A Function")
        << FocusTarget::lstClass;
    // The good id listed first does not save the search: one checked id that is not a plain name
    // refuses the whole statement, and the message quotes that id.
    QTest::newRow("checked class id with a blank")
        << all << Filtered({"Good", "Bad Class"}, {true, true}) << QString()
        << QStringLiteral(
               "The class id \"Bad Class\" cannot be searched: it must be a plain name "
               "(a letter or underscore, then letters, digits or underscores).")
        << FocusTarget::lstClass;
    // Names are vetted only where they enter the statement. The unchecked "Bad Class" and the
    // unchosen "P Value" are both left out of it, so neither causes a refusal.
    QTest::newRow("unchecked bad class id is not used")
        << all << Filtered({"Good", "Bad Class"}, {true, false}, {}, {"P Value", "FoldChange"}, 1)
        << kFilteredHead +
               QStringLiteral(" where [Class-Indicator].Good = 1 Order By FoldChange ASC ")
        << QString() << none;
    // The same two sort columns as above in the other order: index 1 now lands on the name with a
    // blank, and the focus goes to the sort list instead of the class list.
    QTest::newRow("chosen sort column with a blank")
        << all << Filtered({"Good"}, {true}, {}, {"FoldChange", "P Value"}, 1) << QString()
        << QStringLiteral(
               "The statistic \"P Value\" cannot be searched: it must be a plain name "
               "(a letter or underscore, then letters, digits or underscores).")
        << FocusTarget::lstSort;

    // Values are quoted as text and compared with the bracketed column. Two checked values are
    // joined by "or" in parentheses, just as two classes are in filtered mode.
    QTest::newRow("sequence worked example")
        << all << Sequence("X", {"V", "W"}, {true, true})
        << QStringLiteral(
               "select Results.* from  Results  where (Results.[X] = 'V'  or "
               "Results.[X] = 'W' )")
        << QString() << none;
    QTest::newRow("sequence one value ends with apostrophe and blank")
        << all << Sequence("X", {"V", "W"}, {false, true})
        << QStringLiteral("select Results.* from  Results  where Results.[X] = 'W' ") << QString()
        << none;
    // The unchecked "x" drops out and the rest keep the list's order c, a, b without being sorted.
    // The brackets let the column name hold a blank, which a class id may not.
    QTest::newRow("three values in list order, blank in column name")
        << all << Sequence("Gene Symbol", {"c", "a", "x", "b"}, {true, true, false, true})
        << QStringLiteral(
               "select Results.* from  Results  where (Results.[Gene Symbol] = 'c'  or "
               "Results.[Gene Symbol] = 'a'  or Results.[Gene Symbol] = 'b' )")
        << QString() << none;
    // Each apostrophe in a value is doubled so that it stays inside the SQL literal. No existing
    // pair is taken as already escaped: It''s has two and becomes It''''s with four.
    QTest::newRow("apostrophes doubled")
        << all << Sequence("Gene Symbol", {"O'Brien", "It''s", "'quoted'"}, {true, true, true})
        << QStringLiteral(
               "select Results.* from  Results  where (Results.[Gene Symbol] = "
               "'O''Brien'  or Results.[Gene Symbol] = 'It''''s'  or "
               "Results.[Gene Symbol] = '''quoted''' )")
        << QString() << none;
    // Both the column and the values are missing, yet one message comes back, because the column
    // is checked first. The focus stays None, unlike in the other sequence refusals.
    QTest::newRow("no column, no value: only the column message")
        << all << Sequence(QString(), {}, {}) << QString()
        << QStringLiteral("You Must Select A Parameter To Search On") << none;
    QTest::newRow("column without a checked value")
        << all << Sequence("X", {"V"}, {false}) << QString()
        << QStringLiteral("You Must Select one") << FocusTarget::lstMatch;
    // A closing bracket would end the [..] around the name early, so it is refused here; blanks
    // and other signs are accepted in a sequence column.
    QTest::newRow("column name holding a closing bracket")
        << all << Sequence("A]B", {"V"}, {true}) << QString()
        << QStringLiteral(
               "The identifier column \"A]B\" cannot be searched: its name holds a "
               "closing bracket \"]\".")
        << FocusTarget::lstSeqID;

    // The filtered half is filled with a state that would be refused for having no checked class.
    // The sequence statement must still be built, which shows that filterMode alone picks the half
    // that is read.
    SearchState seqIgnoresFiltered = Sequence("X", {"V"}, {true});
    seqIgnoresFiltered.filtered =
        Filtered({"Up"}, {false}, {{"L", false, CompareOperator::Less, "1"}}, {"P"}, 0).filtered;
    QTest::newRow("sequence mode ignores the filtered state")
        << all << seqIgnoresFiltered
        << QStringLiteral("select Results.* from  Results  where Results.[X] = 'V' ") << QString()
        << none;
    // The mirror case: the sequence half has neither column nor value and would be refused if it
    // were read.
    SearchState filteredIgnoresSeq = Filtered({"Up"}, {true});
    filteredIgnoresSeq.sequence = Sequence(QString(), {}, {}).sequence;
    QTest::newRow("filtered mode ignores the sequence state")
        << all << filteredIgnoresSeq
        << kFilteredHead + QStringLiteral(" where [Class-Indicator].Up = 1 ") << QString() << none;
}

// The flag ok has no column of its own. It is derived from the message, so a refusal without a
// message or a success with one fails the first comparison.
void tst_query::searchStatement() {
    QFETCH(QString, fieldList);
    QFETCH(SearchState, state);
    QFETCH(QString, statement);
    QFETCH(QString, message);
    QFETCH(FocusTarget, focus);

    const QueryResult result = buildSearchQuery(fieldList, state);
    QCOMPARE(result.ok, message.isEmpty());
    QCOMPARE(result.statement, statement);
    QCOMPARE(result.message, message);
    QCOMPARE(result.focus, focus);
}

// Rows give the composer's raw inputs and the criterion line they lead to. The operators carry
// leading blanks, which must vanish from the line.
void tst_query::composerLine_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("cutOff");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain") << "PValue"
                           << "    <="
                           << "  0.05  " << false << "PValue <= 0.05";
    QTest::newRow("absolute") << "PValue"
                              << "    <="
                              << "  0.05  " << true << "ABS(PValue) <= 0.05";
    // The cut-off trims to nothing, and the line still ends with the blank after the operator.
    // checkCriterion fills in the criterion even though it reports this cut-off as not a number.
    QTest::newRow("cut-off of blanks") << "PValue"
                                       << "     ="
                                       << "   " << false << "PValue = ";
    // The column is the one input that is not trimmed, so its leading blank reaches the line.
    // Trimming it would make the name differ from the column it came from.
    QTest::newRow("column kept as given") << " Odd name"
                                          << "    >="
                                          << "-2" << false << " Odd name >= -2";
    // A cut-off pasted from a spreadsheet cell: the white space around it goes as the spaces go.
    QTest::newRow("tab and line breaks are trimmed") << "S"
                                                     << "     <"
                                                     << " \t1\r\n"
                                                     << false << "S < 1";
    // U+00A0 is a no-break space. It is outside the ASCII white space that gets trimmed, so it
    // stays visible in the line on both sides of the 1.
    QTest::newRow("only white space is trimmed") << "S"
                                                 << "     <" << QStringLiteral("\u00A01\u00A0")
                                                 << false << QStringLiteral("S < \u00A01\u00A0");
}

// The criterion is taken from the check without asking ok(), because several rows hold input that
// the check refuses and the composed text is still wanted. The kestrix:: prefix is needed since a
// test slot of the same name hides the function inside this class.
void tst_query::composerLine() {
    QFETCH(QString, column);
    QFETCH(QString, op);
    QFETCH(QString, cutOff);
    QFETCH(bool, absolute);
    QFETCH(QString, line);
    QCOMPARE(
        kestrix::criterionText(kestrix::checkCriterion(column, op, cutOff, absolute).criterion),
        line);
}

void tst_query::criterionText_data() {
    QTest::addColumn<Criterion>("criterion");
    QTest::addColumn<QString>("text");
    QTest::newRow("=") << Criterion{"S", false, CompareOperator::Equal, "1"} << "S = 1";
    QTest::newRow("<") << Criterion{"S", false, CompareOperator::Less, "1"} << "S < 1";
    QTest::newRow(">") << Criterion{"S", false, CompareOperator::Greater, "1"} << "S > 1";
    QTest::newRow("<=") << Criterion{"S", false, CompareOperator::LessOrEqual, "1"} << "S <= 1";
    // The cut-off is copied as text, not parsed and printed again, so -2.5E3 does not turn into
    // -2500.
    QTest::newRow(">=") << Criterion{"S", false, CompareOperator::GreaterOrEqual, "-2.5E3"}
                        << "S >= -2.5E3";
    QTest::newRow("absolute") << Criterion{"FoldChange", true, CompareOperator::Greater, ".5"}
                              << "ABS(FoldChange) > .5";
}

// The list form criterionTexts must agree with the single form. Passing the same criterion twice
// also shows that duplicates are kept.
void tst_query::criterionText() {
    QFETCH(Criterion, criterion);
    QFETCH(QString, text);
    QCOMPARE(kestrix::criterionText(criterion), text);
    QCOMPARE(criterionTexts({criterion, criterion}), (QStringList{text, text}));
}

// The three flags are independent: a row states which faults are reported, not just the first one
// met.
void tst_query::checkCriterion_data() {
    QTest::addColumn<QString>("statistic");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("cutOff");
    QTest::addColumn<bool>("unknownOperator");
    QTest::addColumn<bool>("cutOffNotNumber");
    QTest::addColumn<bool>("statisticNotPlain");
    QTest::addColumn<Criterion>("criterion");  // compared when no fault is found

    QTest::newRow("operator item")
        << "PValue"
        << "    <="
        << " 0.05 " << false << false << false
        << Criterion{"PValue", false, CompareOperator::LessOrEqual, "0.05"};
    QTest::newRow("bare operator") << "PValue"
                                   << ">"
                                   << "1e-3" << false << false << false
                                   << Criterion{"PValue", false, CompareOperator::Greater, "1e-3"};
    // Near misses of the five known operators, plus an empty text. "\t<" is refused although
    // blanks before an operator are accepted, so operators do not get the wider trimming that
    // cut-offs do.
    for (const char* op : {"!=", "<>", "=<", "==", "", "\t<"}) {
        QTest::addRow("unknown operator \"%s\"", op)
            << "PValue" << op << "1" << true << false << false << Criterion{};
    }
    // The text begins with a valid number, so a parser that stops at the first bad character would
    // accept it. The whole text must be a number, or the rest would reach the statement as SQL.
    QTest::newRow("cut-off not a number") << "PValue"
                                          << "     ="
                                          << "1 or 1=1" << false << true << false << Criterion{};
    QTest::newRow("cut-off of blanks") << "PValue"
                                       << "     ="
                                       << "   " << false << true << false << Criterion{};
    // What a spreadsheet cell brings when it is copied: a line break after it (CR LF, or LF), a
    // tab before the next cell; vertical tab and form feed are white space too.
    const char* pasted[] = {"0.05\r\n", "0.05\n",       "0.05\r",  "0.05\t",
                            "\t0.05",   " \t0.05 \r\n", "\v0.05\f"};
    // The row name is percent-encoded because control characters would garble the test output;
    // "0.05\r\n" appears as 0.05%0D%0A.
    for (const char* cutOff : pasted) {
        QTest::addRow("cut-off %s", QByteArray(cutOff).toPercentEncoding().constData())
            << "PValue"
            << "     <" << cutOff << false << false << false
            << Criterion{"PValue", false, CompareOperator::Less, "0.05"};
    }
    QTest::newRow("cut-off of white space") << "PValue"
                                            << "     <"
                                            << "\t\r\n"
                                            << false << true << false << Criterion{};
    QTest::newRow("cut-off with a line break inside")
        << "PValue"
        << "     <"
        << "0.05\r\n1" << false << true << false << Criterion{};
    QTest::newRow("cut-off after a no-break space")
        << "PValue"
        << "     <" << QStringLiteral("\u00A00.05") << false << true << false << Criterion{};
    QTest::newRow("statistic not plain") << "P Value"
                                         << "     ="
                                         << "1" << false << false << true << Criterion{};
    // No check may end the work early: a dash in the name, a reversed operator and a non-number
    // must all show up in a single result.
    QTest::newRow("every fault at once") << "P-Value"
                                         << "=>"
                                         << "x" << true << true << true << Criterion{};
}

// The statistic and the absolute flag must come back even when a fault is found, so they are
// compared for all rows. The rest of the criterion is compared only when the check passes.
void tst_query::checkCriterion() {
    QFETCH(QString, statistic);
    QFETCH(QString, op);
    QFETCH(QString, cutOff);
    QFETCH(bool, unknownOperator);
    QFETCH(bool, cutOffNotNumber);
    QFETCH(bool, statisticNotPlain);
    QFETCH(Criterion, criterion);
    // Absolute is passed as true for all rows, while the rows' criteria are written with false;
    // the expected value is adjusted below before the comparison.
    const CriterionCheck check = kestrix::checkCriterion(statistic, op, cutOff, true);
    QCOMPARE(check.unknownOperator, unknownOperator);
    QCOMPARE(check.cutOffNotNumber, cutOffNotNumber);
    QCOMPARE(check.statisticNotPlain, statisticNotPlain);
    QCOMPARE(check.ok(), !unknownOperator && !cutOffNotNumber && !statisticNotPlain);
    QCOMPARE(check.criterion.statistic, statistic);
    QVERIFY(check.criterion.absolute);
    if (check.ok()) {
        criterion.absolute = true;
        QCOMPARE(check.criterion, criterion);
    }
}

// Pairs of raw and trimmed text. Trimming touches the ends only and removes the six ASCII white
// space characters, nothing wider.
void tst_query::trimCutOff_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("a cell copied with its line break") << "0.05\r\n"
                                                       << "0.05";
    QTest::newRow("a cell copied with the next one's tab") << "0.05\t"
                                                           << "0.05";
    QTest::newRow("every ASCII white space, both ends") << " \t\n\v\f\r-1e-3 \t\n\v\f\r"
                                                        << "-1e-3";
    QTest::newRow("white space inside is kept") << " 1 \t2 "
                                                << "1 \t2";
    // U+00A0 and U+2003 are spaces to Unicode, and QString::trimmed() would remove them. The
    // expected text equal to the input rules that function out as a replacement.
    QTest::newRow("no-break space is kept")
        << QStringLiteral("\u00A00.05\u2003") << QStringLiteral("\u00A00.05\u2003");
    // The literals are split after \x01 because a hex escape takes as many hex digits as follow:
    // "\x010.05" would begin with the character 0x10 and lose the zero.
    QTest::newRow("other controls are kept") << "\x01"
                                                "0.05\x1F"
                                             << "\x01"
                                                "0.05\x1F";
    QTest::newRow("only white space") << "\t\r\n "
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_query::trimCutOff() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(kestrix::trimCutOff(text), trimmed);
}

// Valid forms are an optional sign, digits with at most one point, and an optional exponent. At
// least one digit must stand beside the point, so ".5" and "5." pass and "." fails.
void tst_query::isNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");

    const char* good[] = {"0",  "42",  "-2", "+2",  "0.05",  "  0.05  ",
                          ".5", "-.5", "5.", "1e5", "1E-05", "-2.5e+3"};
    for (const char* t : good) {
        QTest::addRow("number '%s'", t) << QString::fromLatin1(t) << true;
    }
    // Blanks around a number pass, but "\t1" and "1\n" fail here although checkCriterion accepts
    // such cut-offs. The check therefore has to trim the text before it asks isNumber. "NaN",
    // "inf" and "0x10" are refused although some number parsers read them.
    const char* bad[] = {"",     "   ", ".",   "-",       "e5",  "1e",  "1e+", "1.2.3", "1,5",
                         "0x10", "- 5", "5 6", "1; drop", "NaN", "inf", "\t1", "1\n"};
    for (const char* t : bad) {
        QTest::addRow("not a number '%s'", t) << QString::fromLatin1(t) << false;
    }
    // U+0661 is a digit to QChar::isDigit(), so a test built on that function would wrongly accept
    // it.
    QTest::newRow("not a number: Arabic-Indic digit") << QStringLiteral("\u0661") << false;
}

void tst_query::isNumber() {
    QFETCH(QString, text);
    QFETCH(bool, number);
    QCOMPARE(kestrix::isNumber(text), number);
}

// A plain name may stand in the statement without brackets. That is why a blank, dash, point,
// semicolon or bracket is refused, and why blanks at either end are not forgiven.
void tst_query::isPlainIdentifier_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");

    const char* good[] = {"Up", "_x", "C1", "Fold_Change_2", "a"};
    for (const char* t : good) {
        QTest::addRow("plain '%s'", t) << QString::fromLatin1(t) << true;
    }
    const char* bad[] = {"", "Bad Class", "1abc", "P-Value", "A]B", "x.y", "a;b", " Up", "Up "};
    for (const char* t : bad) {
        QTest::addRow("not plain '%s'", t) << QString::fromLatin1(t) << false;
    }
    // "Letter" means a Unicode letter, not just A to Z.
    QTest::newRow("plain: letters beyond ASCII") << QStringLiteral("Größe") << true;
}

void tst_query::isPlainIdentifier() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(kestrix::isPlainIdentifier(name), plain);
}

void tst_query::matchValuesStatement() {
    // The column is bracketed in both places since its name may hold a blank. The condition drops
    // empty texts, and Nulls with them, because comparing Null with "" is not true in SQL.
    QCOMPARE(kestrix::matchValuesStatement(QStringLiteral("Gene Symbol")),
             QStringLiteral("select distinct [Gene Symbol] from Results where Results.[Gene "
                            "Symbol] <> \"\""));
}

// Each entry starts with its own blank and the commas go between entries, so one column gives "
// Results.[ID]" and no column gives an empty list.
void tst_query::fieldListFor_data() {
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("list");

    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one") << QStringList{"ID"} << " Results.[ID]";
    QTest::newRow("names with blanks")
        << QStringList{"ID", "Gene Symbol", "Größe (µm)"}
        << QStringLiteral(" Results.[ID], Results.[Gene Symbol], Results.[Größe (µm)]");
}

void tst_query::fieldListFor() {
    QFETCH(QStringList, columns);
    QFETCH(QString, list);
    QCOMPARE(kestrix::fieldListFor(columns), list);
}

// A column name from the file must not be able to end its brackets in the field list.
void tst_query::fieldListRefusal() {
    // An empty text means there is nothing to refuse. QCOMPARE treats a null and an empty QString
    // as equal, so either form passes.
    QCOMPARE(kestrix::fieldListRefusal({"ID", "Gene Symbol", "Größe (µm)"}), QString());
    // Put into brackets, this name would read Results.[ID] || (SELECT 1) || [x], an expression in
    // place of a column. The refusal must quote both the name and the bracket that caused it.
    const QString hostile = QStringLiteral("ID] || (SELECT 1) || [x");
    const QString refusal = kestrix::fieldListRefusal({"ID", hostile});
    QVERIFY2(refusal.contains(hostile) && refusal.contains("\"]\""), qPrintable(refusal));
}

// The index passes through when the item has text: 2 with "P value" stays 2. With an empty item it
// becomes -1, whatever the index was.
void tst_query::emptySortItemSortsNothing() {
    QCOMPARE(sortIndexFor(2, QStringLiteral("P value")), 2);
    QCOMPARE(sortIndexFor(2, QString()), -1);
    QCOMPARE(sortIndexFor(-1, QString()), -1);
    FilteredSearch search;
    search.classIds = {"C1"};
    search.classChecked = {true};
    search.sortColumns = {"P"};
    // Index 0 is valid for the one sort column, so without the mapping to -1 the statement would
    // end with an order clause on P.
    search.sortIndex = sortIndexFor(0, QString());
    const QueryResult built = BuildFilteredQuery(QStringLiteral("Results.*"), search);
    QVERIFY(built.ok);
    QVERIFY2(!built.statement.contains("Order By"), qPrintable(built.statement));
}

void tst_query::manyCriteriaStayShallow_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("32: one chain, as always") << 32;
    QTest::newRow("33") << 33;
    QTest::newRow("40") << 40;
    QTest::newRow("1000") << 1000;
    QTest::newRow("100000") << 100000;
}

// The statement is one flat chain of " And " however many criteria there are; the engine's
// adapter keeps every criterion, in order, and no chain of " And " or nesting of parentheses
// grows with the count beyond what the engine's expression depth of 1000 takes.
void tst_query::manyCriteriaStayShallow() {
    QFETCH(int, count);
    FilteredSearch search;
    search.classIds = {"C1"};
    search.classChecked = {true};
    // The statistics are numbered S0, S1 and so on, so a lost, doubled or swapped criterion
    // changes the text and is noticed.
    for (int i = 0; i < count; ++i) {
        search.criteria << Criterion{QStringLiteral("S%1").arg(i), false,
                                     CompareOperator::GreaterOrEqual, QStringLiteral("0")};
    }
    const QueryResult built = BuildFilteredQuery(QStringLiteral("Results.*"), search);
    QVERIFY(built.ok);
    QString flat = QStringLiteral(
        "select Results.* from  Results inner join [Class-Indicator] on Results.ID = "
        "[Class-Indicator].ID  where [Class-Indicator].C1 = 1 ");
    for (int i = 0; i < count; ++i) {
        flat += QStringLiteral("And S%1 >= 0 ").arg(i);
    }
    QCOMPARE(built.statement, flat);

    // The adapter may insert parentheses to split the chain. They are stripped from a copy so that
    // the terms and their order can be compared without tying the test to one way of grouping.
    const QString sql = adaptStatement(built.statement);
    QString stripped = sql;
    stripped.remove(u'(').remove(u')');
    // S0 is written here with the class condition and the loop starts at 1. The text has no
    // trailing blank, so it does not depend on how the statement ends.
    QString expected = QStringLiteral("[Class-Indicator].C1 = 1 And S0 >= 0");
    for (int i = 1; i < count; ++i) {
        expected += QStringLiteral(" And S%1 >= 0").arg(i);
    }
    QVERIFY(stripped.contains(expected));
    // One pass over the adapted text. depth follows the open parentheses and deepest keeps its
    // peak; chain counts the " And " met since the last opening parenthesis and longest keeps its
    // peak.
    int depth = 0, deepest = 0, chain = 0, longest = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] == u'(') {
            deepest = std::max(deepest, ++depth);
            chain = 0;
        } else if (sql[i] == u')') {
            --depth;
        } else if (sql.mid(i, 5) == QLatin1String(" And ")) {
            longest = std::max(longest, ++chain);
        }
    }
    // The bounds are far below the engine's limit and do not depend on count, so a nesting or
    // chain that grew with the criteria would fail in the rows with large counts.
    QVERIFY2(longest < 64 && deepest <= 8,
             qPrintable(QStringLiteral("chain %1, depth %2").arg(longest).arg(deepest)));
    // Opening and closing parentheses must balance over the whole text.
    QCOMPARE(depth, 0);
    if (count < 32) {
        QCOMPARE(sql, built.statement);
    }
}

namespace {

// `count` terms "tN = 0" joined by `op`, from `first`.
QString chainOf(int count, const QString& op, int first = 0) {
    // first lets a caller continue the numbering: chainOf(2, " And ", 4) gives "t4 = 0 And t5 =
    // 0".
    QStringList terms;
    for (int i = first; i < first + count; ++i) {
        terms << QStringLiteral("t%1 = 0").arg(i);
    }
    return terms.join(op);
}

}  // namespace

void tst_query::longAndChainsGrouped_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("grouped");  // empty: left as it stands

    // The grouped form of 40 terms, shared by the first two rows: twenty pairs, from "(t0 = 0 And
    // t1 = 0)" to "(t38 = 0 And t39 = 0)", joined by " And ".
    QString pairs;
    for (int i = 0; i < 40; i += 2) {
        pairs += (i ? QStringLiteral(" And (") : QStringLiteral("(")) +
                 chainOf(2, QStringLiteral(" And "), i) + u')';
    }
    const QString select = QStringLiteral("select * from T where ");
    // The order clause ends the chain and must stay outside the last pair. Lower-case "and" in the
    // input comes out as "And" where the chain is rebuilt.
    QTest::newRow("40 terms, then an order clause")
        << select + chainOf(40, QStringLiteral(" and ")) + QStringLiteral(" order by a")
        << select + pairs + QStringLiteral(" order by a");
    // The joining word is found whatever its case and whatever white space surrounds it, here two
    // blanks before and a line break after.
    QTest::newRow("40 terms to the end")
        << select + chainOf(40, QStringLiteral("  AND\n")) << select + pairs;
    // The largest chain that is left alone; the text must come back unchanged, lower-case words
    // included.
    QTest::newRow("32 terms stay") << select + chainOf(32, QStringLiteral(" and ")) << QString();
    // "And" binds tighter than "or", so this chain is one side of an "or" and not the whole
    // condition. The statement is left as it stands.
    QTest::newRow("an or at the chain's level")
        << select + chainOf(39, QStringLiteral(" and ")) + QStringLiteral(" or b = 1") << QString();
    // The parenthesised "or" counts as one term, which makes 40 with the 39 that follow. It pairs
    // with t0, so the remaining pairs begin at t1 and their loop starts at 1.
    QTest::newRow("an or within parentheses does not count")
        << select + QStringLiteral("(b = 1 or b = 2) and ") + chainOf(39, QStringLiteral(" and "))
        << select + QStringLiteral("((b = 1 or b = 2) And t0 = 0) And ") + [] {
               QStringList groups;
               for (int i = 1; i < 39; i += 2) {
                   groups << u'(' + chainOf(2, QStringLiteral(" And "), i) + u')';
               }
               return groups.join(QStringLiteral(" And "));
           }();
    // The last "and" belongs to "between" and joins its two bounds. Splitting there would tear the
    // range apart, so the word "between" stops the grouping.
    QTest::newRow("between") << select + chainOf(39, QStringLiteral(" and ")) +
                                    QStringLiteral(" and b between 1 and 2")
                             << QString();
    // The "and" inside the case expression joins conditions of that expression, not terms of the
    // chain.
    QTest::newRow("case") << select + chainOf(39, QStringLiteral(" and ")) +
                                 QStringLiteral(" and case when b = 1 and c = 1 then 1 end")
                          << QString();
    // The long chain lies inside the parentheses of a subquery, and the outer statement has no
    // where clause to group.
    QTest::newRow("a where within a subquery only")
        << QStringLiteral("select * from (select * from T where ") +
               chainOf(40, QStringLiteral(" and ")) + u')'
        << QString();
    // The chain opens with "and", so its first term is empty. Text that does not split cleanly
    // into terms is handed back untouched.
    QTest::newRow("a missing term")
        << select + QStringLiteral("and ") + chainOf(40, QStringLiteral(" and ")) << QString();
    // A quoted "or" and a bracketed name "between" would each stop the grouping if they were read
    // as words. The two special terms make the first pair, so the t terms still pair from t0.
    QTest::newRow("the words in literals and names do not count")
        << select + QStringLiteral("a = 'x or y' and [between] = 1 and ") +
               chainOf(38, QStringLiteral(" and "))
        << select + QStringLiteral("(a = 'x or y' And [between] = 1) And ") + [] {
               QStringList groups;
               for (int i = 0; i < 38; i += 2) {
                   groups << u'(' + chainOf(2, QStringLiteral(" And "), i) + u')';
               }
               return groups.join(QStringLiteral(" And "));
           }();
}

// A long "and" chain of the outer where clause is grouped as joinBalanced groups it, only where
// that selects the same rows.
void tst_query::longAndChainsGrouped() {
    QFETCH(QString, sql);
    QFETCH(QString, grouped);
    // An empty grouped column stands for "unchanged", so the input itself becomes the expected
    // text.
    QCOMPARE(groupAndChains(sql), grouped.isEmpty() ? sql : grouped);
}

// The tests handle text only, so this main creates no application object. The .moc include below
// is needed because the class with Q_OBJECT is declared in this source file.
QTEST_APPLESS_MAIN(tst_query)
#include "tst_query.moc"
