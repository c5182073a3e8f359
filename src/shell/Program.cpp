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
    bool hasDatabase() const override { return SearchWindow::current() != nullptr; }
    QString connectionString() const override {
        return SearchWindow::current()->connectionString();
    }
    SearchState currentSearch() const override { return SearchWindow::current()->currentSearch(); }
    void showValidationFailure(const QueryResult& result) override {
        SearchWindow::current()->showValidationFailure(result);
    }
};

}  // namespace

Program& Program::instance() {
    static Program program;
    return program;
}

SearchWindow* Program::openSearchWindow(const QString& connect) {
    return SearchWindow::load(connect, *this);
}

QString Program::chosenConnection() const {
    return DatabaseSelectionWindow::strConnect;
}

void Program::showResults() {
    static OpenSearchWindow openWindow;
    ResultsWindow::showResults(&openWindow, SearchWindow::current());
}

void Program::newDatabase() {
    DatabaseSelectionWindow::load()->show();
}

void Program::endProgram() {
    end();
}

void Program::openDroppedFile(const QString& fileName) {
    if (DatabaseSelectionWindow* selection = DatabaseSelectionWindow::current())
        selection->openDatabase(fileName);
}

void Program::end() {
    // Each window deletes itself when closed; none of them asks anything on the way.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

}  // namespace kestrix
