// The mapping from rows to points: numbers, transforms, Nulls, zeros, threshold lines, classes,
// default axes, extremes and selection runs, as pure functions.

#include <QStandardItemModel>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "StoredNumbers.h"
#include "plot/PlotAxes.h"
#include "plot/PlotClasses.h"
#include "plot/PlotPoints.h"
#include "plot/PlotScale.h"
#include "plot/PlotSignificance.h"
#include "plot/PlotTable.h"
#include "query/Criterion.h"

using namespace kestrix;

namespace {

// Stands for a missing number in the inputs and expectations below. NaN compares unequal to
// itself, so results that may hold it are checked with std::isnan rather than ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The drawn y of a p-value of 0 under -log10. Such a point is kept at the top edge, unlike one
// without a value, which is dropped.
constexpr double kInf = std::numeric_limits<double>::infinity();

using Doubles = std::vector<double>;
using Ints = std::vector<int>;
using Runs = std::vector<std::pair<int, int>>;
using Groups = std::vector<std::uint8_t>;
using Lines = std::vector<ThresholdLine>;
using Criteria = QList<Criterion>;

}  // namespace

// QTest passes table columns through QMetaType, so a type used in addColumn and QFETCH is declared
// here, at global scope as the macro requires. The aliases matter too: the comma in std::pair<int,
// int> would split the macro's argument in two.
Q_DECLARE_METATYPE(Doubles)
Q_DECLARE_METATYPE(Ints)
Q_DECLARE_METATYPE(Runs)
Q_DECLARE_METATYPE(Groups)
Q_DECLARE_METATYPE(std::vector<std::uint64_t>)
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(PlotKind)
Q_DECLARE_METATYPE(SignificanceCutOffs)

class tst_PlotData : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs a slot named like a test plus _data first, then the test once for each row it
    // added. The column names in the two must match, as QFETCH and QTEST look them up by string at
    // run time.
    void cellNumbers_data();
    void cellNumbers();
    void numbersOfAResult_data();
    void numbersOfAResult();
    void numbersOfAModel();
    void points_data();
    void points();
    void notesSayWhatWasLeftOut();
    void thresholds_data();
    void thresholds();
    void classGroups_data();
    void classGroups();
    void legendAndColours();
    void primaryClass_data();
    void primaryClass();
    void classKeepsItsColour();
    void significance_data();
    void significance();
    void significanceCutOffs_data();
    void significanceCutOffs();
    void significanceLinesAndLegend();
    void defaults_data();
    void defaults();
    void extremes_data();
    void extremes();
    void runs_data();
    void runs();
    void runsOfManyRows_data();
    void runsOfManyRows();
    void rangeAndTicks();
};

// A NaN in the number column means that the text must be refused. The whole cell has to be a
// number, apart from blanks around it: " +3 " gives 3, but "3 fold" gives nothing rather than 3.
void tst_PlotData::cellNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("double") << "0.05" << 0.05;
    QTest::newRow("negative") << "-2.5" << -2.5;
    QTest::newRow("exponent") << "1E-05" << 1e-5;
    QTest::newRow("plus and blanks") << " +3 " << 3.0;
    QTest::newRow("empty (a Null)") << "" << kNaN;
    QTest::newRow("text") << "n/a" << kNaN;
    QTest::newRow("trailing text") << "3 fold" << kNaN;
    QTest::newRow("infinity") << "inf" << kNaN;
    // U+2212 is the typographic minus sign, three bytes in UTF-8. Only the ASCII hyphen counts as
    // a sign, so this is refused in both encodings.
    QTest::newRow("not ASCII") << QString::fromUtf8("\u22122") << kNaN;
}

