/*
 * Turns the design's measures into Qt fonts and pixel geometry, and fits windows to the primary
 * screen. The twips functions all round through twipsToPixels(int). The sizing functions work with
 * the available area, which leaves out taskbars and the like, and count the window's frame as well
 * as its client area. Without a screen, centring and moving do nothing and sizes are not limited
 * by it.
 */
#include "ui/WindowLayout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>

namespace kestrix {

namespace {

QStringList familiesOf(Face face) {
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                              QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")};
    switch (face) {
        case Face::Sans:
            return sans;
        case Face::MsSansSerif:
            return QStringList{QStringLiteral("MS Sans Serif")} + sans;
        case Face::Verdana:
            return {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")};
    }
    return sans;
}

}  // namespace

QFont windowFont(Face face, qreal points, bool bold, bool italic) {
    QFont font;
    font.setFamilies(familiesOf(face));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

int twipsToPixels(int twips) {
    // Dividing as double keeps the fraction for rounding: 100 twips are 6.67 pixels and give 7,
    // where integer division would give 6.
    return qRound(double(twips) / kTwipsPerPixel);
}

QRect twipsToPixels(int left, int top, int width, int height) {
    // Edges can differ by a pixel from a rounded sum: left 100 and width 100 give 7 + 7 = 14,
    // while 200 twips alone give 13.
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

void placeTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(twipsToPixels(left, top, width, height));
}

void centreOnScreen(QWidget* window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

namespace {

// What the window system adds around a window's client area, as far as it is known.
QSize frameAllowance(const QWidget* window) {
    const auto extra = [](const QWidget* w) {
        return w->frameGeometry().size() - w->geometry().size();
    };
    if (window->isVisible()) {
        return extra(window);
    }
    // Before a window is shown its frame isn't known, so the frame of another visible window
    // stands in. One with no extra width or no extra height is passed over.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && other->isVisible() && other->isWindow()) {
            const QSize around = extra(other);
            if (!around.isEmpty()) {
                return around;
            }
        }
    }
    return QSize(0, 0);
}

}  // namespace

QSize availableClientSize(const QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    return screen->availableGeometry().size() - frameAllowance(window);
}

void fitToScreen(QWidget* window, QSize wanted) {
    // The minimum size is applied last and wins over the screen: with 1000 pixels available, a
    // wanted width of 1200 becomes 1000, but 1100 if that is the minimum.
    window->resize(wanted.boundedTo(availableClientSize(window)).expandedTo(window->minimumSize()));
}

void keepOnScreen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    QPoint to = frame.topLeft();
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 1919, a frame
    // 800 wide at 1500 moves to 1920 - 800 = 1120. One 2000 wide would get -80, and the outer max
    // puts it at 0.
    to.setX(std::max(area.left(), std::min(to.x(), area.right() + 1 - frame.width())));
    to.setY(std::max(area.top(), std::min(to.y(), area.bottom() + 1 - frame.height())));
    if (to != frame.topLeft()) {
        window->move(to);
    }
}

}  // namespace kestrix
