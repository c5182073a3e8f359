/*
 * Turns mouse and key input on the result grid into sorting, selection and clipboard text. Plain
 * header clicks go through to Qt's own sorting, while an event filter on the header takes
 * Ctrl+clicks away from it to select columns. Copying reads the selection as ranges, has
 * selectionText write them out and puts the text on the clipboard.
 */
#include "results/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "results/GridModel.h"

namespace kestrix {

GridView::GridView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    QHeaderView* header = horizontalHeader();
    // No sort indicator until the first click: the rows show in the search's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicator's section, so the indicator has to be
    // cleared before this.
    setSortingEnabled(true);
    // A header is a scroll area, so its mouse events arrive at the viewport and not at the header
    // itself.
    header->viewport()->installEventFilter(this);
}

std::vector<CellRange> GridView::selectedRanges() const {
    std::vector<CellRange> ranges;
    // A view without a model has no selection model.
    if (!selectionModel()) {
        return ranges;
    }
    // Bottom and right are inclusive: rows 2 to 4 of column 1 give {2, 1, 4, 1}.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (range.isValid()) {
            ranges.push_back({range.top(), range.left(), range.bottom(), range.right()});
        }
    }
    return ranges;
}

QString GridView::selectedText(bool withHeader) const {
    // The cast gives null when no model is set or it is of another class, and the text is then
    // empty.
    const auto* grid = qobject_cast<const GridModel*>(model());
    return grid ? selectionText(*grid, selectedRanges(), withHeader) : QString();
}

void GridView::copySelection(bool withHeader) const {
    const QString text = selectedText(withHeader);
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

void GridView::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is dropped because the modifiers are compared for equality below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        copySelection(false);
        return;
    }
    if (event->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copySelection(true);
        return;
    }
    // As in spreadsheets: Ctrl+Space selects the column, Shift+Space the row of the current cell.
    if (event->key() == Qt::Key_Space && currentIndex().isValid() &&
        (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
        // Select without Clear adds the row or column to what is already selected.
        selectionModel()->select(currentIndex(),
                                 QItemSelectionModel::Select |
                                     (mods == Qt::ControlModifier ? QItemSelectionModel::Columns
                                                                  : QItemSelectionModel::Rows));
        return;
    }
    QTableView::keyPressEvent(event);
}

// Returning true keeps an event from the header. A Ctrl+press sets selectingColumn_, which
// swallows the events up to and including the release, so the header sees no click and does not
// sort. A plain press clears the flag and passes through.
bool GridView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (type == QEvent::MouseButtonPress) {
                selectingColumn_ =
                    mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier);
                const int column = horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
                if (selectingColumn_ && column >= 0 && model()->rowCount() > 0) {
                    const QModelIndex top = model()->index(0, column);
                    selectionModel()->select(
                        top, QItemSelectionModel::Select | QItemSelectionModel::Columns);
                    // NoUpdate moves the current cell without replacing the selection just made.
                    selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
                }
            }
            if (selectingColumn_) {
                selectingColumn_ = type != QEvent::MouseButtonRelease;
                return true;
            }
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace kestrix