// Each text goes through both overloads of cellNumber, once as UTF-16 and once as UTF-8 bytes,
// because the two must agree on what is a number.
void tst_PlotData::cellNumbers() {
    QFETCH(QString, text);
    QFETCH(double, number);
    const double fromText = cellNumber(QStringView(text));
    const QByteArray utf8 = text.toUtf8();
    // The view borrows the bytes, so utf8 has to be a named variable that lives until the call is
    // over.
    const double fromBytes = cellNumber(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (std::isnan(number)) {
        QVERIFY(std::isnan(fromText));
        QVERIFY(std::isnan(fromBytes));
    } else {
        QCOMPARE(fromText, number);
        QCOMPARE(fromBytes, number);
    }
}

// The columns and rows are those of StoredNumbers.h, and fetchRow() in the test reads them back.
// The columns must be added before the rows.
void tst_PlotData::numbersOfAResult_data() {
    StoredNumbers::addColumns();
    StoredNumbers::addRows();
}

// A result's numbers come from the stored values, so a Double whose text rounds is drawn where
// it is; the same rows as text give the numbers of their text, as the shown text does.
void tst_PlotData::numbersOfAResult() {
    const StoredNumbers::Row row = StoredNumbers::fetchRow();
    const QStringList names{"Value"};
    // Builds a plot table with the single column "Value" and reads column 0. A NaN becomes
    // nullopt, so that "no number" can be compared with the optional values of the row.
    const auto drawn = [&](const TextTable& rows) {
        const std::vector<double> numbers = TextTablePlotTable(names, rows).numbers(0);
        return numbers.size() == 1 && !std::isnan(numbers[0]) ? std::optional(numbers[0])
                                                              : std::nullopt;
    };
    // A cell with no number of its type is read from its text (a Text ID the classes join on).
    const std::optional<double> expected = row.number ? row.number : row.numberOfText;
    QVERIFY2(StoredNumbers::same(drawn(row.stored), expected),
             StoredNumbers::describe(drawn(row.stored)));
    // The same row held as text has no typed number to offer, so only the number of its text is
    // expected, even where the stored value is more exact.
    QVERIFY2(StoredNumbers::same(drawn(row.text), row.numberOfText),
             StoredNumbers::describe(drawn(row.text)));
    // The third way to the same number: the bytes shown for the cell, parsed directly. They must
    // give what the text table gave.
    const QByteArray& shown = row.shown;
    const double ofShown = cellNumber(std::string_view(shown.constData(), size_t(shown.size())));
    QVERIFY(StoredNumbers::same(std::isnan(ofShown) ? std::nullopt : std::optional(ofShown),
                                row.numberOfText));
}

// A model that lists kCellNumberRole gives its numbers through it, cell by cell, its shown text
// aside; a cell without a number there (a Text ID) and any other model give the numbers of
// their shown text.
void tst_PlotData::numbersOfAModel() {
    // Four cells of one column: two that get a number in the role, one with text only and one
    // empty. Together they cover each source a number can come from, and none.
    QStandardItemModel model(4, 1);
    model.setHorizontalHeaderLabels({"Value"});
    const QStringList shown{"0.3", " +3 ", "5", ""};
    for (int r = 0; r < shown.size(); ++r) {
        model.setItem(r, 0, new QStandardItem(shown.at(r)));
    }
    // In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3, so this cell tells whether its number
    // came from the role or from the shown "0.3". The checks use == because QCOMPARE is fuzzy on
    // doubles and would take the two as equal.
    model.item(0)->setData(0.1 + 0.2, kCellNumberRole);
    model.item(1)->setData(3.0, kCellNumberRole);

    // The role data is already set, but roleNames() does not list the role yet, so the shown texts
    // are read: the first cell gives 0.3.
    const std::vector<double> ofText = ModelPlotTable(model).numbers(0);
    QCOMPARE(ofText.size(), std::size_t(4));
    QVERIFY(ofText[0] == 0.3);
    QVERIFY(ofText[1] == 3);
    QVERIFY(ofText[2] == 5);
    QVERIFY(std::isnan(ofText[3]));

    // setItemRoleNames replaces the whole map, so the new role is added to a copy of the existing
    // names.
    QHash<int, QByteArray> roles = model.roleNames();
    roles.insert(kCellNumberRole, kCellNumberRoleName);
    model.setItemRoleNames(roles);
    const std::vector<double> ofRole = ModelPlotTable(model).numbers(0);
    QCOMPARE(ofRole.size(), std::size_t(4));
    QVERIFY(ofRole[0] == 0.1 + 0.2);
    QVERIFY(ofRole[1] == 3);
    // No number in the role: the shown text is read.
    QVERIFY(ofRole[2] == 5);
    QVERIFY(std::isnan(ofRole[3]));
    // The model has only column 0. Asking for column 1 still gives an entry for the first row, a
    // NaN, rather than failing.
    QVERIFY(std::isnan(ModelPlotTable(model).numbers(1).at(0)));
}

// The rows column holds the source row of each point that is drawn, and the last three columns
// count the special cases. Dropped rows leave gaps in the row numbers, which are not renumbered.
void tst_PlotData::points_data() {
    QTest::addColumn<Doubles>("x");
    QTest::addColumn<Doubles>("y");
    QTest::addColumn<bool>("logY");
    QTest::addColumn<Doubles>("drawnY");
    QTest::addColumn<Ints>("rows");
    QTest::addColumn<int>("nulls");
    QTest::addColumn<int>("negatives");
    QTest::addColumn<int>("zeros");
    QTest::newRow("plain values") << Doubles{1, -2, 3} << Doubles{0.5, 0, -1} << false
                                  << Doubles{0.5, 0, -1} << Ints{0, 1, 2} << 0 << 0 << 0;
    QTest::newRow("-log10") << Doubles{1, 2} << Doubles{0.01, 1} << true << Doubles{2, 0}
                            << Ints{0, 1} << 0 << 0 << 0;
    // Row 0 lacks x and row 1 lacks y, and either is enough to drop a row, so two are counted. Row
    // 2 remains with y = -log10(0.001) = 3 and keeps its number 2.
    QTest::newRow("Nulls left out, rows kept") << Doubles{kNaN, 1, 2} << Doubles{0.1, kNaN, 0.001}
                                               << true << Doubles{3} << Ints{2} << 2 << 0 << 0;
    // -log10(0) is infinite. The point stays, with an infinite y, and is counted under zeros; the
    // other one has -log10(0.1) = 1.
    QTest::newRow("zero at the edge") << Doubles{1, 2} << Doubles{0, 0.1} << true
                                      << Doubles{kInf, 1} << Ints{0, 1} << 0 << 0 << 1;
    // A negative number has no logarithm, so row 0 is dropped and counted apart from the Nulls.
    // The same value on a plain axis is drawn, as the first row of this table shows.
    QTest::newRow("negative under -log10")
        << Doubles{1, 2} << Doubles{-0.1, 0.1} << true << Doubles{1} << Ints{1} << 0 << 1 << 0;
}

void tst_PlotData::points() {
    QFETCH(Doubles, x);
    QFETCH(Doubles, y);
    QFETCH(bool, logY);
    QFETCH(Doubles, drawnY);
    QFETCH(Ints, rows);
    const PlotPoints points = buildPoints(x, y, {"X", false}, {"Y", logY});
    QCOMPARE(points.row, rows);
    // A failed QCOMPARE leaves the test function, so the loop below runs only when both vectors
    // have the same length and the indexing stays in range.
    QCOMPARE(points.y.size(), drawnY.size());
    for (std::size_t i = 0; i < drawnY.size(); ++i) {
        QCOMPARE(points.y[i], drawnY[i]);
        // A point's x is checked through its source row, which shows that x, y and row stay in
        // step after rows have been dropped.
        QCOMPARE(points.x[i], x[std::size_t(rows[i])]);
    }
    // points.rows is the number of input rows, including those left out, while points.row lists
    // the source rows of the drawn points.
    QCOMPARE(points.rows, qsizetype(x.size()));
    // QTEST compares with a column of the same type, hence the casts to the int the columns were
    // declared with.
    QTEST(int(points.nullValues), "nulls");
    QTEST(int(points.negativeLogs), "negatives");
    QTEST(int(points.zeroLogs), "zeros");
}

// One row for each note: row 0 has no x, row 1 has a p-value of 0 and row 2 a negative one. Row 3
// is an ordinary point and adds nothing. The notes come in a fixed order, the rows left out before
// the values at the edge.
void tst_PlotData::notesSayWhatWasLeftOut() {
    const PlotPoints points = buildPoints(Doubles{kNaN, 1, 2, 3}, Doubles{0.1, 0, -1, 0.5},
                                          {"logFC", false}, {"P", true});
    const QStringList notes = pointNotes(points, {"logFC", false}, {"P", true});
    QCOMPARE(notes, QStringList({"1 row without a value for logFC or P left out",
                                 "1 row with a negative value under \u2212log10 left out",
                                 "1 value of 0 under \u2212log10 drawn at the top edge"}));
    QVERIFY(pointNotes(buildPoints(Doubles{1}, Doubles{1}, {"A"}, {"B"}), {"A"}, {"B"}).isEmpty());
}

// A line is given as whether it is vertical, its position on the drawn axis and its label. The
// test always uses logFC as a plain x and adj_P_Val as a -log10 y, so a logFC line is vertical and
// an adj_P_Val line horizontal, at the transformed value.
void tst_PlotData::thresholds_data() {
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<Lines>("lines");
    const auto at = [](const char* statistic, CompareOperator op, const char* cutOff) {
        return Criterion{statistic, false, op, cutOff};
    };
    const auto absAt = [](const char* statistic, CompareOperator op, const char* cutOff) {
        return Criterion{statistic, true, op, cutOff};
    };
    QTest::newRow("plain cut on x") << Criteria{at("logFC", CompareOperator::GreaterOrEqual, "1")}
                                    << Lines{{true, 1, "logFC >= 1"}};
    QTest::newRow("ABS gives both signs")
        << Criteria{absAt("logFC", CompareOperator::Greater, "1.5")}
        << Lines{{true, -1.5, "ABS(logFC) > 1.5"}, {true, 1.5, "ABS(logFC) > 1.5"}};
    // The lines are drawn at minus and plus the magnitude, lower one first, while the label keeps
    // the cut-off as it was typed.
    QTest::newRow("ABS with a negative cut-off gives both signs")
        << Criteria{absAt("logFC", CompareOperator::Greater, "-2")}
        << Lines{{true, -2, "ABS(logFC) > -2"}, {true, 2, "ABS(logFC) > -2"}};
    // Minus zero and plus zero are the same place, so the pair collapses into one line.
    QTest::newRow("ABS with a zero cut-off gives one line")
        << Criteria{absAt("logFC", CompareOperator::GreaterOrEqual, "0")}
        << Lines{{true, 0, "ABS(logFC) >= 0"}};
    QTest::newRow("cut on the -log10 y") << Criteria{at("adj_P_Val", CompareOperator::Less, "0.01")}
                                         << Lines{{false, 2, "adj_P_Val < 0.01"}};
    // Of -0.1 and 0.1 only the positive one has a logarithm, which leaves a single line at
    // -log10(0.1) = 1. The column is matched without regard to case, and the label keeps the case
    // of the criterion.
    QTest::newRow("ABS on the -log10 y keeps the drawable sign")
        << Criteria{absAt("ADJ_P_VAL", CompareOperator::LessOrEqual, "0.1")}
        << Lines{{false, 1, "ABS(ADJ_P_VAL) <= 0.1"}};
    // Zero has no finite place on a -log10 axis, so there is no line, unlike the same cut-off on
    // the plain x above.
    QTest::newRow("ABS with a zero cut-off on the -log10 y draws nothing")
        << Criteria{absAt("adj_P_Val", CompareOperator::Greater, "0")} << Lines{};
    QTest::newRow("a cut-off with an exponent")
        << Criteria{at("adj_P_Val", CompareOperator::Less, "1E-05")}
        << Lines{{false, -std::log10(1e-5), "adj_P_Val < 1E-05"}};
    // The blanks are dropped to read the number but kept in the label, which is why the expected
    // text has two spaces after the operator.
    QTest::newRow("a cut-off with blanks around, shown as given")
        << Criteria{at("adj_P_Val", CompareOperator::Less, " 0.05 ")}
        << Lines{{false, -std::log10(0.05), "adj_P_Val <  0.05 "}};
    QTest::newRow("a signed cut-off and one without a leading digit")
        << Criteria{at("logFC", CompareOperator::Greater, "+2"),
                    at("logFC", CompareOperator::Less, "-.5")}
        << Lines{{true, 2, "logFC > +2"}, {true, -0.5, "logFC < -.5"}};
    QTest::newRow("a criterion on another column draws nothing")
        << Criteria{at("AveExpr", CompareOperator::Greater, "5"),
                    absAt("PValue", CompareOperator::Less, "0.05")}
        << Lines{};
    // Cut-offs the search refuses as numbers (isNumber), though a looser reading finds one.
    QTest::newRow("cut-offs that are no number draw nothing")
        << Criteria{at("logFC", CompareOperator::GreaterOrEqual, "x"),
                    at("logFC", CompareOperator::GreaterOrEqual, ""),
                    at("logFC", CompareOperator::GreaterOrEqual, "0 And 1"),
                    at("logFC", CompareOperator::GreaterOrEqual, "+-1"),
                    at("logFC", CompareOperator::GreaterOrEqual, "\t1"),
                    at("logFC", CompareOperator::GreaterOrEqual, "inf"),
                    at("logFC", CompareOperator::GreaterOrEqual, "1e999")}
        << Lines{};
    QTest::newRow("a line twice is drawn once")
        << Criteria{at("logFC", CompareOperator::Greater, "1"),
                    at("logFC", CompareOperator::Greater, "1")}
        << Lines{{true, 1, "logFC > 1"}};
}

void tst_PlotData::thresholds() {
    QFETCH(Criteria, criteria);
    QFETCH(Lines, lines);
    QCOMPARE(thresholdLines(criteria, {"logFC", false}, {"adj_P_Val", true}), lines);
}

// With n classes, groups 0 to n - 1 are the classes, n is for points in several and n + 1 for
// points in none. An ID that is missing or not known falls into the last group too.
void tst_PlotData::classGroups_data() {
    QTest::addColumn<Doubles>("ids");
    QTest::addColumn<Groups>("groups");
    // Two classes: group 0 and 1 for one class, 2 for several, 3 for none or unknown.
    QTest::newRow("one class each") << Doubles{1, 2} << Groups{0, 1};
    QTest::newRow("several") << Doubles{3} << Groups{2};
    QTest::newRow("none, unknown ID, no ID") << Doubles{4, 99, kNaN} << Groups{3, 3, 3};
    // 0x1p63 is one more than the largest signed 64-bit integer, and converting such a double to
    // that type is undefined in C++. Values like these must be ruled out before any conversion and
    // end up without a class.
    QTest::newRow("IDs beyond whole numbers")
        << Doubles{1e300, -1e300, 0x1p63, std::numeric_limits<double>::infinity()}
        << Groups{3, 3, 3, 3};
}

void tst_PlotData::classGroups() {
    QFETCH(Doubles, ids);
    QFETCH(Groups, groups);
    // Maps an ID to a bit mask in which bit i stands for class i. ID 3 has 0b11, both classes, and
    // so falls into group 2; ID 4 is known but in no class.
    const ClassMembership membership{{1, 0b01}, {2, 0b10}, {3, 0b11}, {4, 0}};
    // Point i is simply row i here, so the expected groups line up with the IDs.
    Ints rows(ids.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = int(i);
    }
    QCOMPARE(pointGroups(ids, rows, membership, 2), groups);
}

void tst_PlotData::legendAndColours() {
    // The arguments after the switch are the listed classes, their check marks, and then the
    // lookup IDs with their names. Down is unchecked and left out. Up is second in the lookup and
    // gets "Induced", the second name; Other is third, has no name there and is shown by its ID.
    const PlotClasses classes = checkedClasses(true, {"Up", "Down", "Other"}, {true, false, true},
                                               {"Down", "Up", "Other"}, {"Repressed", "Induced"});
    QCOMPARE(classes.ids, QStringList({"Up", "Other"}));
    QCOMPARE(classes.names, QStringList({"Induced", "Other"}));
    // With the first argument false there are no classes at all, even though one is checked.
    QVERIFY(checkedClasses(false, {"Up"}, {true}, {"Up"}, {"Induced"}).isEmpty());

    // Group 2 of two classes means several. Both classes are listed, the second with a count of 0,
    // but "No class" is missing because no point is in group 3.
    const std::vector<LegendEntry> legend = legendFor(classes, Groups{0, 0, 2});
    QCOMPARE(legend.size(), std::size_t(3));
    QCOMPARE(legend[0].name, QString("Induced"));
    QCOMPARE(legend[0].count, qsizetype(2));
    QCOMPARE(legend[1].count, qsizetype(0));
    QCOMPARE(legend[2].name, QString("Several classes"));
    QVERIFY(legendFor(PlotClasses{}, Groups{0}).empty());

    // Each group has a colour of its own, and the legend shows it.
    const std::vector<LegendEntry> all =
        legendFor(PlotClasses{{"A", "B"}, {"A", "B"}}, Groups{0, 1, 2, 3});
    QCOMPARE(all.size(), std::size_t(4));
    QCOMPARE(all[3].name, QString("No class"));
    // A set keeps one of each colour, so a size of 4 afterwards proves that no two groups share
    // one.
    QSet<std::uint32_t> colours;
    for (int g = 0; g < 4; ++g) {
        colours.insert(groupColour(g, 2));
        QCOMPARE(all[std::size_t(g)].argb, groupColour(g, 2));
    }
    QCOMPARE(colours.size(), 4);
    // Without classes there is nothing to tell apart, and groups 0 and 5 get the same colour.
    QCOMPARE(groupColour(0, 0), groupColour(5, 0));
}

void tst_PlotData::primaryClass_data() {
    using Masks = std::vector<std::uint64_t>;
    QTest::addColumn<Masks>("masks");
    QTest::addColumn<Groups>("groups");
    // Three classes: 0 to 2 for a class, 4 for none.
    QTest::newRow("one class each") << Masks{0b001, 0b010, 0b100} << Groups{0, 1, 2};
    // The last point is in classes 0 and 1. Class 0 has three other points and class 1 only one,
    // so the point goes to class 1, where it would otherwise be lost in the larger class.
    QTest::newRow("several: the smaller class")
        << Masks{0b001, 0b001, 0b001, 0b010, 0b011} << Groups{0, 0, 0, 1, 1};
    // Classes 1 and 2 both occur in two masks. The tie goes to the lower index, so the first point
    // gets group 1.
    QTest::newRow("several, as many points: the earlier")
        << Masks{0b110, 0b010, 0b100} << Groups{1, 1, 2};
    // Bit 3 is beyond the three classes and counts as no class. The group for none is 4, as in
    // pointGroups; group 3, for several, does not occur here because each such point is given to
    // one class.
    QTest::newRow("none, and a flag beyond the classes") << Masks{0, 0b1000} << Groups{4, 4};
}

void tst_PlotData::primaryClass() {
    using Masks = std::vector<std::uint64_t>;
    QFETCH(Masks, masks);
    QFETCH(Groups, groups);
    QCOMPARE(primaryGroups(masks, 3), groups);
    // The masks come from the rows' IDs.
    const ClassMembership membership{{1, 0b01}, {2, 0b11}};
    // The rows pick the IDs, and the masks follow the order of the points: row 1 has ID 1, row 3
    // no ID, row 0 has ID 2 and row 2 the unknown ID 7. Hence 0b01, 0, 0b11 and 0.
    QCOMPARE(pointMasks(Doubles{2, 1, 7, kNaN}, Ints{1, 3, 0, 2}, membership),
             Masks({0b01, 0, 0b11, 0}));
}

void tst_PlotData::classKeepsItsColour() {
    const QStringList lookup{"Up", "Down", "Flat"};
    const QStringList names{"Induced", "Repressed", "Flat"};
    // Down is the second of three checked, then the first of one, then listed first: the same
    // colour each time, its place in the project's classes.
    const PlotClasses all = checkedClasses(true, lookup, {true, true, true}, lookup, names);
    const PlotClasses downOnly = checkedClasses(true, lookup, {false, true, false}, lookup, names);
    const PlotClasses reordered = checkedClasses(true, {"Down", "Up"}, {true, true}, lookup, names);
    // Down is at index 1 in the full list but at index 0 in the two lists below. A colour taken
    // from the position among the checked classes would differ there.
    const std::uint32_t down = groupColours(all)[1];
    QCOMPARE(groupColours(downOnly)[0], down);
    QCOMPARE(groupColours(reordered)[0], down);
    QCOMPARE(legendFor(downOnly, Groups{0})[0].argb, down);
    QVERIFY(groupColours(reordered)[1] != down);
    QCOMPARE(groupColours(reordered)[1], groupColours(all)[0]);
    // Then the colours of several and of none.
    QCOMPARE(groupColours(all).size(), std::size_t(5));
    // Three classes, several and none make five colours. The last is that of group 4, the points
    // without a class.
    QCOMPARE(groupColours(all)[4], groupColour(4, 3));
}

// The labels belong to the columns S1, S2 and so on, by position. An empty x or y means that no
// column is proposed, while logY follows the kind of plot alone: a volcano asks for -log10 even
// when it has no column for y.
void tst_PlotData::defaults_data() {
    QTest::addColumn<PlotKind>("kind");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<bool>("logY");
    const QStringList limma{"ID", "logFC", "AveExpr", "t", "P_Value", "adj_P_Val", "B"};
    // limma gives both P_Value and adj_P_Val, and the adjusted one is taken.
    QTest::newRow("volcano, limma") << PlotKind::Volcano << limma << QStringList() << "logFC"
                                    << "adj_P_Val" << true;
    QTest::newRow("MA, limma") << PlotKind::MA << limma << QStringList() << "AveExpr"
                               << "logFC" << false;
    // The names S1 and S2 say nothing, so the roles come from the labels: S1 is the p-value and
    // becomes y, S2 the fold change and becomes x.
    QTest::newRow("volcano by labels")
        << PlotKind::Volcano << QStringList{"ID", "S1", "S2"}
        << QStringList{"p-value (moderated t-test)", "Fold change"} << "S2"
        << "S1" << true;
    QTest::newRow("volcano, plain p-value")
        << PlotKind::Volcano << QStringList{"FoldChange", "PValue", "AvgExpr"} << QStringList()
        << "FoldChange"
        << "PValue" << true;
    // A role no column has is left for the person to choose, never guessed.
    QTest::newRow("no roles: none guessed")
        << PlotKind::MA << QStringList{"ID", "S1", "S2"} << QStringList{"one", "two"} << ""
        << "" << false;
    QTest::newRow("one column of no role")
        << PlotKind::Volcano << QStringList{"Score"} << QStringList() << ""
        << "" << true;
    // The two axes are settled apart from each other: y is found and x stays empty, though other
    // columns are free.
    QTest::newRow("MA without an average")
        << PlotKind::MA << QStringList{"FoldChange", "PValue", "FDR"} << QStringList() << ""
        << "FoldChange" << false;
    QTest::newRow("volcano of a t statistic alone")
        << PlotKind::Volcano << QStringList{"ID", "TStat"} << QStringList() << ""
        << "" << true;
}

void tst_PlotData::defaults() {
    QFETCH(PlotKind, kind);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, labels);
    QList<StatisticLabel> statistics;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        statistics.push_back({QStringLiteral("S%1").arg(i + 1), labels.at(i)});
    }
    const auto [x, y] = defaultAxes(kind, columns, statistics);
    QTEST(x.column, "x");
    QTEST(y.column, "y");
    QVERIFY(!x.negLog10);
    QTEST(y.negLog10, "logY");
}

