#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace kestrix {

// The Kestrix artwork, drawn rather than loaded: a micro-array chip of glowing spots beside
// the name, in the program's purple and teal.
class Logo {
public:
    // The chip alone, square.
    static QPixmap chip(int side);
    // The splash window's picture: the chip beside expression bars.
    static QPixmap splash(QSize size);
    // The search window's title picture: the chip and the word mark.
    static QPixmap banner(QSize size);
    // The window icon, at the usual sizes.
    static QIcon appIcon();
};

}  // namespace kestrix
