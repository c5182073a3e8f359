/*
 * Puts the wait pointer on Qt's stack of override cursors unless it is already on top, and lets a
 * guard take it away only if that guard found it off.
 */
#include "ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kestrix {

void SetBusyCursor(bool on) {
    if (on) {
        if (!isBusyCursor()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        return;
    }
    // Empties the whole stack, so overrides set by other code go too.
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool isBusyCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

BusyCursor::BusyCursor() : owner_(!isBusyCursor()) {
    SetBusyCursor(true);
}

BusyCursor::~BusyCursor() {
    release();
}

void BusyCursor::release() {
    if (owner_) {
        SetBusyCursor(false);
        owner_ = false;
    }
}

}  // namespace kestrix
