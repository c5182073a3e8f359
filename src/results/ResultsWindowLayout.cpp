// The results window's layout: the field chooser, the grid's place and column widths, and the
// button panel, all kept in twips as the design gives them.

#include <QCheckBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <array>
#include <cmath>

#include "db/CellNumber.h"
#include "results/GridModel.h"
#include "results/ReportLayout.h"
#include "results/ResultsWindow.h"
#include "ui/WindowLayout.h"

namespace kestrix {

namespace {

// The widths a column may be fitted to, in pixels, and the characters of a cell measured for it.
// A column of numbers, dates, Yes/No values or GUIDs takes its widest value.
constexpr int kFitMin = 40;
constexpr int kFitMax = 320;
constexpr qsizetype kFitChars = 200;
// Wider than any value of those types.
constexpr int kWholeMax = 1000;
// Room right of the last column of boxes, in twips: as left of the first.
constexpr int kChooserMargin = 240;

// Columns whose values are short and must show whole: a cut number reads as another number.
bool showsWhole(JetType type) {
    return CellNumber::holdsNumbers(type) || type == JetType::DateTime ||
           type == JetType::ExtendedDate || type == JetType::Boolean || type == JetType::Guid;
}

// Statistics are fractional numbers; whole numbers are rather identifiers and positions.
bool holdsStatistic(JetType type) {
    return type == JetType::Double || type == JetType::Single || type == JetType::Decimal ||
           type == JetType::Currency;
}

// Measures the cells of a whole column by adding up the advances of their ASCII characters
// (values of numbers and dates are ASCII); any other cell is measured as text. The widest cell
// found is measured again as a whole at the end, so kerning cannot cut it.
class ColumnMeasure {
public:
    explicit ColumnMeasure(const QFont& font) : metrics_(font) {
        for (std::size_t c = 0; c < advances_.size(); ++c) {
            advances_[c] = metrics_.horizontalAdvance(QChar(char16_t(c)));
        }
    }

    // The widest cell of `column` in pixels, at most `limit` (where a text may stop counting),
    // over its first `most` rows.
    int widest(const TextTable& rows, int column, double limit, qsizetype most) const {
        double widest = 0;
        qsizetype widestRow = -1;
        for (qsizetype r = 0, n = std::min(rows.rowCount(), most); r < n; ++r) {
            const double width = cellWidth(rows.cell(r, column), limit);
            if (width > widest) {
                widest = width;
                widestRow = r;
            }
        }
        if (widestRow >= 0) {
            const QString text = rows.cellText(widestRow, column).left(kFitChars);
            widest = std::max(widest, metrics_.horizontalAdvance(text));
        }
        return int(std::ceil(std::min(widest, limit)));
    }

    // The width of `text` measured whole, at most `limit`.
    int measuredText(const QString& text, double limit) const {
        return int(std::ceil(std::min(metrics_.horizontalAdvance(text), limit)));
    }

    const std::array<double, 128>& advances() const { return advances_; }

private:
    double cellWidth(std::string_view cell, double limit) const {
        double width = 0;
        for (const char c : cell) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= advances_.size()) {
                const qsizetype bytes = std::min<qsizetype>(qsizetype(cell.size()), kFitChars * 4);
                return metrics_.horizontalAdvance(
                    QString::fromUtf8(cell.data(), bytes).left(kFitChars));
            }
            width += advances_[byte];
            if (width > limit) {
                return width;
            }
        }
        return width;
    }

    QFontMetricsF metrics_;
    std::array<double, 128> advances_{};
};

}  // namespace

// Every column is fitted to its first rows at once (a text column only to them: beyond its
// limit it is elided anyway).
qsizetype firstFitRows = 5000;

void ResultsWindow::setFirstFitRows(qsizetype rows) {
    firstFitRows = std::max<qsizetype>(rows, 1);
}

std::array<double, 128> ResultsWindow::asciiAdvances() const {
    return ColumnMeasure(grdResults->font()).advances();
}

std::vector<QString> ResultsWindow::widestWholeTexts(const TextTable& rows,
                                                     const std::vector<JetType>& types,
                                                     const std::array<double, 128>& advances,
                                                     const std::atomic<bool>* stop) {
    std::vector<QString> widest(types.size());
    for (std::size_t c = 0; c < types.size() && int(c) < rows.columnCount(); ++c) {
        if (!showsWhole(types[c])) {
            continue;
        }
        double most = -1;
        qsizetype widestRow = -1;
        for (qsizetype r = 0, n = rows.rowCount(); r < n; ++r) {
            if (stop != nullptr && r % 4096 == 0 && stop->load(std::memory_order_relaxed)) {
                return widest;
            }
            double width = 0;
            // Values of these types are ASCII; any other byte counts as a wide letter.
            for (const char ch : rows.cell(r, int(c))) {
                const auto byte = static_cast<unsigned char>(ch);
                width += byte < advances.size() ? advances[byte] : advances['W'];
            }
            if (width > most) {
                most = width;
                widestRow = r;
            }
        }
        if (widestRow >= 0) {
            widest[c] = rows.cellText(widestRow, int(c)).left(kFitChars);
        }
    }
    return widest;
}

