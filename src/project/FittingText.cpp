/*
 * Bounds a text to 12 lines of 200 UTF-16 units, adding an ellipsis when anything was dropped.
 */
#include "project/FittingText.h"

#include <QStringList>

namespace kestrix {

QString fittingText(const QString& text) {
    constexpr qsizetype kLines = 12;
    constexpr qsizetype kLineLength = 200;
    QStringList lines = text.split(u'\n');
    // Tested before mid() shortens the list; afterwards dropped lines would go unmarked.
    bool cut = lines.size() > kLines;
    lines = lines.mid(0, kLines);
    for (QString& line : lines) {
        if (line.size() > kLineLength) {
            line = line.left(kLineLength);
            cut = true;
        }
    }
    return cut ? lines.join(u'\n') + QStringLiteral(" \u2026") : text;
}

}  // namespace kestrix
