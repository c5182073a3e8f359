/*
 * Keeps the rows of a result in one table and shows them through two index lists, so a sort or a
 * column move rearranges numbers and leaves the cells where they are. Cell reads and edits take
 * shown places, which storedRow and storedColumn turn into places in the table. Header, types and
 * widths are held in shown order and change places together in permuteColumns. Edits of the data
 * rows go through rowsToChange, which first copies a table that a job still shares.
 */
#include "results/GridModel.h"

#include <algorithm>
#include <numeric>

#include "db/CellNumber.h"
#include "plot/PlotTable.h"
#include "results/GridSort.h"

namespace kestrix {

namespace {
constexpr int kDesignCols = 2;
}  // namespace

// types_ stays empty, which columnType reads as Unknown; asGiven_ is false, so showResultAgain
// refuses until a result has come.
GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent),
      header_(kDesignCols),
      data_(std::make_shared<TextTable>(kDesignCols)),
      widths_(kDesignCols, kDefaultColWidth),
      openWidths_(kDesignCols, false),
      fixedWidths_(kDesignCols, false) {}

// Leaves the table and columns_ to the caller. `cols` must be at least 1, or col_ would become -1.
void GridModel::resizeColumns(int cols) {
    header_.resize(cols);
    types_.resize(std::size_t(cols), JetType::Unknown);
    widths_.resize(std::size_t(cols), kDefaultColWidth);
    openWidths_.resize(std::size_t(cols), false);
    fixedWidths_.resize(std::size_t(cols), false);
    if (sortColumn_ >= cols) {
        sortColumn_ = -1;
    }
    col_ = std::min(col_, cols - 1);
}

void GridModel::setCols(int cols) {
    cols = std::max(cols, 1);
    if (cols == Cols()) {
        return;
    }
    beginResetModel();
    asGiven_ = false;
    // Must come before the count changes: columns_ lists the old columns, and a narrower table
    // would lack some of them.
    showStoredOrder();
    rowsToChange().setColumnCount(cols);
    resizeColumns(cols);
    endResetModel();
}

bool GridModel::setRow(qsizetype row) {
    if (row < 0 || row >= Rows()) {
        return false;
    }
    row_ = row;
    return true;
}

bool GridModel::setCol(int col) {
    if (col < 0 || col >= Cols()) {
        return false;
    }
    col_ = col;
    return true;
}

void GridModel::setText(const QString& text) {
    asGiven_ = false;
    if (row_ == 0) {
        header_[col_] = text;
        emit headerDataChanged(Qt::Horizontal, col_, col_);
        return;
    }
    // row_ counts the header as 0, hence the - 1. The rows are not sorted again, so an edited row
    // keeps its place.
    rowsToChange().setCell(storedRow(row_ - 1), storedColumn(col_), text.toStdString());
    const QModelIndex changed = index(int(row_ - 1), col_);
    emit dataChanged(changed, changed, {Qt::DisplayRole, kCellNumberRole});
}

int GridModel::ColWidth(int col) const {
    return col >= 0 && col < Cols() ? widths_[std::size_t(col)] : 0;
}

void GridModel::setColWidth(int col, int twips) {
    if (col < 0 || col >= Cols()) {
        return;
    }
    widths_[std::size_t(col)] = std::max(twips, 0);
    // Any width set here ends the open and the fixed state, until the next result sets them anew.
    openWidths_[std::size_t(col)] = false;
    fixedWidths_[std::size_t(col)] = false;
    emit colWidthChanged(col);
}

void GridModel::setColWidthByHand(int col, int twips) {
    if (col < 0 || col >= Cols()) {
        return;
    }
    // Columns with the same field name share one remembered width, the last one set.
    handWidths_.insert(header_[col], std::max(twips, 0));
    setColWidth(col, twips);
}

bool GridModel::widthIsOpen(int col) const {
    return col >= 0 && col < Cols() && openWidths_[std::size_t(col)];
}

bool GridModel::widthIsFixed(int col) const {
    return col >= 0 && col < Cols() && fixedWidths_[std::size_t(col)];
}

