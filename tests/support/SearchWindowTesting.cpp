/*
 * Loads the search window through the shell's own program object and reads item texts from its
 * lists. The base class creates recording prompts before each test and drops them after the
 * windows are gone, so messages shown during deletion still reach them.
 */
#include "SearchWindowTesting.h"

#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include "db/Recordset.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/Program.h"
#include "shell/SplashScreen.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::SearchWindow;

SearchWindow* LoadOn(const QString& path) {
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

SearchWindowTestBase::SearchWindowTestBase() {
    kestrix::SplashScreen::setTimerInterval(1);
}

void SearchWindowTestBase::init() {
    prompts_.emplace();
}

void SearchWindowTestBase::cleanup() {
    // The names are taken before the windows are deleted, and checked last, since a failing
    // QVERIFY2 returns at once and would skip the rest.
    const QStringList left = LeftoverWindows();
    DeleteAllWindows();
    prompts_.reset();
    QVERIFY2(left.isEmpty(),
             qPrintable(QStringLiteral("windows left: ") + left.join(QStringLiteral(", "))));
}
