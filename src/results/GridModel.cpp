#include "results/GridModel.h"

#include <algorithm>

namespace kestrix {

namespace {
constexpr int kDesignCols = 2;
}  // namespace

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent),
      header_(kDesignCols),
      data_(kDesignCols),
      widths_(kDesignCols, kDefaultColWidth) {}

void GridModel::setCols(int cols) {
    cols = std::max(cols, 1);
    if (cols == Cols()) {
        return;
    }
    beginResetModel();
    data_.setColumnCount(cols);
    header_.resize(cols);
    widths_.resize(std::size_t(cols), kDefaultColWidth);
    col_ = std::min(col_, cols - 1);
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
    if (row_ == 0) {
        header_[col_] = text;
        emit headerDataChanged(Qt::Horizontal, col_, col_);
        return;
    }
    data_.setCell(row_ - 1, col_, text.toStdString());
    const QModelIndex changed = index(int(row_ - 1), col_);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

int GridModel::ColWidth(int col) const {
    return col >= 0 && col < Cols() ? widths_[std::size_t(col)] : 0;
}

void GridModel::setColWidth(int col, int twips) {
    if (col < 0 || col >= Cols()) {
        return;
    }
    widths_[std::size_t(col)] = std::max(twips, 0);
    emit colWidthChanged(col);
}

void GridModel::AddItem(const QStringList& texts) {
    const int row = int(data_.rowCount());
    beginInsertRows({}, row, row);
    for (int c = 0; c < Cols(); ++c) {
        data_.appendCell(c < texts.size() ? texts[c].toStdString() : std::string());
    }
    endInsertRows();
}

bool GridModel::RemoveItem(qsizetype row) {
    if (row < 1 || row >= Rows()) {
        return false;
    }
    beginRemoveRows({}, int(row - 1), int(row - 1));
    data_.removeRow(row - 1);
    row_ = std::min(row_, Rows() - 1);
    endRemoveRows();
    return true;
}

QString GridModel::cellText(qsizetype row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) {
        return {};
    }
    return row == 0 ? header_[col] : data_.cellText(row - 1, col);
}

void GridModel::showResult(const QStringList& names, TextTable rows) {
    const int cols = std::max(int(names.size()), 1);
    beginResetModel();
    header_ = names;
    header_.resize(cols);
    data_ = std::move(rows);
    if (data_.columnCount() != cols) {
        data_.setColumnCount(cols);
    }
    widths_.resize(std::size_t(cols), kDefaultColWidth);
    for (int c = 0; c < int(names.size()); ++c) {
        if (const std::optional<int> width = fixedWidthFor(names[c])) {
            widths_[std::size_t(c)] = *width;
        }
    }
    row_ = std::min(row_, Rows() - 1);
    col_ = std::min(col_, cols - 1);
    endResetModel();
}

void GridModel::releaseDataRows() {
    beginResetModel();
    data_ = TextTable(data_.columnCount());
    row_ = 0;
    endResetModel();
}

std::optional<int> GridModel::fixedWidthFor(const QString& fieldName) {
    if (fieldName.startsWith(QLatin1String("Func"), Qt::CaseSensitive)) {
        return 12000;
    }
    if (fieldName.startsWith(QLatin1String("Name"), Qt::CaseSensitive)) {
        return 10000;
    }
    return std::nullopt;
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(data_.rowCount());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Cols();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return data_.cellText(index.row(), index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section >= 0 && section < Cols() ? QVariant(header_[section]) : QVariant();
    }
    return section + 1;
}

}  // namespace kestrix