void GridModel::AddItem(const QStringList& texts) {
    const int row = int(data_->rowCount());
    beginInsertRows({}, row, row);
    asGiven_ = false;
    // Cell j of the row shown holds texts[j]; the table keeps its own column order.
    std::vector<int> shownAt(static_cast<std::size_t>(Cols()));
    // The inverse of storedColumn, as the row is appended in table order: with columns_ 2, 0, 1
    // shownAt is 1, 2, 0, and the texts a, b, c are appended as b, c, a.
    for (int c = 0; c < Cols(); ++c) {
        shownAt[std::size_t(storedColumn(c))] = c;
    }
    TextTable& rows = rowsToChange();
    for (int t = 0; t < Cols(); ++t) {
        const int c = shownAt[std::size_t(t)];
        rows.appendCell(c < texts.size() ? texts[c].toStdString() : std::string());
    }
    // The new row shows last even in a sorted grid.
    if (!order_.empty()) {
        order_.push_back(row);
    }
    endInsertRows();
}

bool GridModel::RemoveItem(qsizetype row) {
    if (row < 1 || row >= Rows()) {
        return false;
    }
    beginRemoveRows({}, int(row - 1), int(row - 1));
    asGiven_ = false;
    const qsizetype stored = storedRow(row - 1);
    rowsToChange().removeRow(stored);
    if (!order_.empty()) {
        // Later table rows move up by one, so their numbers drop: with order_ 2, 0, 1, removing
        // grid row 2 takes out table row 0 and leaves 1, 0.
        order_.erase(order_.begin() + std::ptrdiff_t(row - 1));
        for (qsizetype& r : order_) {
            r -= r > stored ? 1 : 0;
        }
    }
    row_ = std::min(row_, Rows() - 1);
    endRemoveRows();
    return true;
}

QString GridModel::cellText(qsizetype row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) {
        return {};
    }
    return row == 0 ? header_[col] : data_->cellText(storedRow(row - 1), storedColumn(col));
}

// No range check, unlike cellText; `dataRow` counts from 0 without the header.
std::string_view GridModel::shownCell(qsizetype dataRow, int col) const {
    return data_->cell(storedRow(dataRow), storedColumn(col));
}

void GridModel::showResult(const QStringList& names, TextTable rows, std::vector<JetType> types) {
    // A result without names still gets one column, with an empty name from resizeColumns.
    const int cols = std::max(int(names.size()), 1);
    if (rows.columnCount() != cols) {
        rows.setColumnCount(cols);
    }
    beginResetModel();
    data_ = std::make_shared<TextTable>(std::move(rows));
    // Needs the new data_ in place, as it reads the row and column counts from it.
    showHeader(names, std::move(types));
    endResetModel();
}

void GridModel::showHeader(const QStringList& names, std::vector<JetType> types) {
    const int cols = std::max(int(names.size()), 1);
    header_ = names;
    types_ = std::move(types);
    // Both lists belong to the previous result; applyMovedOrder below builds on columns_ and needs
    // it empty.
    order_.clear();
    columns_.clear();
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    resizeColumns(cols);
    for (int c = 0; c < cols; ++c) {
        // A width set by hand wins: FuncId gets 12000 and the fixed flag, but with 3000 set by
        // hand it gets 3000 and neither flag. A field with no width of either kind is open, at the
        // default for now.
        const auto hand = handWidths_.constFind(header_[c]);
        const std::optional<int> fixed = fixedWidthFor(header_[c]);
        openWidths_[std::size_t(c)] = hand == handWidths_.constEnd() && !fixed;
        fixedWidths_[std::size_t(c)] = hand == handWidths_.constEnd() && fixed;
        if (hand != handWidths_.constEnd()) {
            widths_[std::size_t(c)] = *hand;
        } else {
            widths_[std::size_t(c)] = fixed.value_or(kDefaultColWidth);
        }
    }
    // After the widths, so that they move along with their columns.
    applyMovedOrder();
    row_ = std::min(row_, Rows() - 1);
    asGiven_ = true;
}

TextTable& GridModel::rowsToChange() {
    // A count above 1 means a pointer from sharedDataRows is still held: its holder keeps the old
    // table and the grid goes on with the copy. A reference from dataRows does not count.
    if (data_.use_count() > 1) {
        data_ = std::make_shared<TextTable>(*data_);
    }
    return *data_;
}

