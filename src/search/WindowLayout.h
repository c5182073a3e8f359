#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QRadioButton;

namespace kestrix {

// How the search window builds itself: controls at their given places, in the design's face.

// The design's sans-serif face at `points`, or the nearest one installed.
QFont sansFont(qreal points, bool bold);

// Names `widget` and puts it at its place in its container.
template <typename W>
W* place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// Names `widget`, which holds values and is never shown.
template <typename W>
W* hidden(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    widget->hide();
    return widget;
}

// Controls keep their given place; one whose caption needs more room in this font than the
// design face needed grows to the right, so no caption is cut off.
void fitCaptions(QWidget* window);
void centreOnScreen(QWidget* window);
// Makes two option buttons exclude each other, and only each other.
void exclusivePair(QWidget* owner, QRadioButton* first, QRadioButton* second);

}  // namespace kestrix
