// The long and wide forms of answers made by hand: which columns the long form keeps and how it
// types them, and which row of several gives a wide cell.

#include <QTest>

#include "across/AcrossTables.h"

using namespace kestrix;

class tst_AcrossTables : public QObject {
    Q_OBJECT

private slots:
    void wideCell_data();
    void wideCell();
    void wideRowsAndLabels();
    void longColumns();
};

namespace {

// One answer of rows (identifier, statistic); an empty statistic text is Null.
ProjectAnswer answer(const QString& database, const QString& project, const QString& idColumn,
                     const QList<std::pair<QString, QString>>& rows,
                     JetType statType = JetType::Double) {
    ProjectAnswer a;
    a.database = database;
    a.project = project;
    a.identifierColumn = idColumn;
    a.statistic = QStringLiteral("logFC");
    a.result.columnNames = QStringList{"ID", idColumn, "logFC"};
    a.result.columnTypes = {JetType::LongInteger, JetType::Text, statType};
    a.result.rows = TextTable(3);
    int id = 0;
    for (const auto& [identifier, value] : rows) {
        a.result.rows.appendRow({QString::number(++id), identifier, value});
        if (value.isEmpty()) {
            a.result.rows.setCell(a.result.rows.rowCount() - 1, 2, {}, true);
        }
    }
    return a;
}

AcrossRequest request(const QStringList& identifiers) {
    AcrossRequest r;
    r.identifierColumn = QStringLiteral("Gene Symbol");
    r.identifiers = identifiers;
    r.statistic = QStringLiteral("logFC");
    return r;
}

}  // namespace

void tst_AcrossTables::wideCell_data() {
    QTest::addColumn<QStringList>("values");  // of one identifier's rows; empty for Null
    QTest::addColumn<QString>("cell");        // empty for Null
    QTest::addColumn<int>("source");          // the row taken
    QTest::newRow("one row") << QStringList{"0.5"} << "0.5" << 0;
    QTest::newRow("the largest absolute value") << QStringList{"2.5", "-3.1", "1"} << "-3.1" << 1;
    QTest::newRow("the first of equal ones") << QStringList{"-2", "2"} << "-2" << 0;
    QTest::newRow("Null aside") << QStringList{"", "-0.25", ""} << "-0.25" << 1;
    QTest::newRow("only Null") << QStringList{"", ""} << "" << -1;
    QTest::newRow("zero is a value") << QStringList{"", "0"} << "0" << 1;
}

void tst_AcrossTables::wideCell() {
    QFETCH(QStringList, values);
    QFETCH(QString, cell);
    QFETCH(int, source);
    QList<std::pair<QString, QString>> rows = {{"OTHER", "9"}};
    for (const QString& v : values) {
        rows.append({QStringLiteral("tp53"), v});
    }
    AcrossOutcome outcome;
    outcome.answers.push_back(answer("a.mdb", "A", "GeneSymbol", rows));
    const WideForm wide = wideForm(outcome, request({"TP53"}));
    QCOMPARE(wide.identifiers, QStringList{"TP53"});
    QCOMPARE(wide.texts.at(0), cell);
    QCOMPARE(wide.values.at(0).has_value(), !cell.isEmpty());
    QCOMPARE(wide.counts.at(0), int(values.size()));
    QCOMPARE(int(wide.sources.at(0)), source < 0 ? -1 : source + 1);
    const AcrossTable table = wideTable(wide);
    QCOMPARE(table.header, QStringList({"Gene Symbol", "A", "Rows: A"}));
    QCOMPARE(table.rows.isNull(0, 1), cell.isEmpty());
    QCOMPARE(table.rows.cellText(0, 2), QString::number(values.size()));
}

void tst_AcrossTables::wideRowsAndLabels() {
    // Rows in the list's order, those no project holds left out; two projects of one name told
    // apart by their files.
    AcrossOutcome outcome;
    outcome.answers.push_back(answer("x/one.mdb", "Study", "Gene Symbol", {{"MYC", "1"}}));
    outcome.answers.push_back(answer("y/two.mdb", "Study", "gene_symbol", {{"egfr", "-1"}}));
    outcome.answers.push_back(answer("z.mdb", "Other", "GeneSymbol", {}));
    const WideForm wide = wideForm(outcome, request({"EGFR", "NOPE", "MYC"}));
    QCOMPARE(wide.identifiers, QStringList({"EGFR", "MYC"}));
    QCOMPARE(wide.projects, QStringList({"Study (one.mdb)", "Study (two.mdb)", "Other"}));
    QCOMPARE(wide.counts, std::vector<int>({0, 1, 0, 1, 0, 0}));
    QCOMPARE(identifiersHeldNowhere(outcome, request({"EGFR", "NOPE", "MYC"})),
             QStringList{"NOPE"});
}

void tst_AcrossTables::longColumns() {
    // Every column every project has, matched ignoring case, blanks, underscores and hyphens,
    // in the first project's order and spelling; the identifier column as asked; a type the
    // projects disagree on is Text.
    AcrossOutcome outcome;
    outcome.answers.push_back(answer("a.mdb", "A", "GeneSymbol", {{"MYC", "1"}}));
    outcome.answers.push_back(answer("b.mdb", "B", "gene_symbol", {{"myc", "x"}}, JetType::Text));
    outcome.answers[1].result.columnNames = QStringList{"id", "gene_symbol", "LOG_FC"};
    AcrossRequest r = request({"MYC"});
    r.statistic.clear();
    const AcrossTable table = longForm(outcome, r);
    QCOMPARE(table.header, QStringList({"Database", "Project", "ID", "Gene Symbol", "logFC"}));
    QCOMPARE(table.types, std::vector<JetType>({JetType::Text, JetType::Text, JetType::LongInteger,
                                                JetType::Text, JetType::Text}));
    QCOMPARE(table.rows.rowCount(), 2);
    QCOMPARE(table.rows.cellText(1, 0), QStringLiteral("b.mdb"));
    QCOMPARE(table.rows.cellText(1, 4), QStringLiteral("x"));
    const LongFormRow second = longFormSource(outcome, 1);
    QCOMPARE(second.answer, 1);
    QCOMPARE(second.row, 0);
}

QTEST_MAIN(tst_AcrossTables)
#include "tst_AcrossTables.moc"