bool GridModel::showResultAgain() {
    if (!asGiven_) {
        return false;
    }
    // The names and types in the rows' own column order, as the result gave them.
    QStringList names(header_.size());
    std::vector<JetType> types(std::size_t(Cols()), JetType::Unknown);
    // Must run before showHeader clears columns_. With columns_ 2, 0, 1 and the header C, A, B,
    // the names become A, B, C again.
    for (int c = 0; c < Cols(); ++c) {
        const int stored = storedColumn(c);
        names[stored] = header_[c];
        types[std::size_t(stored)] = columnType(c);
    }
    beginResetModel();
    showHeader(names, std::move(types));
    endResetModel();
    return true;
}

void GridModel::permuteColumns(const std::vector<int>& order) {
    const auto permuted = [&order](const auto& values) {
        std::remove_cvref_t<decltype(values)> result = values;
        for (std::size_t i = 0; i < order.size(); ++i) {
            result[qsizetype(i)] = values[qsizetype(order[i])];
        }
        return result;
    };
    // Both are read from the old state. newPlace is the inverse of `order`: with 1, 2, 0 the
    // column at 0 goes to 2, and a sort on column 0 becomes one on column 2.
    std::vector<int> stored(order.size());
    std::vector<int> newPlace(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        stored[i] = storedColumn(order[i]);
        newPlace[std::size_t(order[i])] = int(i);
    }
    header_ = permuted(header_);
    // types_ may still be empty, as the constructor leaves it, and permuted reads an entry for
    // each place.
    types_.resize(order.size(), JetType::Unknown);
    types_ = permuted(types_);
    widths_ = permuted(widths_);
    openWidths_ = permuted(openWidths_);
    fixedWidths_ = permuted(fixedWidths_);
    if (sortColumn_ >= 0) {
        sortColumn_ = newPlace[std::size_t(sortColumn_)];
    }
    if (col_ >= 0 && col_ < int(newPlace.size())) {
        col_ = newPlace[std::size_t(col_)];
    }
    // Stored order is kept as an empty list, which storedColumn and the exports take as no
    // reordering.
    bool asStored = true;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        asStored = asStored && stored[i] == int(i);
    }
    columns_ = asStored ? std::vector<int>() : std::move(stored);
}

void GridModel::showStoredOrder() {
    if (columns_.empty()) {
        return;
    }
    // The inverse of columns_: 2, 0, 1 gives 1, 2, 0, which puts the columns back to 0, 1, 2.
    // movedOrder_ stays for later results.
    std::vector<int> order(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        order[std::size_t(columns_[i])] = int(i);
    }
    permuteColumns(order);
}

void GridModel::applyMovedOrder() {
    if (movedOrder_.isEmpty()) {
        return;
    }
    // The places of the columns shown before take them in their moved order.
    std::vector<int> before;
    // Columns with remembered names trade places among themselves, the others stay. With
    // movedOrder_ C, A and a result A, B, C, `before` is 0, 2 and `moved` 2, 0; the order 2, 1, 0
    // shows C, B, A.
    for (int c = 0; c < Cols(); ++c) {
        if (movedOrder_.contains(header_[c])) {
            before.push_back(c);
        }
    }
    std::vector<int> moved = before;
    std::sort(moved.begin(), moved.end(), [this](int a, int b) {
        return movedOrder_.indexOf(header_[a]) < movedOrder_.indexOf(header_[b]);
    });
    std::vector<int> order(static_cast<std::size_t>(Cols()));
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = 0; i < before.size(); ++i) {
        order[std::size_t(before[i])] = moved[i];
    }
    permuteColumns(order);
}

bool GridModel::moveColumn(int from, int to) {
    if (from < 0 || from >= Cols() || to < 0 || to >= Cols()) {
        return false;
    }
    if (from == to) {
        return true;
    }
    // Qt's destination is the column before which the moved one goes.
    if (!beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to)) {
        return false;
    }
    std::vector<int> order(static_cast<std::size_t>(Cols()));
    std::iota(order.begin(), order.end(), 0);
    // `to` is the final place: of four columns, moving 0 to 2 gives 1, 2, 3 after the erase and 1,
    // 2, 0, 3 after the insert.
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, from);
    permuteColumns(order);
    // Replaces the whole list, so names from earlier results that are absent here are forgotten.
    movedOrder_ = header_;
    endMoveColumns();
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    emit headerDataChanged(Qt::Horizontal, first, last);
    for (int c = first; c <= last; ++c) {
        emit colWidthChanged(c);
    }
    return true;
}

