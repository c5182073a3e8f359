/*
 * Gives window tests a fast splash screen, the paths of packed databases, and ways to list or
 * delete the windows a test leaves behind. Listing and deleting pick windows by the same rule and
 * both run pending deletions.
 */
#include "GuiTestBase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include "shell/SplashScreen.h"

using kestrix::SplashScreen;

namespace {

QString Existing(const QString& path) {
    return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

void RunPendingDeletions() {
    // deleteLater() normally waits for the event loop; sending its events now keeps windows
    // already on their way out from counting as leftovers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool IsKestrixWindow(const QWidget* w) {
    const QString name = w->objectName();
    return name.startsWith(QLatin1String("frm")) || name == QLatin1String("Form1");
}

}  // namespace

GuiTestBase::GuiTestBase() {
    SplashScreen::setTimerInterval(1);
}

QString GuiTestBase::PackedFixture(const QString& name) {
    return Existing(QStringLiteral(KESTRIX_TESTDATA_DIR "/") + name + QStringLiteral(".mdb"));
}

QStringList GuiTestBase::LeftoverWindows() {
    RunPendingDeletions();
    QStringList left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A hidden window counts only if its name marks it as the program's own, which leaves out
        // Qt's hidden helpers.
        if (w->isVisible() || IsKestrixWindow(w))
            left << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                               : w->objectName());
    }
    return left;
}

void GuiTestBase::DeleteAllWindows() {
    // Deleting one window may delete others it owns, so hold them by QPointer.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() || IsKestrixWindow(w))
            windows << w;
    }
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    RunPendingDeletions();
}
