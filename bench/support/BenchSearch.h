#pragma once

// What the benchmarks of the results window search with: a search source of every class and
// no criteria, and prompts that answer every message silently.

#include <QString>
#include <QStringList>
#include <cstdio>

#include "project/SearchSource.h"
#include "query/SearchState.h"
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

// A filtered search with every class of the benchmark project checked and no criteria: every
// row of Results.
class EveryClass : public SearchSource {
public:
    explicit EveryClass(QString connect) : connect_(std::move(connect)) {}
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return connect_; }
    SearchState currentSearch() const override {
        SearchState state;
        state.filterMode = true;
        state.filtered.classIds = {"Up", "Down", "Sig"};
        state.filtered.classChecked = {true, true, true};
        return state;
    }
    void showValidationFailure(const QueryResult& result) override {
        std::fprintf(stderr, "search refused: %s\n", qPrintable(result.message));
    }

private:
    QString connect_;
};

}  // namespace kestrix::bench
