#pragma once

#include <QTableView>
#include <vector>

#include "results/SelectionText.h"

namespace kestrix {

// The result grid as the user works with it: a click on a header sorts by that column (again:
// the other way), cells, rows (by their numbers) and columns (Ctrl+click on the header,
// Ctrl+Space) are selected, and Ctrl+C copies the selection as tab-separated text
// (Ctrl+Shift+C with the column names). A cell that does not show whole has its text as its
// tooltip; a double-click or Enter on a cell asks for it in full (cellRequested).
class GridView : public QTableView {
    Q_OBJECT

public:
    explicit GridView(QWidget* parent = nullptr);

    void setSelectionModel(QItemSelectionModel* selectionModel) override;

    // The selection as rectangles of model rows and columns.
    std::vector<CellRange> selectedRanges() const;
    // The text a copy gives (see selectionText), and the copy itself.
    QString selectedText(bool withHeader) const;
    void copySelection(bool withHeader) const;
    // The tooltip of a cell: its text (the first kToolTipChars characters) when the column
    // shows less than the whole of it, else empty text.
    QString cellToolTip(const QModelIndex& index) const;

    static constexpr qsizetype kToolTipChars = 1000;

signals:
    void cellRequested(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // A selection of many ranges (rows picked on the plot) repaints the rows in sight of them,
    // found without Qt's work per range.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    // A Ctrl+click on a header selects its column instead of sorting.
    bool selectingColumn_ = false;
};

}  // namespace kestrix