void tst_PlotData::extremes_data() {
    QTest::addColumn<PlotKind>("kind");
    QTest::addColumn<Ints>("most");
    // Points: (0.1, 0.1), (-4, 3), (4, 0.2), (0.5, inf), (-0.1, -5).
    QTest::newRow("volcano: far from the origin, the edge counts as the top")
        << PlotKind::Volcano << Ints{1, 3, 2};
    // Only y counts here, and its sign does not: infinity, then 5, then 3.
    QTest::newRow("MA: largest |y|") << PlotKind::MA << Ints{3, 4, 1};
}

void tst_PlotData::extremes() {
    QFETCH(PlotKind, kind);
    QFETCH(Ints, most);
    PlotPoints points;
    points.x = {0.1, -4, 4, 0.5, -0.1};
    points.y = {0.1, 3, 0.2, kInf, -5};
    points.row = {0, 1, 2, 3, 4};
    // In the volcano the last point moves to (-0.1, 0.1), close to the origin. Its y of -5 is
    // there for the MA plot, to show that a negative value ranks by its size.
    if (kind == PlotKind::Volcano) {
        points.y[4] = 0.1;
    }
    QCOMPARE(mostExtreme(points, kind, 3), most);
    // Asking for none gives an empty list, and asking for more points than there are gives all
    // five.
    QCOMPARE(mostExtreme(points, kind, 0), Ints{});
    QCOMPARE(mostExtreme(points, kind, 50).size(), std::size_t(5));
}