void GridModel::releaseDataRows() {
    beginResetModel();
    asGiven_ = false;
    // A new table rather than an emptied one, so a job sharing the old one keeps its rows.
    data_ = std::make_shared<TextTable>(data_->columnCount());
    order_.clear();
    sortColumn_ = -1;
    row_ = 0;
    endResetModel();
}

JetType GridModel::columnType(int col) const {
    return col >= 0 && col < int(types_.size()) ? types_[std::size_t(col)] : JetType::Unknown;
}

void GridModel::sort(int column, Qt::SortOrder order) {
    column = column >= 0 && column < Cols() ? column : -1;
    // Without a sort column the direction does not matter.
    if (column == sortColumn_ && (column < 0 || order == sortOrder_)) {
        return;
    }
    // Sent before the persistent indexes are read, as views may create some in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const qsizetype n = data_->rowCount();
    // The sort starts from the order shown.
    std::vector<qsizetype> sorted;
    // The stable sort then keeps the previous one among equal cells: sorted by name, then by city,
    // the names stay in order within a city.
    if (column >= 0 && !order_.empty()) {
        sorted = order_;
    } else {
        sorted.resize(std::size_t(n));
        std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    }
    if (column >= 0) {
        sortRows(*data_, storedColumn(column), columnType(column), order == Qt::DescendingOrder,
                 sorted);
    }
    // Views keep their current cell and selection on the same records (found by the order
    // still shown).
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    if (!before.isEmpty()) {
        // The inverse of `sorted`: with 2, 0, 1, table row 0 is now shown at row 1.
        std::vector<qsizetype> newRowOf(static_cast<std::size_t>(n));
        for (qsizetype r = 0; r < n; ++r) {
            newRowOf[std::size_t(sorted[std::size_t(r)])] = r;
        }
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const qsizetype stored = storedRow(index.row());
            after << this->index(int(newRowOf[std::size_t(stored)]), index.column());
        }
    }
    // Not earlier, as storedRow above needs the old order_.
    order_ = column >= 0 ? std::move(sorted) : std::vector<qsizetype>();
    sortColumn_ = column;
    sortOrder_ = order;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ResultRows GridModel::shownRows() const {
    return ResultRows(header_, *data_, &types_, order_.empty() ? nullptr : &order_,
                      columns_.empty() ? nullptr : &columns_);
}

std::vector<qsizetype> GridModel::storedRows(const std::vector<qsizetype>& dataRows) const {
    std::vector<qsizetype> stored;
    stored.reserve(dataRows.size());
    for (const qsizetype r : dataRows) {
        stored.push_back(storedRow(r));
    }
    return stored;
}

// `stored` holds table rows, so a sort made after they were collected does not change which
// records they mean; RemoveItem can.
ResultRows GridModel::rowsOf(const std::vector<qsizetype>& stored) const {
    return ResultRows(header_, *data_, &types_, &stored, columns_.empty() ? nullptr : &columns_);
}

std::optional<int> GridModel::fixedWidthFor(const QString& fieldName) {
    // Only the beginning is compared: Function matches, func does not.
    if (fieldName.startsWith(QLatin1String("Func"), Qt::CaseSensitive)) {
        return 12000;
    }
    if (fieldName.startsWith(QLatin1String("Name"), Qt::CaseSensitive)) {
        return 10000;
    }
    return std::nullopt;
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(data_->rowCount());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Cols();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return data_->cellText(storedRow(index.row()), storedColumn(index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        // Text to the left, numbers to the right, as spreadsheets show them.
        const Qt::Alignment side =
            CellNumber::holdsNumbers(columnType(index.column())) ? Qt::AlignRight : Qt::AlignLeft;
        return int(side | Qt::AlignVCenter);
    }
    if (role == kCellNumberRole) {
        const std::optional<double> number =
            CellNumber::of(*data_, storedRow(index.row()), storedColumn(index.column()));
        // A cell without a number gives an empty QVariant, which a reader can tell from 0.
        return number ? QVariant(*number) : QVariant();
    }
    return {};
}

QHash<int, QByteArray> GridModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(kCellNumberRole, kCellNumberRoleName);
    return names;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < Cols() ? QVariant(header_[section]) : QVariant();
    }
    // Numbers follow the shown place, not the record, and equal the grid row, since row 0 is the
    // header.
    return section + 1;
}

}  // namespace kestrix