int ResultsWindow::outerWidth() const {
    return frameGeometry().width() * kTwipsPerPixel;
}

int ResultsWindow::outerHeight() const {
    return frameGeometry().height() * kTwipsPerPixel;
}

void ResultsWindow::applyGeometry() {
    const TwipsRect& grid = geometry_.grid;
    placeTwips(grdResults, grid.left, grid.top, grid.width, grid.height);
    picButtons->move(twipsToPixels(geometry_.panelLeft), twipsToPixels(geometry_.panelTop));
}

void ResultsWindow::applyColWidth(int col) {
    const QScopedValueRollback applying(applyingWidths_, true);
    int width = twipsToPixels(grid_->ColWidth(col));
    if (fixedBound_ > 0 && grid_->widthIsFixed(col)) {
        width = std::min(width, fixedBound_);
    }
    grdResults->horizontalHeader()->resizeSection(col, width);
}

int ResultsWindow::boundFixedColumns() {
    // The viewport's width once the row numbers and a scroll bar take their room (the view
    // lays itself out later).
    const int frame = 2 * grdResults->frameWidth();
    const int room = grdResults->width() - frame -
                     grdResults->verticalHeader()->sizeHint().width() -
                     grdResults->verticalScrollBar()->sizeHint().width();
    const int least = twipsToPixels(GridModel::kDefaultColWidth);
    int bound = 0;
    int shortfall = 0;
    int others = 0;
    int fixedBefore = 0;
    for (int c = 0; c < grid_->Cols(); ++c) {
        if (grid_->widthIsFixed(c)) {
            ++fixedBefore;
            continue;
        }
        others += twipsToPixels(grid_->ColWidth(c));
        if (fixedBefore > 0 && holdsStatistic(grid_->columnType(c))) {
            bound = std::max(least, (room - others) / fixedBefore);
            shortfall = std::max(others + least * fixedBefore - room, 0);
            break;
        }
    }
    if (bound != fixedBound_) {
        fixedBound_ = bound;
        applyColWidths();
    }
    return shortfall;
}

void ResultsWindow::growToFirstStatistic() {
    const int shortfall = boundFixedColumns();
    const QScreen* screen = this->screen();
    if (shortfall <= 0 || !screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int frame = frameGeometry().width() - width();
    const int wanted = std::min(width() + shortfall, std::max(area.width() - frame, width()));
    if (wanted > width()) {
        resize(wanted, height());
        if (isVisible() && frameGeometry().right() > area.right()) {
            move(std::max(area.left(), area.right() - frameGeometry().width() + 1), y());
        }
    }
}

void ResultsWindow::applyColWidths() {
    for (int c = 0; c < grid_->Cols(); ++c) {
        applyColWidth(c);
    }
}

void ResultsWindow::fitOpenColumns() {
    fittedTwips_.assign(std::size_t(std::max(grid_->Cols(), 0)), -1);
    const ColumnMeasure measure(grdResults->font());
    const int padding =
        2 * (grdResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdResults) +
             1) +
        2;
    const QHeaderView* header = grdResults->horizontalHeader();
    for (int c = 0; c < grid_->Cols(); ++c) {
        if (!grid_->widthIsOpen(c)) {
            continue;
        }
        const bool whole = showsWhole(grid_->columnType(c));
        const int most = whole ? kWholeMax : kFitMax;
        const TextTable& rows = grid_->dataRows();
        // The rows' own column, which a move of the shown columns leaves where it is.
        const int stored = grid_->storedColumn(c);
        // Every column takes the widest of its first rows; a column of values that show whole
        // the widest over all rows too, once found (widenToWidest).
        const int values = measure.widest(rows, stored, double(most), firstFitRows) + padding + 1;
        const int width = std::max(header->sectionSizeHint(c), values);
        const int twips = std::clamp(width, kFitMin, most) * kTwipsPerPixel;
        grid_->setColWidth(c, twips);
        if (whole) {
            fittedTwips_[std::size_t(c)] = twips;
        }
    }
}

void ResultsWindow::widenToWidest() {
    if (widestTexts_.size() != std::size_t(grid_->Cols()) ||
        fittedTwips_.size() != std::size_t(grid_->Cols())) {
        return;
    }
    const ColumnMeasure measure(grdResults->font());
    const int padding =
        2 * (grdResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdResults) +
             1) +
        2;
    bool widened = false;
    for (int c = 0; c < grid_->Cols(); ++c) {
        const int fitted = fittedTwips_[std::size_t(c)];
        // A column fitted here and not changed since (by a drag) takes its widest value.
        if (fitted < 0 || grid_->ColWidth(c) != fitted) {
            continue;
        }
        const int stored = grid_->storedColumn(c);
        if (stored < 0 || std::size_t(stored) >= widestTexts_.size()) {
            continue;
        }
        const int width =
            measure.measuredText(widestTexts_[std::size_t(stored)], double(kWholeMax)) + padding +
            1;
        const int twips = std::clamp(width, kFitMin, kWholeMax) * kTwipsPerPixel;
        if (twips > fitted) {
            grid_->setColWidth(c, twips);
            fittedTwips_[std::size_t(c)] = twips;
            widened = true;
        }
    }
    // Wider numbers before the first statistic leave Func and Name less room.
    if (widened) {
        boundFixedColumns();
    }
}

