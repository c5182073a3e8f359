/*
 * Paints the program's pictures at whatever size is asked for. Each picture starts as a
 * transparent pixmap, on which paintChip() draws the chip; the splash adds paintBars() and the
 * banner adds two lines of text. Positions and sizes are mostly derived from the requested size,
 * with a few fixed margins in pixels, so the pictures need room for those margins.
 */
#include "ui/Logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <iterator>

namespace kestrix {

namespace {

const QColor kPurple(148, 36, 82);
const QColor kTeal(0, 138, 156);
constexpr int kSpots = 6;

// Spot colours of a two-colour array: red (up) through yellow to green (down), a fixed pattern.
QColor spotColour(int row, int col) {
    // The remainder scatters the levels over the grid but gives the same picture on every run. Row
    // 2, column 3 gives 14 + 15 + 18 = 47, level 2, so t is 0.25 and green is 0.575: an orange.
    const int level = (row * 7 + col * 5 + row * col * 3) % 9;  // 0..8
    const double t = level / 8.0;
    if (t < 0.5)
        return QColor::fromRgbF(0.85, 0.25 + 1.3 * t, 0.15);
    // Both formulas meet near yellow: at t = 0.5 red is 0.85 and green 0.9. At t = 1 red has
    // dropped to 0.15 and green to 0.75.
    return QColor::fromRgbF(0.85 - 1.4 * (t - 0.5), 0.9 - 0.3 * (t - 0.5), 0.2);
}

void paintChip(QPainter& p, const QRectF& r) {
    const qreal radius = r.width() * 0.12;
    QLinearGradient body(r.topLeft(), r.bottomRight());
    body.setColorAt(0, QColor(38, 46, 70));
    body.setColorAt(1, QColor(16, 20, 34));
    // The outline scales with the chip but stays at least one pixel wide, which matters for chips
    // under 40 pixels.
    p.setPen(QPen(kTeal, qMax<qreal>(1.0, r.width() / 40.0)));
    p.setBrush(body);
    p.drawRoundedRect(r, radius, radius);

    const qreal margin = r.width() * 0.14;
    // A chip 100 wide has a margin of 14 and a pitch of 12, so the first spot's centre lies 20
    // from the left edge.
    const qreal pitch = (r.width() - 2 * margin) / kSpots;
    p.setPen(Qt::NoPen);
    for (int row = 0; row < kSpots; ++row) {
        for (int col = 0; col < kSpots; ++col) {
            const QPointF c(r.left() + margin + pitch * (col + 0.5),
                            r.top() + margin + pitch * (row + 0.5));
            const QColor colour = spotColour(row, col);
            QRadialGradient glow(c, pitch * 0.5);
            glow.setColorAt(0, colour.lighter(150));
            glow.setColorAt(0.6, colour);
            // The same colour with zero alpha lets the glow fade out without changing hue. The
            // ellipse below stops at 0.45 of the pitch, a little inside the gradient's 0.5, which
            // leaves a gap between neighbours.
            glow.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
            p.setBrush(glow);
            p.drawEllipse(c, pitch * 0.45, pitch * 0.45);
        }
    }
}

// Expression bars beside the chip: the measured results the program browses.
void paintBars(QPainter& p, const QRectF& r) {
    const qreal heights[] = {0.45, 0.8, 0.6, 1.0, 0.7};
    const int bars = int(std::size(heights));
    const qreal pitch = r.width() / bars;
    for (int i = 0; i < bars; ++i) {
        const qreal h = r.height() * heights[i];
        // y grows downwards, so a bar's top is the bottom edge minus its height. The bar takes 0.7
        // of its pitch, with 0.15 free on either side.
        const QRectF bar(r.left() + pitch * i + pitch * 0.15, r.bottom() - h, pitch * 0.7, h);
        QLinearGradient fill(bar.bottomLeft(), bar.topLeft());
        fill.setColorAt(0, kPurple);
        fill.setColorAt(1, kTeal);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(bar, 2, 2);
    }
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.drawLine(QPointF(r.left(), r.bottom() + 1.5), QPointF(r.right(), r.bottom() + 1.5));
}

QPixmap transparent(QSize size) {
    QPixmap pixmap(size);
    // A new QPixmap has undefined contents, so it must be filled before anything is painted on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap Logo::chip(int side) {
    QPixmap pixmap = transparent(QSize(side, side));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintChip(p, QRectF(1, 1, side - 2, side - 2));
    return pixmap;
}

QPixmap Logo::splash(QSize size) {
    QPixmap pixmap = transparent(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = size.height() - 6;
    paintChip(p, QRectF(4, 3, side, side));
    // For a 200 by 60 splash the chip is 54 wide and ends at 58; the bars run from 66 to 194 and
    // stand on 48, leaving room for the base line below them.
    paintBars(p, QRectF(side + 12, 10, size.width() - side - 18, size.height() - 22));
    return pixmap;
}

QPixmap Logo::banner(QSize size) {
    QPixmap pixmap = transparent(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal side = size.height() - 16;
    const QRectF chip(18, 9, side, side);
    paintChip(p, chip);

    const qreal textLeft = chip.right() + 16;
    QFont word;
    word.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    word.setStyleHint(QFont::SansSerif);
    word.setBold(true);
    word.setPixelSize(int(size.height() * 0.42));
    word.setLetterSpacing(QFont::PercentageSpacing, 108);
    p.setFont(word);
    p.setPen(kPurple);
    const QRectF wordBox(textLeft, 6, size.width() - textLeft - 8, size.height() * 0.55);
    p.drawText(wordBox, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("KESTRIX"));

    // Copied from the word mark's font to keep its families, so weight and letter spacing have to
    // be set back.
    QFont tag = word;
    tag.setBold(false);
    tag.setItalic(true);
    tag.setLetterSpacing(QFont::PercentageSpacing, 100);
    tag.setPixelSize(int(size.height() * 0.16));
    p.setFont(tag);
    p.setPen(kTeal);
    const QRectF tagBox(textLeft + 2, wordBox.bottom() + 2, wordBox.width(), size.height() * 0.25);
    p.drawText(tagBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("micro-array results browser"));

    p.setPen(QPen(kTeal, 2));
    p.drawLine(QPointF(textLeft, wordBox.bottom()), QPointF(size.width() - 12, wordBox.bottom()));
    return pixmap;
}

QIcon Logo::appIcon() {
    QIcon icon;
    // Each size is painted afresh rather than scaled down from one large picture, so Qt can pick a
    // close match.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(chip(side));
    return icon;
}

}  // namespace kestrix
