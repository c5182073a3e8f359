/*
 * Opens a database in a search window and drives that window's own controls to reach one
 * identifier. openProjectAt() closes the windows open before, loads the new one, switches it to
 * the sequence search and picks the column. checkOnceRead() then polls until the values are read
 * and checks the matching rows.
 */
#include "shell/AcrossProject.h"

#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"
#include "ui/Prompts.h"

namespace kestrix {

namespace {

// How often the value read is looked at; it tells no one when it ends.
constexpr int kPollMs = 25;

void checkOnceRead(SearchWindow* search, const QString& identifier) {
    // The window owns the timer and is the connection's context, so deleting the window also ends
    // the polling.
    auto* poll = new QTimer(search);
    poll->setInterval(kPollMs);
    QObject::connect(poll, &QTimer::timeout, search, [search, poll, identifier] {
        if (search->isReadingValues()) {
            return;
        }
        // This runs inside the timer's own signal, so its deletion is left to the event loop.
        poll->deleteLater();
        const QStringList values = search->lstMatch->texts();
        // The loop goes on after a match: for "ab1", rows "AB1" and "Ab1" are both checked and the
        // view ends centred on the later one.
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i).compare(identifier, Qt::CaseInsensitive) == 0) {
                search->lstMatch->setChecked(i, true);
                // No filter is set after a read: the list's rows are its items.
                search->lstMatch->scrollTo(search->lstMatch->model()->index(i, 0),
                                           QAbstractItemView::PositionAtCenter);
            }
        }
    });
    poll->start();
}

}  // namespace

void openProjectAt(const QString& database, const QString& column, const QString& identifier) {
    if (SearchWindow* open = SearchWindow::current()) {
        open->close();
    }
    if (DatabaseSelectionWindow* selection = DatabaseSelectionWindow::current()) {
        selection->close();
    }
    DatabaseSelectionWindow::strConnect = connectionStringFor(database);
    SearchWindow* search = nullptr;
    try {
        search = Program::instance().openSearchWindow(DatabaseSelectionWindow::strConnect);
    } catch (const DbError& error) {
        Prompts::current().message(nullptr, error.message(), QStringLiteral("Kestrix"),
                                   MessageIcon::Critical, error.details());
        return;
    }
    search->show();
    // setChecked() emits no clicked(), so the handler is called directly; setCurrentRow() below
    // likewise needs its click handler called.
    search->optSeqSearch->setChecked(true);
    search->optSeqSearch_Click();
    for (int row = 0; row < search->lstSeqID->count(); ++row) {
        if (search->lstSeqID->item(row)->text() == column) {
            search->lstSeqID->setCurrentRow(row);
            search->lstSeqID_Click();
            checkOnceRead(search, identifier);
            return;
        }
    }
}

}  // namespace kestrix
