/*
 * Asks for a database file and hands over to a search window on it. The OK button and a dropped
 * file both go through openDatabase(), which loads the search window and, when that succeeds, ends
 * in openLoaded(); a caller that has one loaded already enters there. loadedWindow tracks the
 * current instance from construction until it is closed or destroyed, while strConnect is static
 * and outlives it.
 */
#include "shell/DatabaseSelectionWindow.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QLabel>
#include <QPushButton>

#include "acrossview/AcrossWindow.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"
#include "shell/SplashScreen.h"
#include "ui/DialogFolders.h"
#include "ui/DroppedFile.h"
#include "ui/Logo.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"

namespace kestrix {

QString DatabaseSelectionWindow::strConnect;
const QString DatabaseSelectionWindow::kOpenFilter = QStringLiteral(
    "Access files (*.mdb *.accdb);;Access file (*.mdb);;Access 2007 file "
    "(*.accdb);;All files (*)");

namespace {

DatabaseSelectionWindow* loadedWindow = nullptr;

}  // namespace

DatabaseSelectionWindow* DatabaseSelectionWindow::load() {
    // The destructor clears loadedWindow before the constructor sets it again; with no window
    // loaded the delete does nothing.
    delete loadedWindow;
    auto* window = new DatabaseSelectionWindow;
    window->Form_Load();
    return window;
}

DatabaseSelectionWindow* DatabaseSelectionWindow::current() {
    return loadedWindow;
}

DatabaseSelectionWindow::DatabaseSelectionWindow(QWidget* parent) : QDialog(parent) {
    loadedWindow = this;
    setObjectName(QStringLiteral("frmDBSelect"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Database Selection"));
    setWindowIcon(Logo::appIcon());
    // The controls sit at absolute places that rely on this size: the buttons reach x 258 (161 +
    // 97) and the lowest ends at y 179 (157 + 22).
    setFixedSize(282, 183);
    setAcceptDrops(true);

    setFont(windowFont(Face::Sans, 9.75, true));

    promptLabel = place(new QLabel(QStringLiteral("Please Select A Database"), this), "Label1", 16,
                        40, 250, 24);
    promptLabel->setAlignment(Qt::AlignCenter);

    cmdOK = place(new QPushButton(QStringLiteral("&OK"), this), "cmdOK", 24, 120, 97, 33);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &DatabaseSelectionWindow::cmdOK_Click);

    cmdExit = place(new QPushButton(QStringLiteral("&Exit"), this), "cmdExit", 161, 120, 97, 33);
    connect(cmdExit, &QPushButton::clicked, this, &DatabaseSelectionWindow::cmdExit_Click);

    // The search across projects, in the free space below the buttons.
    auto* cmdAcross = place(new QPushButton(QStringLiteral("Across &Projects\u2026"), this),
                            "cmdAcross", 24, 157, 234, 22);
    cmdAcross->setFlat(true);
    connect(cmdAcross, &QPushButton::clicked, this, [this] { AcrossWindow::showFor(this); });
}

DatabaseSelectionWindow::~DatabaseSelectionWindow() {
    // Deletion after a close is deferred, so a newer window may have registered by now, and its
    // pointer must stay.
    if (loadedWindow == this)
        loadedWindow = nullptr;
}

void DatabaseSelectionWindow::Form_Load() {
    // Returns only once the splash has finished; current() already reports this window meanwhile.
    SplashScreen::showModal();
    centreOnScreen(this);
    show();
}

void DatabaseSelectionWindow::cmdOK_Click() {
    openDatabase(kestrix::Prompts::current().openFileName(this, kOpenFilter));
}

void DatabaseSelectionWindow::openDatabase(const QString& fileName) {
    // Formed on every press, also for a cancelled dialog.
    strConnect = kestrix::connectionStringFor(fileName);
    if (fileName.isEmpty())
        return;
    SearchWindow* search = nullptr;
    try {
        search = Program::instance().openSearchWindow(strConnect);
    } catch (const kestrix::DbError& error) {
        kestrix::Prompts::current().message(this, error.message(), QStringLiteral("Kestrix"),
                                            kestrix::MessageIcon::Critical, error.details());
        return;
    }
    openLoaded(fileName, search);
}

void DatabaseSelectionWindow::openLoaded(const QString& fileName, SearchWindow* search) {
    // Formed here too, since Program::openDroppedFile() arrives without passing through
    // openDatabase().
    strConnect = kestrix::connectionStringFor(fileName);
    DialogFolders::setDatabase(fileName);
    // Shown before this window closes, so that the closing one is not the last visible window,
    // which by Qt's default would quit the application.
    search->show();
    close();
}

void DatabaseSelectionWindow::cmdExit_Click() {
    Program::end();
}

void DatabaseSelectionWindow::reject() {
    cmdExit->click();
}

void DatabaseSelectionWindow::dragEnterEvent(QDragEnterEvent* event) {
    DroppedFile::acceptDrag(event);
}

void DatabaseSelectionWindow::dropEvent(QDropEvent* event) {
    DroppedFile::openAfterDrop(event, this,
                               [this](const QString& fileName) { openDatabase(fileName); });
}

// QDialog's own closeEvent() would call reject(), which here ends the program, so the base is not
// called. The pointer is cleared at once because WA_DeleteOnClose deletes the window only later.
void DatabaseSelectionWindow::closeEvent(QCloseEvent* event) {
    if (loadedWindow == this)
        loadedWindow = nullptr;
    event->accept();
}

}  // namespace kestrix
