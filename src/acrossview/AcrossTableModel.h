#pragma once

#include <QAbstractTableModel>

#include "across/AcrossTables.h"

namespace kestrix {

// A table of the answer as the grid shows it: its header above, each cell's text, Null empty.
class AcrossTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(AcrossTable table);
    const AcrossTable& table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    AcrossTable table_;
};

}  // namespace kestrix
