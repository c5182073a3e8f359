/*
 * Opens the search window on a database file and turns the items of its lists into plain string
 * lists for comparison.
 */
#include "SearchWindowTesting.h"

#include <QComboBox>
#include <QListWidget>

#include "db/Recordset.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

SearchWindow* LoadOn(const QString& path) {
    // strConnect is static and keeps this value after the call, so a later test finds it until
    // something sets another.
    DatabaseSelectionWindow::strConnect = kestrix::connectionStringFor(path);
    return kestrix::Program::instance().openSearchWindow(DatabaseSelectionWindow::strConnect);
}

QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