// A run is its first and last row, both included, so a single row has the same number twice. The
// input may be unsorted and hold repeats; the runs come out ascending.
void tst_PlotData::runs_data() {
    QTest::addColumn<Ints>("rows");
    QTest::addColumn<Runs>("runs");
    QTest::newRow("none") << Ints{} << Runs{};
    QTest::newRow("unsorted with repeats")
        << Ints{5, 1, 2, 3, 5, 9} << Runs{{1, 3}, {5, 5}, {9, 9}};
    QTest::newRow("one row") << Ints{7} << Runs{{7, 7}};
    QTest::newRow("far apart") << Ints{100000, 3, 3, 70000}
                               << Runs{{3, 3}, {70000, 70000}, {100000, 100000}};
    // Rows 60 to 70 cross the border between 63 and 64, and 127 and 128 are the last row of one
    // block of 64 and the first of the next. Row 191 is the last of its block, with nothing after
    // it.
    QTest::newRow("across 64-row words")
        << Ints{70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 128, 127, 191}
        << Runs{{60, 70}, {127, 128}, {191, 191}};
    // Rows 0 to 63 fill one block completely, so the run ends exactly at its border. Adding 65
    // leaves 64 out, which must start a second run instead of extending the first.
    Ints word;
    for (int r = 0; r < 64; ++r) {
        word.push_back(r);
    }
    QTest::newRow("a whole word") << word << Runs{{0, 63}};
    word.push_back(65);
    QTest::newRow("a whole word and one") << word << Runs{{0, 63}, {65, 65}};
    // Negative rows are sorted before zero. Row -1 is missing, so -2 and 0 are not joined.
    QTest::newRow("negative and zero") << Ints{1, -2, 0, -3} << Runs{{-3, -2}, {0, 1}};
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The largest int has no successor, so a run that ends there must be closed without adding 1
    // to it.
    QTest::newRow("at the top of int")
        << Ints{kMax, kMax - 1, kMax - 3} << Runs{{kMax - 3, kMax - 3}, {kMax - 1, kMax}};
    // The distance between the two ends does not fit in an int, and the two runs at the ends must
    // still come out in the right order.
    QTest::newRow("both ends of int")
        << Ints{kMax, kMin, kMin + 1} << Runs{{kMin, kMin + 1}, {kMax, kMax}};
}

