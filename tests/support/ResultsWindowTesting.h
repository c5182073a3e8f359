#pragma once

#include <QString>
#include <QStringList>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "project/SearchSource.h"
#include "ui/BusyCursor.h"

namespace kestrix {
class GridModel;
class ResultsWindow;
}  // namespace kestrix

// Shared ground of the results window tests.

// A fixture packed from tests/data at build time; missing means the build is incomplete.
#define PACKED_FIXTURE(var, name)                         \
    const QString var = GuiTestBase::PackedFixture(name); \
    QVERIFY2(!var.isEmpty(), "tests/data/" name " was not packed")

// Waits until the results window's search or export has ended and its outcome is shown.
bool Settled(const kestrix::ResultsWindow* report);
#define SETTLED(report) QVERIFY2(Settled(report), "the search or the export did not end")

// The search window as the results window sees it, with a state each test sets.
class FakeSearch : public kestrix::SearchSource {
public:
    bool hasDatabase() const override { return open; }
    QString connectionString() const override { return connect; }
    kestrix::SearchState currentSearch() const override {
        ++searches;
        busyWhileSearching = kestrix::isBusyCursor();
        return state;
    }
    // Not a search: the count stays.
    kestrix::SearchState composedSearch() const override { return state; }
    void showValidationFailure(const kestrix::QueryResult& result) override {
        refused << result.message;
        busyWhenRefused = kestrix::isBusyCursor();
    }

    bool open = true;  // false: no search window is loaded
    QString connect;
    kestrix::SearchState state;
    mutable int searches = 0;
    mutable bool busyWhileSearching = false;
    QStringList refused;
    bool busyWhenRefused = true;
};

kestrix::SearchState ClassSearch(const QStringList& ids,
                                 const QList<kestrix::Criterion>& criteria = {});
kestrix::SearchState MatchSearch(const QString& column, const QStringList& values);

// The column names of a fixture's Results table, from the first line of its CSV source.
QStringList ResultsColumns(const QString& fixture);

// The grid's header row.
QStringList Header(const kestrix::GridModel& grid);

// A test class of the results window. Each test starts with fresh recording prompts and a
// fresh FakeSearch; after it the results window is closed, and no busy cursor and no window
// may be left.
class ResultsWindowTestBase : public GuiTestBase {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

protected:
    // Opens the results window on a fixture as "&View Results" does.
    kestrix::ResultsWindow* Open(const QString& path, const kestrix::SearchState& state);

    RecordingPrompts* prompts_ = nullptr;
    FakeSearch search_;
};
