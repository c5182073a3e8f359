/*
 * Takes over QLabel's painting to fit the text to the current width, so alignment, palette and
 * enabled state are passed on by hand.
 */
#include "search/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace kestrix {

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

}  // namespace kestrix
