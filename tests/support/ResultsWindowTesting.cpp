/*
 * Builds search states and drives the results window for its tests. init installs new prompts and
 * resets search_; Open fills search_, hands its address to the window and waits for the work to
 * end; cleanup closes the window and checks what is left.
 */
#include "ResultsWindowTesting.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include "GridCells.h"
#include "TestHelpers.h"
#include "db/Recordset.h"
#include "results/GridModel.h"
#include "results/ResultsWindow.h"

using kestrix::Criterion;
using kestrix::ResultsWindow;
using kestrix::SearchState;

bool Settled(const ResultsWindow* report) {
    // Long enough for the biggest fixture under the sanitizers.
    return QTest::qWaitFor([report] { return !report->isWorking(); }, 120000);
}

SearchState ClassSearch(const QStringList& ids, const QList<Criterion>& criteria) {
    SearchState state;
    state.filterMode = true;
    state.filtered.classIds = ids;
    // One flag per id, all set: three ids give three true values, so every class counts as
    // checked.
    state.filtered.classChecked = std::vector<bool>(std::size_t(ids.size()), true);
    state.filtered.criteria = criteria;
    return state;
}

SearchState MatchSearch(const QString& column, const QStringList& values) {
    SearchState state;
    state.filterMode = false;
    state.sequence.column = column;
    state.sequence.matchValues = values;
    state.sequence.matchChecked = std::vector<bool>(std::size_t(values.size()), true);
    return state;
}

QStringList ResultsColumns(const QString& fixture) {
    QFile csv(SharedFiles::path(QStringLiteral("fixtures/%1/Results.csv").arg(fixture)));
    if (!csv.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList names = QString::fromUtf8(csv.readLine()).trimmed().split(u',');
    for (QString& name : names) {
        // Cuts the first and last character, so each name must be quoted and hold no comma:
        // "A","B" gives A and B.
        name = name.mid(1, name.size() - 2);
    }
    return names;
}

QStringList Header(const kestrix::GridModel& grid) {
    // constFirst needs a non-empty list, so the grid must have at least one row.
    return GridCells(grid).constFirst();
}

void ResultsWindowTestBase::init() {
    prompts_ = new RecordingPrompts;
    search_ = FakeSearch();
}

void ResultsWindowTestBase::cleanup() {
    // Closed while the prompts still live, so a message shown on closing is recorded.
    if (ResultsWindow* report = ResultsWindow::current()) {
        report->cmdClose_Click();
    }
    // Freed ahead of the checks, because a failing QVERIFY returns from cleanup at once.
    delete prompts_;
    prompts_ = nullptr;
    QVERIFY(!QGuiApplication::overrideCursor());
    KESTRIX_VERIFY_NO_WINDOW_LEFT();
}

ResultsWindow* ResultsWindowTestBase::Open(const QString& path, const SearchState& state) {
    search_.connect = kestrix::connectionStringFor(path);
    search_.state = state;
    ResultsWindow::showResults(&search_);
    ResultsWindow* report = ResultsWindow::current();
    // Null means that no window opened or that its work outlasted the wait.
    return report && Settled(report) ? report : nullptr;
}
