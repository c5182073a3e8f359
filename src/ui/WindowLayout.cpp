#include "ui/WindowLayout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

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
    return qRound(double(twips) / kTwipsPerPixel);
}

QRect twipsToPixels(int left, int top, int width, int height) {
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

}  // namespace kestrix
