/*
 * Finds and deletes the top-level windows a test leaves behind. Both jobs pick windows by the same
 * test, visible or named like an application window. Listing runs pending deletions first, so a
 * widget already given to deleteLater is not reported.
 */
#include "GuiTestBase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

void RunPendingDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Catches windows that are loaded but hidden, which isVisible alone would miss.
bool IsKestrixWindow(const QWidget* w) {
    const QString name = w->objectName();
    return name.startsWith(QLatin1String("frm")) || name == QLatin1String("Form1");
}

}  // namespace

QStringList GuiTestBase::LeftoverWindows() {
    RunPendingDeletions();
    QStringList left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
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
    // A pointer cleared by an earlier deletion yields null, and deleting null does nothing.
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    RunPendingDeletions();
}