void tst_PlotData::runs() {
    QFETCH(Ints, rows);
    QTEST(rowRuns(rows), "runs");
}

// Rows picked at random, sparse to dense and with repeats: the same runs as sorting gives.
void tst_PlotData::runsOfManyRows_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("span");
    QTest::newRow("sparse") << 300 << 1000000;
    QTest::newRow("one in ten") << 10000 << 100000;
    // With 50000 picks among 20000 rows, about 8 in 100 rows are never picked. That leaves many
    // long runs with gaps between them, and many repeats.
    QTest::newRow("dense with repeats") << 50000 << 20000;
    QTest::newRow("offset from zero") << 5000 << 7000;
}

void tst_PlotData::runsOfManyRows() {
    QFETCH(int, count);
    QFETCH(int, span);
    // The seed depends only on the row of the table, so a failure comes back with the same picks
    // when run again with the same standard library.
    std::mt19937 random(unsigned(count + span));
    // The range holds span values and starts at a third of it, so that rows do not begin at 0: a
    // span of 7000 gives rows 2333 to 9332.
    std::uniform_int_distribution<int> pick(span / 3, span / 3 + span - 1);
    Ints rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(pick(random));
    }
    // The plain way to the same answer: sort, drop the repeats, then extend the last run while the
    // next row follows directly. The original rows stay unsorted for rowRuns.
    Ints sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Runs expected;
    for (const int r : sorted) {
        if (!expected.empty() && expected.back().second + 1 == r) {
            expected.back().second = r;
        } else {
            expected.emplace_back(r, r);
        }
    }
    // A single run would make the comparison below say little, so the picks must have left at
    // least one gap.
    QVERIFY(expected.size() > 1);
    QCOMPARE(rowRuns(rows), expected);
}

