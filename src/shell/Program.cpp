#include "shell/Program.h"

#include <QApplication>

#include "results/ResultsWindow.h"
#include "shell/DatabaseSelectionWindow.h"

namespace kestrix {

namespace {

// The search window open now, read afresh at every call, so an open results window searches
// the database of whichever search window is loaded when it runs.
class OpenSearchWindow final : public SearchSource {
public:
    bool hasDatabase() const override { return SearchWindow::Current() != nullptr; }
    QString connectionString() const override {
        return SearchWindow::Current()->connectionString();
    }
    SearchState currentSearch() const override { return SearchWindow::Current()->currentSearch(); }
    void showValidationFailure(const QueryResult& result) override {
        SearchWindow::Current()->showValidationFailure(result);
    }
};

}  // namespace

Program& Program::instance() {
    static Program program;
    return program;
}

SearchWindow* Program::openSearchWindow(const QString& connect) {
    return SearchWindow::Load(connect, *this);
}

QString Program::chosenConnection() const {
    return DatabaseSelectionWindow::strConnect;
}

void Program::showResults() {
    static OpenSearchWindow openWindow;
    ResultsWindow::ShowResults(&openWindow);
}

void Program::newDatabase() {
    DatabaseSelectionWindow::Load()->show();
}

void Program::endProgram() {
    End();
}

void Program::End() {
    // Each window deletes itself when closed; none of them asks anything on the way.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

}  // namespace kestrix
