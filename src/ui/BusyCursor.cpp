#include "ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kestrix {

void SetBusyCursor(bool on) {
    if (on) {
        if (!IsBusyCursor()) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        }
        return;
    }
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

bool IsBusyCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

BusyCursor::BusyCursor() : owner_(!IsBusyCursor()) {
    SetBusyCursor(true);
}

BusyCursor::~BusyCursor() {
    Release();
}

void BusyCursor::Release() {
    if (owner_) {
        SetBusyCursor(false);
        owner_ = false;
    }
}

}  // namespace kestrix
