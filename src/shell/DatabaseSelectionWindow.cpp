/*
 * Lets the user pick a database and passes it on to the search window. load() replaces a window
 * still registered, runs the splash to its end and then shows the new window. The OK button and a
 * dropped file meet in openDatabase(), which closes this window once the search window has loaded.
 * The pointer behind current() is set on construction and cleared on close.
 */
#include "shell/DatabaseSelectionWindow.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "search/SearchWindow.h"
#include "shell/Program.h"
#include "shell/SplashScreen.h"
#include "ui/DroppedFile.h"
#include "ui/Logo.h"
#include "ui/Prompts.h"

namespace kestrix {

QString DatabaseSelectionWindow::strConnect;
const QString DatabaseSelectionWindow::kOpenFilter =
    QStringLiteral("Access file (*.mdb);;Access 2007 file (*.accdb);;All files (*)");

namespace {

// Does not own the window, which deletes itself on close. The constructor sets it, so current()
// already returns the new window while the splash is still running.
DatabaseSelectionWindow* loadedWindow = nullptr;

}  // namespace

DatabaseSelectionWindow* DatabaseSelectionWindow::load() {
    // Has to come before the constructor, which overwrites loadedWindow and would lose track of
    // the old window. With nothing loaded this deletes nullptr, which does nothing.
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
    setFixedSize(282, 183);
    setAcceptDrops(true);

    QFont bold = font();
    bold.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    bold.setStyleHint(QFont::SansSerif);
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    setFont(bold);

    promptLabel = new QLabel(QStringLiteral("Please Select A Database"), this);
    promptLabel->setObjectName(QStringLiteral("Label1"));
    promptLabel->setGeometry(16, 40, 250, 24);
    promptLabel->setAlignment(Qt::AlignCenter);

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(24, 120, 97, 33);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &DatabaseSelectionWindow::cmdOK_Click);

    cmdExit = new QPushButton(QStringLiteral("&Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    // Mirrors the left button's 24 pixel margin: 161 + 97 = 258, and 282 - 258 = 24.
    cmdExit->setGeometry(161, 120, 97, 33);
    connect(cmdExit, &QPushButton::clicked, this, &DatabaseSelectionWindow::cmdExit_Click);
}

DatabaseSelectionWindow::~DatabaseSelectionWindow() {
    // Deletion after a close is deferred, so a newer window may be registered by now; the
    // comparison keeps its entry.
    if (loadedWindow == this)
        loadedWindow = nullptr;
}

void DatabaseSelectionWindow::Form_Load() {
    SplashScreen::showModal();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // Centred in the area free of taskbars. A 282 by 183 frame in an area of 1920 by 1040 at
        // the origin gets its top left corner at (819, 428).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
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
    // Shown before this window closes, because by default Qt quits the application when its last
    // visible window closes.
    search->show();
    close();
}

void DatabaseSelectionWindow::cmdExit_Click() {
    Program::end();
}

// QDialog sends Esc here. Clicking the button runs cmdExit_Click(), so Esc ends the program rather
// than just hiding the dialog.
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

// Leaves out QDialog::closeEvent(), which would call reject() and so end the program. The pointer
// is cleared here because the object lives on until its deferred deletion, and current() must not
// return a closed window.
void DatabaseSelectionWindow::closeEvent(QCloseEvent* event) {
    if (loadedWindow == this)
        loadedWindow = nullptr;
    event->accept();
}

}  // namespace kestrix
