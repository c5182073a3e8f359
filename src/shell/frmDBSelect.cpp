/*
 * Lets the user choose a database and hands over to the search window. Load() replaces the current
 * window with a new one, whose Form_Load() runs Form1 modally before the window appears. OK asks
 * for a file and passes its name to OpenDatabase(), which fills the shared strConnect, loads
 * frmMain and then closes this window; a DbError leaves it open for another try. Exit and Esc go
 * to Program::End() instead.
 */
#include "shell/frmDBSelect.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "search/frmMain.h"
#include "shell/Form1.h"
#include "shell/Logo.h"
#include "shell/Program.h"
#include "shell/Prompts.h"

QString frmDBSelect::strConnect;

namespace {

frmDBSelect* current = nullptr;

}  // namespace

frmDBSelect* frmDBSelect::Load() {
    // The old window's destructor clears current; the constructor below then sets it to the new
    // one.
    delete current;
    auto* window = new frmDBSelect;
    window->Form_Load();
    return window;
}

frmDBSelect* frmDBSelect::Current() {
    return current;
}

frmDBSelect::frmDBSelect(QWidget* parent) : QDialog(parent) {
    current = this;
    setObjectName(QStringLiteral("frmDBSelect"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Database Selection"));
    setWindowIcon(Logo::AppIcon());
    setFixedSize(282, 183);

    QFont bold = font();
    bold.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    bold.setStyleHint(QFont::SansSerif);
    bold.setPointSizeF(9.75);
    bold.setBold(true);
    setFont(bold);

    Label1 = new QLabel(QStringLiteral("Please Select A Database"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 40, 250, 24);
    Label1->setAlignment(Qt::AlignCenter);

    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(24, 120, 97, 33);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &frmDBSelect::cmdOK_Click);

    cmdExit = new QPushButton(QStringLiteral("&Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(161, 120, 97, 33);
    connect(cmdExit, &QPushButton::clicked, this, &frmDBSelect::cmdExit_Click);
}

frmDBSelect::~frmDBSelect() {
    if (current == this)
        current = nullptr;
}

void frmDBSelect::Form_Load() {
    Form1::ShowModal();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void frmDBSelect::cmdOK_Click() {
    OpenDatabase(
        kestrix::Prompts::Current().OpenFileName(this, QStringLiteral("Access file (*.mdb)")));
}

void frmDBSelect::OpenDatabase(const QString& fileName) {
    // Formed on every press, also for a cancelled dialog.
    strConnect = kestrix::ConnectionStringFor(fileName);
    if (fileName.isEmpty())
        return;
    frmMain* search = nullptr;
    try {
        search = frmMain::Load();
    } catch (const kestrix::DbError& error) {
        kestrix::Prompts::Current().Message(this, error.message(), QStringLiteral("Kestrix"),
                                            kestrix::MessageIcon::Critical);
        return;
    }
    search->show();
    // The search window is already shown, so closing this one does not leave the application
    // without a visible window, at which Qt quits by default.
    close();
}

void frmDBSelect::cmdExit_Click() {
    Program::End();
}

void frmDBSelect::reject() {
    cmdExit->click();
}

void frmDBSelect::closeEvent(QCloseEvent* event) {
    // WA_DeleteOnClose deletes the window later, from the event loop, so Current() must stop
    // returning it now.
    if (current == this)
        current = nullptr;
    // QDialog::closeEvent is left out on purpose: it would call reject() and so end the program
    // when OpenDatabase() closes the window.
    event->accept();
}
