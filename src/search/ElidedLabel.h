#pragma once

#include <QLabel>

namespace kestrix {

// A one-line label that ends its text with "…" where the label is too narrow for it;
// text() stays the whole text, which the tool tip also shows.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrix
