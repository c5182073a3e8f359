#pragma once

// What the benchmarks of the results window search with: a search source of every class,
// prompts that answer every message silently, and a wait for the window's worker.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "project/SearchSource.h"
#include "query/SearchState.h"
#include "results/ResultsWindow.h"
#include "ui/Prompts.h"

namespace kestrix::bench {

// Answers every message silently, so nothing waits for a person.
class SilentPrompts : public Prompts {
public:
    using Prompts::message;
    void message(QWidget*, const QString& text, const QString&, MessageIcon,
                 const QString&) override {
        messages << text;
    }
    QString openFileName(QWidget*, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
    QStringList messages;
};

// A filtered search with every class of the benchmark project checked and the given criteria
// (none: every row of Results).
class EveryClass : public SearchSource {
public:
    explicit EveryClass(QString connect, QList<Criterion> criteria = {})
        : connect_(std::move(connect)), criteria_(std::move(criteria)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    SearchState currentSearch() const override {
        SearchState state;
        state.filterMode = true;
        state.filtered.classIds = {"Up", "Down", "Sig"};
        state.filtered.classChecked = {true, true, true};
        state.filtered.criteria = criteria_;
        return state;
    }
    void showValidationFailure(const QueryResult& result) override {
        std::fprintf(stderr, "search refused: %s\n", qPrintable(result.message));
    }

private:
    QString connect_;
    QList<Criterion> criteria_;
};

// The window searches and exports on its worker: waits until it is done.
inline void waitWhileWorking(const ResultsWindow* report) {
    while (report != nullptr && report->isWorking()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace kestrix::bench