void ResultsWindow::placeOnOpen(const QWidget* searchWindow) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (searchWindow && searchWindow->isVisible() && screen) {
        // Beside the search window, when both are in sight side by side there.
        const QRect search = searchWindow->frameGeometry();
        // Not shown yet, the window has no frame: it takes the search window's.
        const QSize frame =
            isVisible() ? frameGeometry().size()
                        : size() + searchWindow->frameGeometry().size() - searchWindow->size();
        const QPoint at = placeBeside(search, frame, screen->availableGeometry());
        if (!QRect(at, frame).intersects(search)) {
            move(at);
            return;
        }
    }
    centreOnScreen(this);
}

void ResultsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void ResultsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible() && frameGeometry().size() != laidOutOuter_) {
        Form_Resize();
    }
}

void ResultsWindow::LoadFieldChecks(const QStringList& columns) {
    const int n = int(columns.size());
    const int boxHeight = chkFields.front()->height() * kTwipsPerPixel;
    const int refreshHeight = cmdRefresh->height() * kTwipsPerPixel;
    const kestrix::FieldChooserLayout layout =
        kestrix::layoutFieldChecks(n, boxHeight, refreshHeight);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            auto* box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("chkFields"));
            box->setProperty("Index", i);
            chkFields.push_back(box);
        }
        QCheckBox* box = chkFields[std::size_t(i)];
        const TwipsRect& r = layout.boxes[std::size_t(i)];
        placeTwips(box, r.left, r.top, r.width, r.height);
        box->setText(columns.at(i));
        box->setChecked(true);
        box->setVisible(true);
    }
    cmdRefresh->move(cmdRefresh->x(), twipsToPixels(layout.refreshTop));
    lngGridTop = layout.gridTop;
    geometry_ = kestrix::belowChooser(geometry_, lngGridTop);
    applyGeometry();
    placeSearchNotice();
    fitChooser(layout);
}

// Every column of boxes in sight with its captions: the window grows to the right edge of the
// last one (as far as the screen allows), and a caption wider than its box has a tooltip.
void ResultsWindow::fitChooser(const FieldChooserLayout& layout) {
    int right = 0;
    for (const TwipsRect& box : layout.boxes) {
        right = std::max(right, box.left + box.width);
    }
    for (QCheckBox* box : chkFields) {
        const bool cut = box->sizeHint().width() > box->width();
        box->setToolTip(cut ? box->text() : QString());
    }
    const int wanted = twipsToPixels(right + kChooserMargin);
    if (wanted <= width()) {
        return;
    }
    const QScreen* screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int frame = frameGeometry().width() - width();
    const int most = area.isValid() ? area.width() - frame : wanted;
    resize(std::min(wanted, std::max(most, width())), height());
    if (area.isValid() && isVisible() && frameGeometry().right() > area.right()) {
        move(std::max(area.left(), area.right() - frameGeometry().width() + 1), y());
    }
}

void ResultsWindow::reloadFieldChecks(const QStringList& columns) {
    QHash<QString, bool> ticks;
    for (const QCheckBox* box : chkFields) {
        ticks.insert(box->text(), box->isChecked());
    }
    while (chkFields.size() > 1) {
        delete chkFields.back();
        chkFields.pop_back();
    }
    // The band above the grid is laid out anew; the grid's bottom edge stays.
    geometry_.grid.height += geometry_.grid.top;
    geometry_.grid.top = 0;
    LoadFieldChecks(columns);
    Form_Resize();
    for (QCheckBox* box : chkFields) {
        box->setChecked(ticks.value(box->text(), true));
    }
}

// Right of Refresh Data, level with it, as far as the grid's right edge.
void ResultsWindow::placeSearchNotice() {
    const int gap = twipsToPixels(120);
    const int left = cmdRefresh->x() + cmdRefresh->width() + gap;
    const int width = std::max(grdResults->x() + grdResults->width() - left, 0);
    lblSearchChanged->setGeometry(left, cmdRefresh->y(), width, cmdRefresh->height());
    // Within the padding and the border of its style.
    const int room = std::max(width - 14, 0);
    lblSearchChanged->setText(
        lblSearchChanged->fontMetrics().elidedText(noticeText_, Qt::ElideRight, room));
}

void ResultsWindow::Form_Resize() {
    const int panelWidth = picButtons->width() * kTwipsPerPixel;
    laidOutOuter_ = frameGeometry().size();
    geometry_ =
        kestrix::resizeGeometry(geometry_, outerWidth(), outerHeight(), lngGridTop, panelWidth);
    applyGeometry();
    placeSearchNotice();
    boundFixedColumns();
}

}  // namespace kestrix
