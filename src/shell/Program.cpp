#include "shell/Program.h"

#include <QApplication>
#include <memory>

#include "db/DbError.h"
#include "db/Recordset.h"

#include "results/ResultsWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "ui/Prompts.h"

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

void Program::openDroppedFile(const QString& fileName, SearchWindow* window) {
    // Loaded before anything else changes, so a file that cannot be read leaves the window
    // and the connection string its identifier picks read as they were.
    const QString connect = connectionStringFor(fileName);
    std::unique_ptr<SearchWindow> next;
    try {
        next.reset(openSearchWindow(connect));
    } catch (const DbError& error) {
        Prompts::current().message(window, error.message(), QStringLiteral("Kestrix"),
                                   MessageIcon::Critical, error.details());
        return;
    }
    next->hide();
    newDatabase();
    window->close();
    if (DatabaseSelectionWindow* selection = DatabaseSelectionWindow::current())
        selection->openLoaded(fileName, next.release());
}

void Program::end() {
    // Each window deletes itself when closed; none of them asks anything on the way.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

}  // namespace kestrix
