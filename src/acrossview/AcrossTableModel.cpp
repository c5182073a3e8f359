/*
 * Serves one AcrossTable to a Qt view as read-only display text, replacing the whole table inside
 * a model reset so that an attached view drops its old indexes and asks again.
 */
#include "acrossview/AcrossTableModel.h"

namespace kestrix {

void AcrossTableModel::setTable(AcrossTable table) {
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int AcrossTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children: the model is flat.
    return parent.isValid() ? 0 : int(table_.rows.rowCount());
}

int AcrossTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table_.header.size());
}

QVariant AcrossTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) {
        return {};
    }
    return table_.rows.cellText(index.row(), index.column());
}

QVariant AcrossTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Rows are numbered from 1, so section 0 shows 1.
    if (orientation == Qt::Vertical) {
        return section + 1;
    }
    return table_.header.value(section);
}

}  // namespace kestrix