void tst_PlotData::rangeAndTicks() {
    // The range covers both vectors and skips the NaN: 0 to 12, widened on both sides by 0.48,
    // which is 4 percent of 12.
    const AxisRange range = axisRange(Doubles{0, 10, kNaN}, Doubles{12});
    QCOMPARE(range.low, -0.48);
    QCOMPARE(range.high, 12.48);
    // The count is a wish and not a limit: asked for 6, it gives seven ticks at round steps of 2,
    // all inside the range.
    QCOMPARE(niceTicks(range, 6), Doubles({0, 2, 4, 6, 8, 10, 12}));
    // A value at the edge widens the top more than padding does.
    QVERIFY(axisRange(Doubles{0, 10, kInf}).high > axisRange(Doubles{0, 10}).high);
    // Without values the range is 0 to 1, and a single value gets half a unit on each side. Either
    // way the range has a width above zero to scale by.
    QCOMPARE(axisRange(Doubles{}), AxisRange({0, 1}));
    QCOMPARE(axisRange(Doubles{3}), AxisRange({2.5, 3.5}));
    // The step decides the number of decimals: one for 0.5, two for 0.05 and none for 5. A
    // negative zero is shown without its sign.
    QCOMPARE(tickText(-0.0, 0.5), QString("0.0"));
    QCOMPARE(tickText(2, 0.05), QString("2.00"));
    QCOMPARE(tickText(10, 5), QString("10"));
}

