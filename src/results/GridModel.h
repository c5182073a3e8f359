#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/TextTable.h"

namespace kestrix {

// The result grid: a rectangle of text cells whose row 0 is the header row (the fixed row),
// with a current cell and a width per column in twips. Rows below the header live in one
// TextTable. As a Qt model, row 0 is the horizontal header and model row r is grid row r + 1.
class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Width of a column whose width was never set.
    static constexpr int kDefaultColWidth = 1200;

    explicit GridModel(QObject* parent = nullptr);

    // Grid operations.
    qsizetype Rows() const { return 1 + data_.rowCount(); }
    int Cols() const { return data_.columnCount(); }
    // At least one column; existing rows stay, cells of removed columns go, added cells are empty.
    void setCols(int cols);
    qsizetype Row() const { return row_; }
    int Col() const { return col_; }
    // Selects the current cell; false (and nothing changes) when out of range.
    bool setRow(qsizetype row);
    bool setCol(int col);
    // Text of the current cell.
    QString Text() const { return cellText(row_, col_); }
    void setText(const QString& text);
    int ColWidth(int col) const;
    void setColWidth(int col, int twips);
    // Appends a row after the last one, cell j holding texts[j] (empty where the list is short).
    void AddItem(const QStringList& texts);
    // Removes a data row (row 0 is never removed); false when `row` is not a data row.
    bool RemoveItem(qsizetype row);

    // The text of any cell; empty for a Null value.
    QString cellText(qsizetype row, int col) const;

    // A search result in one step: the header of field names, the records as data rows (taken
    // over without a copy), and the fixed widths of FixedWidthFor. Widths of other columns stay.
    void showResult(const QStringList& names, TextTable rows);
    // Drops the data rows (the header row stays) ahead of a new result, so that two results
    // are never held at once.
    void releaseDataRows();

    // Direct reads for the export.
    const QStringList& headerCells() const { return header_; }
    const TextTable& dataRows() const { return data_; }

    // 12000 twips for a name beginning with "Func", 10000 for "Name" (letter case counts).
    static std::optional<int> fixedWidthFor(const QString& fieldName);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The width of one column changed; after a model reset every width may have changed.
    void colWidthChanged(int col);

private:
    QStringList header_;
    TextTable data_;
    std::vector<int> widths_;
    qsizetype row_ = 0;
    int col_ = 0;
};

}  // namespace kestrix
