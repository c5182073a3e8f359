#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

namespace kestrix {

// How the windows build themselves: the design's faces, controls at their given places, and
// the window centred on the screen.

// The faces of the design, each followed by the nearest ones that may be installed instead.
enum class Face {
    Sans,         // Liberation Sans, Arial, Nimbus Sans, DejaVu Sans
    MsSansSerif,  // MS Sans Serif, then as Sans
    Verdana,      // Verdana, DejaVu Sans
};

// `face` at `points`, bold and italic as asked.
QFont windowFont(Face face, qreal points, bool bold = false, bool italic = false);

// The design gives places in twips; 15 twips make one logical pixel.
constexpr int kTwipsPerPixel = 15;

// `twips` in pixels, rounded to the nearest.
int twipsToPixels(int twips);

// A place given in twips, each of its numbers rounded to pixels on its own.
QRect twipsToPixels(int left, int top, int width, int height);

// Names `widget` and puts it at its place in its container, in pixels.
template <typename W>
W* place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// Puts `widget` at a place given in twips.
void placeTwips(QWidget* widget, int left, int top, int width, int height);

// Names `widget` and puts it at a place given in twips.
template <typename W>
W* placeTwips(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    placeTwips(static_cast<QWidget*>(widget), left, top, width, height);
    return widget;
}

// Names `widget`, which holds values and is never shown.
template <typename W>
W* hidden(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    widget->hide();
    return widget;
}

// Moves `window`, frame included, to the middle of the primary screen's available area.
void centreOnScreen(QWidget* window);

// The largest size `window` may take so that it, frame included, fits the primary screen's
// available area. The frame is the window's own once shown, else that of another open window.
QSize availableClientSize(const QWidget* window);

// Resizes `window` to `wanted`, or as much of it as fits the available area of the screen.
void fitToScreen(QWidget* window, QSize wanted);

// Moves `window`, once its frame is known, as little as it takes for the frame to lie within
// the available area of the screen (its top-left corner first, where the frame is larger).
void keepOnScreen(QWidget* window);

}  // namespace kestrix