// The p-values are given as they are, not as -log10. The groups are up, down and 2 for not
// significant, and rows says which entry of folds and ps each point comes from.
void tst_PlotData::significance_data() {
    QTest::addColumn<Doubles>("folds");
    QTest::addColumn<Doubles>("ps");
    QTest::addColumn<Ints>("rows");
    QTest::addColumn<SignificanceCutOffs>("cutOffs");
    QTest::addColumn<Groups>("groups");
    const SignificanceCutOffs usual;
    QTest::newRow("up, down and not significant by the defaults")
        << Doubles{2, -2, 0.5, -0.5, 2, -2} << Doubles{0.01, 0.01, 0.01, 0.01, 0.2, 0.2}
        << Ints{0, 1, 2, 3, 4, 5} << usual << Groups{kUp, kDown, 2, 2, 2, 2};
    // Above and below are strict: a point at a cut-off is not significant.
    QTest::newRow("at the cut-offs") << Doubles{1, -1, 3} << Doubles{0.01, 0.01, 0.05}
                                     << Ints{0, 1, 2} << usual << Groups{2, 2, 2};
    QTest::newRow("a p-value of 0 is the most significant")
        << Doubles{1.5} << Doubles{0} << Ints{0} << usual << Groups{kUp};
    QTest::newRow("no value, no significance")
        << Doubles{kNaN, 3} << Doubles{0.001, kNaN} << Ints{0, 1} << usual << Groups{2, 2};
    // The points are rows 3, 2 and 0. Row 3 has a large enough fold but p = 0.02, row 2 has a
    // small p but a size of only 1.5, and row 0 passes both.
    QTest::newRow("other cut-offs, points of some rows")
        << Doubles{3, 1.5, -1.5, -3} << Doubles{0.001, 0.001, 0.001, 0.02} << Ints{3, 2, 0}
        << SignificanceCutOffs{2, 0.01} << Groups{2, 2, kUp};
    QTest::newRow("a cut-off of 0 parts by sign")
        << Doubles{0.1, -0.1, 0} << Doubles{0.01, 0.01, 0.01} << Ints{0, 1, 2}
        << SignificanceCutOffs{0, 0.05} << Groups{kUp, kDown, 2};
    // As a search's >= and <= criteria take them: at a cut-off passes.
    QTest::newRow("at included cut-offs")
        << Doubles{1, -1, 1, 0.5} << Doubles{0.05, 0.01, 0.06, 0.05} << Ints{0, 1, 2, 3}
        << SignificanceCutOffs{1, 0.05, true, true} << Groups{kUp, kDown, 2, 2};
    // A fold change of 0 passes >= 0 but has no direction, so it stays not significant.
    QTest::newRow("an included cut-off of 0 still parts by sign")
        << Doubles{0, 0.2, -0.2} << Doubles{0.01, 0.01, 0.01} << Ints{0, 1, 2}
        << SignificanceCutOffs{0, 0.05, true, false} << Groups{2, kUp, kDown};
}

void tst_PlotData::significance() {
    QFETCH(Doubles, folds);
    QFETCH(Doubles, ps);
    QFETCH(Ints, rows);
    QFETCH(SignificanceCutOffs, cutOffs);
    QFETCH(Groups, groups);
    QCOMPARE(significanceGroups(folds, ps, rows, cutOffs), groups);
}

void tst_PlotData::significanceCutOffs_data() {
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<SignificanceCutOffs>("cutOffs");
    const auto c = [](QString statistic, bool absolute, CompareOperator op, QString cutOff) {
        return Criterion{std::move(statistic), absolute, op, std::move(cutOff)};
    };
    QTest::newRow("none: the defaults") << Criteria{} << SignificanceCutOffs{1, 0.05};
    // The last two fields say whether a value at the cut-off passes, fold change first and p-value
    // second. They come from the operators: >= sets the first, and a strict < leaves the second
    // false.
    QTest::newRow("ABS on the fold change, p below")
        << Criteria{c("logFC", true, CompareOperator::GreaterOrEqual, "1.5"),
                    c("adj_P_Val", false, CompareOperator::Less, "0.01")}
        << SignificanceCutOffs{1.5, 0.01, true, false};
    // "Below -2" is turned into a size of 2, which then holds for both directions.
    QTest::newRow("a one-sided fold change gives its magnitude, names in any case")
        << Criteria{c("LOGFC", false, CompareOperator::Less, "-2")} << SignificanceCutOffs{2, 0.05};
    QTest::newRow("the first of each column counts")
        << Criteria{c("logFC", false, CompareOperator::Greater, "0.5"),
                    c("logFC", false, CompareOperator::Less, "3"),
                    c("adj_P_Val", false, CompareOperator::LessOrEqual, "0.001"),
                    c("adj_P_Val", false, CompareOperator::Less, "0.2")}
        << SignificanceCutOffs{0.5, 0.001, false, true};
    // PValue is not the p-value column in use, which is adj_P_Val. For that column a cut-off of 0
    // is passed over, and so is "above 0.5", which is no upper bound. "x" is no number, so the
    // fold change keeps its default as well.
    QTest::newRow("other columns, a p of 0 and no number leave the defaults")
        << Criteria{c("PValue", false, CompareOperator::Less, "0.001"),
                    c("AveExpr", false, CompareOperator::Greater, "8"),
                    c("adj_P_Val", false, CompareOperator::Less, "0"),
                    c("logFC", true, CompareOperator::Greater, "x"),
                    c("adj_P_Val", false, CompareOperator::Greater, "0.5")}
        << SignificanceCutOffs{1, 0.05};
}

void tst_PlotData::significanceCutOffs() {
    QFETCH(Criteria, criteria);
    QFETCH(SignificanceCutOffs, cutOffs);
    const SignificanceColumns columns{"logFC", "adj_P_Val"};
    QCOMPARE(criteriaCutOffs(criteria, columns), cutOffs);
}

