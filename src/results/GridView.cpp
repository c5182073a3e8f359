#include "results/GridView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include "results/GridModel.h"

namespace kestrix {

namespace {

// A tooltip wraps plain text only at the screen's width: long lines break at blanks here, and
// a text that would pass for markup is shown as the text it is.
QString toolTipLines(const QString& text) {
    constexpr qsizetype kLine = 80;
    QString lines;
    qsizetype lineStart = 0;
    qsizetype lastBlank = -1;
    lines.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n') {
            lineStart = lines.size() + 1;
            lastBlank = -1;
        } else if (c == u' ') {
            lastBlank = lines.size();
        }
        lines += c;
        if (lines.size() - lineStart > kLine && lastBlank > lineStart) {
            lines[lastBlank] = u'\n';
            lineStart = lastBlank + 1;
            lastBlank = -1;
        }
    }
    return Qt::mightBeRichText(lines) ? Qt::convertFromPlainText(lines) : lines;
}

// Over this many ranges (rows picked on the plot), a selection change repaints with less work
// per range than Qt's: its region for each range costs far more than the paint.
constexpr qsizetype kManyRanges = 64;

}  // namespace

GridView::GridView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    QHeaderView* header = horizontalHeader();
    // No sort indicator until the first click: the rows show in the search's order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
    // A header dragged elsewhere moves its column in the grid itself, so that everything that
    // reads the grid (export, copy, plot) follows the order shown; the header stays in the
    // grid's order.
    header->setSectionsMovable(true);
    connect(header, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        QHeaderView* h = horizontalHeader();
        {
            const QSignalBlocker quiet(h);
            h->moveSection(to, from);
        }
        if (auto* grid = qobject_cast<GridModel*>(model()); grid && grid->moveColumn(from, to)) {
            // The sort indicator stays on the column sorted.
            const QSignalBlocker quiet(h);
            h->setSortIndicator(grid->sortColumn(), grid->sortOrder());
        }
    });
    header->viewport()->installEventFilter(this);
    connect(this, &QAbstractItemView::doubleClicked, this, &GridView::cellRequested);
}

QString GridView::cellToolTip(const QModelIndex& index) const {
    if (!index.isValid()) {
        return {};
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) {
        return {};
    }
    const bool oneLine = !text.contains(u'\n') && !text.contains(u'\r');
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = columnWidth(index.column()) - 2 * margin;
    if (oneLine && fontMetrics().horizontalAdvance(text) <= room) {
        return {};
    }
    if (text.size() <= kToolTipChars) {
        return text;
    }
    return text.left(kToolTipChars) +
           QStringLiteral("\u2026\n(Double-click or Enter shows the whole cell.)");
}

bool GridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = cellToolTip(index);
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), toolTipLines(tip), viewport(), visualRect(index));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

void GridView::setSelectionModel(QItemSelectionModel* selectionModel) {
    QTableView::setSelectionModel(selectionModel);
    // A header works out its region range by range too, to repaint at most the sections in
    // sight: it repaints them whole instead. Where Qt's own connection cannot be found, it stays.
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        if (disconnect(selectionModel, SIGNAL(selectionChanged(QItemSelection, QItemSelection)),
                       header, SLOT(selectionChanged(QItemSelection, QItemSelection)))) {
            connect(selectionModel, &QItemSelectionModel::selectionChanged, header->viewport(),
                    qOverload<>(&QWidget::update));
        }
    }
}

QRegion GridView::visualRegionForSelection(const QItemSelection& selection) const {
    const QHeaderView* rows = verticalHeader();
    if (selection.size() <= kManyRanges || rows->sectionsMoved() || rows->sectionsHidden()) {
        return QTableView::visualRegionForSelection(selection);
    }
    // Only the ranges of the rows in sight have a region; each cell painted asks the selection
    // whether it is selected, so the rest of the viewport is not painted for nothing.
    const int first = rowAt(0);
    if (first < 0) {
        return {};
    }
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) {
        last = model()->rowCount(rootIndex()) - 1;
    }
    QItemSelection inSight;
    for (const QItemSelectionRange& range : selection) {
        if (range.top() <= last && range.bottom() >= first) {
            inSight.append(range);
        }
    }
    return QTableView::visualRegionForSelection(inSight);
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
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::Copy)) {
        copySelection(false);
        return;
    }
    if (event->key() == Qt::Key_C && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        copySelection(true);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        mods == Qt::NoModifier && currentIndex().isValid()) {
        emit cellRequested(currentIndex());
        return;
    }
    // As in spreadsheets: Ctrl+Space selects the column, Shift+Space the row of the current cell.
    if (event->key() == Qt::Key_Space && currentIndex().isValid() &&
        (mods == Qt::ControlModifier || mods == Qt::ShiftModifier)) {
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
