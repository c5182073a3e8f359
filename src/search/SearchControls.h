#pragma once

#include <QWidget>

class QRadioButton;

namespace kestrix {

// How the search window's controls fit their captions and pair their option buttons.

// Controls keep their given place; one whose caption needs more room in this font than the
// design face needed grows to the right, so no caption is cut off.
void fitCaptions(QWidget* window);
// Makes two option buttons exclude each other, and only each other.
void exclusivePair(QWidget* owner, QRadioButton* first, QRadioButton* second);

}  // namespace kestrix