void tst_PlotData::significanceLinesAndLegend() {
    const QList<StatisticLabel> statistics{{"logFC", ""}, {"PValue", ""}, {"adj_P_Val", ""}};
    const QStringList columns{"AveExpr", "logFC", "PValue", "adj_P_Val"};
    const PlotAxis fold{"logFC", false};
    const PlotAxis p{"adj_P_Val", true};
    const PlotAxis average{"AveExpr", false};

    // A volcano reads its axes; an MA plot its y and the volcano's p-value, adjusted first.
    const SignificanceColumns volcano =
        significanceColumns(PlotKind::Volcano, fold, p, columns, statistics);
    QCOMPARE(volcano.foldChange, QString("logFC"));
    QCOMPARE(volcano.pValue, QString("adj_P_Val"));
    // The MA plot has no p-value on an axis, so it is looked up among the columns, where adj_P_Val
    // wins although PValue stands before it. With neither column there, the name is empty.
    const SignificanceColumns ma =
        significanceColumns(PlotKind::MA, average, fold, columns, statistics);
    QCOMPARE(ma.foldChange, QString("logFC"));
    QCOMPARE(ma.pValue, QString("adj_P_Val"));
    QVERIFY(significanceColumns(PlotKind::MA, average, fold, {"AveExpr", "logFC"}, statistics)
                .pValue.isEmpty());

    const SignificanceCutOffs cutOffs{1.5, 0.01};
    // The two fold-change lines come first, the negative one before the positive, then the p-value
    // line at -log10(0.01) = 2.
    const Lines lines = significanceLines(volcano, cutOffs, fold, p);
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0], (ThresholdLine{true, -1.5, "ABS(logFC) > 1.5"}));
    QCOMPARE(lines[1], (ThresholdLine{true, 1.5, "ABS(logFC) > 1.5"}));
    QVERIFY(!lines[2].vertical);
    QCOMPARE(lines[2].value, 2.0);
    QCOMPARE(lines[2].criterion, QString("adj_P_Val < 0.01"));
    // On an MA plot the fold change is y and the p-value no axis; a p-value drawn without
    // -log10 has its line at the number itself; a fold cut-off of 0 is one line.
    QCOMPARE(significanceLines(ma, cutOffs, average, fold),
             (Lines{{false, -1.5, "ABS(logFC) > 1.5"}, {false, 1.5, "ABS(logFC) > 1.5"}}));
    QCOMPARE(significanceLines(volcano, {0, 0.05}, fold, {"adj_P_Val", false}),
             (Lines{{true, 0, "ABS(logFC) > 0"}, {false, 0.05, "adj_P_Val < 0.05"}}));
    QCOMPARE(significanceLines(volcano, {2, 0.01, true, true}, fold, p)[2].criterion,
             QString("adj_P_Val <= 0.01"));
    QCOMPARE(significanceLines(volcano, {2, 0.01, true, true}, fold, p)[0].criterion,
             QString("ABS(logFC) >= 2"));
    // -log10 of a negative fold cut-off cannot be drawn: none for it.
    QCOMPARE(significanceLines(volcano, cutOffs, {"logFC", true}, p).size(), std::size_t(2));

    // The legend names all three groups with their counts; the grey ones are put down first.
    const Groups groups{kUp, 2, kDown, kUp, 2};
    // Unlike the legend for classes, this one has all three entries in a fixed order even when a
    // group has no points, so an entry's index is its group.
    const std::vector<LegendEntry> legend = significanceLegend(groups);
    QCOMPARE(legend.size(), std::size_t(3));
    QCOMPARE(legend[0].name, QString("Up"));
    QCOMPARE(legend[0].count, qsizetype(2));
    QCOMPARE(legend[1].name, QString("Down"));
    QCOMPARE(legend[1].count, qsizetype(1));
    QCOMPARE(legend[2].name, QString("Not significant"));
    QCOMPARE(legend[2].count, qsizetype(2));
    QCOMPARE(significanceLegend(Groups{kUp})[1].count, qsizetype(0));
    const std::vector<std::uint32_t> colours = significanceColours();
    for (std::size_t g = 0; g < 3; ++g) {
        QCOMPARE(legend[g].argb, colours[g]);
    }
    // Takes one byte out of a 0xAARRGGBB colour: shift 16 for red, 8 for green and 0 for blue. The
    // result is an int, so that adding 100 in the checks cannot wrap around.
    const auto channel = [](std::uint32_t argb, int shift) { return int((argb >> shift) & 0xff); };
    // Up is red, down blue, not significant a grey.
    QVERIFY(channel(colours[kUp], 16) > channel(colours[kUp], 0) + 100);
    QVERIFY(channel(colours[kDown], 0) > channel(colours[kDown], 16) + 100);
    QCOMPARE(channel(colours[kNotSignificant], 16), channel(colours[kNotSignificant], 0));
    QCOMPARE(channel(colours[kNotSignificant], 8), channel(colours[kNotSignificant], 0));
    // The result holds indices of points: 1 and 4, the grey ones, then 0, 2 and 3 in their own
    // order. What is drawn later lies on top, so the significant points are not hidden.
    QCOMPARE(significanceDrawOrder(groups), (Ints{1, 4, 0, 2, 3}));

    PointColouring by = PointColouring::Direction;
    // The name is read without regard to case and the result is written through the pointer. An
    // unknown name returns false, and colouringName gives the lower-case form.
    QVERIFY(colouringFromName("Classes", &by));
    QCOMPARE(by, PointColouring::Classes);
    QVERIFY(colouringFromName("direction", &by));
    QCOMPARE(by, PointColouring::Direction);
    QVERIFY(!colouringFromName("rainbow", &by));
    QCOMPARE(colouringName(PointColouring::Classes), QString("classes"));
}

// Starts only a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_PlotData)
#include "tst_PlotData.moc"
