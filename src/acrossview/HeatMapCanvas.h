#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "across/AcrossTables.h"

namespace kestrix {

class HeatMapLayout;

// The heat map of a wide form on screen, drawn as it is exported and zoomed; a click on a cell
// names its row and column.
class HeatMapCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr double kZoom = 1.5;

    explicit HeatMapCanvas(QWidget* parent = nullptr);
    ~HeatMapCanvas() override;

    void setWide(const WideForm& wide);
    const WideForm& wide() const { return wide_; }
    // The cell under `point` (in the canvas's pixels): row and column, or -1s.
    std::pair<qsizetype, qsizetype> cellAt(const QPoint& point) const;
    // The centre of a cell, in the canvas's pixels.
    QPoint cellCentre(qsizetype row, qsizetype column) const;
    const QImage& image() const { return image_; }

    QSize sizeHint() const override;

signals:
    void cellClicked(qsizetype row, qsizetype column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    WideForm wide_;
    std::unique_ptr<HeatMapLayout> layout_;
    QImage image_;
};

}  // namespace kestrix
