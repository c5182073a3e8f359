#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "db/TextTable.h"
#include "export/ResultRows.h"
#include "format/JetType.h"

namespace kestrix {

// The result grid: a rectangle of text cells whose row 0 is the header row (the fixed row),
// with a current cell and a width per column in twips. Rows below the header live in one
// TextTable; they are shown in the order of the last sort, which the grid operations and the
// export follow. As a Qt model, row 0 is the horizontal header and model row r is grid row r + 1.
class GridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Width of a column whose width was never set.
    static constexpr int kDefaultColWidth = 1200;

    explicit GridModel(QObject* parent = nullptr);

    // Grid operations.
    qsizetype Rows() const { return 1 + data_->rowCount(); }
    int Cols() const { return data_->columnCount(); }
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
    // The UTF-8 text of data row `dataRow` (model row) as shown.
    std::string_view shownCell(qsizetype dataRow, int col) const;

    // A search result in one step: the header of field names, the records as data rows (taken
    // over without a copy) in the order the search gave them, and the Jet type of each column.
    // A column takes the width set by hand for its field, else the fixed width of
    // FixedWidthFor, else it is left open for the view to fit to its content.
    void showResult(const QStringList& names, TextTable rows, std::vector<JetType> types = {});
    // Drops the data rows (the header row stays) ahead of a new result, so that two results
    // are never held at once.
    void releaseDataRows();
    // Whether the header and the rows are still those showResult was given: no cell set, no row
    // added or removed, no column count changed since (sorts and moves change nothing in them).
    bool holdsResultAsGiven() const { return asGiven_; }
    // Shows the rows it holds again as showResult would show them anew: in the search's order,
    // the widths of the fields set anew. False (and nothing changes) unless holdsResultAsGiven.
    bool showResultAgain();

    // The column's Jet type; Unknown when the grid was filled without types.
    JetType columnType(int col) const;

    // A width the user gave the column by hand: it follows the column's field to later results.
    void setColWidthByHand(int col, int twips);
    // True while no width of its own was set for the column since the last result.
    bool widthIsOpen(int col) const;
    // True while the column has the width of FixedWidthFor from the last result.
    bool widthIsFixed(int col) const;

    // Sorts the data rows stably on `column` as its type compares (see sortRows), starting from
    // the order shown; a column below 0 brings back the order of the search.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Moves the column shown at `from` to `to`, the columns between shifting by one, as a drag
    // of its header does. Everything that reads the grid by column (cells, header, widths,
    // types, the sort, the export, a copy) follows the order shown. The order is kept, by field
    // name, for later results: columns shown before keep their order among themselves, new ones
    // come at their place in the result. False when either end is out of range.
    bool moveColumn(int from, int to);
    // The TextTable column shown as column `col`.
    int storedColumn(int col) const {
        return columns_.empty() || col < 0 || col >= int(columns_.size())
                   ? col
                   : columns_[std::size_t(col)];
    }
    // The TextTable column of every column shown, in order; empty while they show as stored.
    const std::vector<int>& storedColumns() const { return columns_; }

    // The rows as shown, for the export; valid until the grid changes.
    ResultRows shownRows() const;
    // The TextTable row numbers of model rows.
    std::vector<qsizetype> storedRows(const std::vector<qsizetype>& dataRows) const;
    // The given rows (from storedRows) in the given order, for the export.
    ResultRows rowsOf(const std::vector<qsizetype>& stored) const;

    // Direct reads for the export.
    const QStringList& headerCells() const { return header_; }
    const TextTable& dataRows() const { return *data_; }
    // The data rows as they are now, to be read on other threads: the grid's changes after
    // this leave them as they were.
    std::shared_ptr<const TextTable> sharedDataRows() const { return data_; }

    // 12000 twips for a name beginning with "Func", 10000 for "Name" (letter case counts).
    static std::optional<int> fixedWidthFor(const QString& fieldName);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // The roles of any model and kCellNumberRole, which data() answers with CellNumber::of.
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The width of one column changed; after a model reset every width may have changed.
    void colWidthChanged(int col);

private:
    qsizetype storedRow(qsizetype dataRow) const {
        return order_.empty() ? dataRow : order_[std::size_t(dataRow)];
    }
    // The data rows, to change: a copy of their own first while a job shares them.
    TextTable& rowsToChange();
    // Everything but the rows as a new result shows it: `names` and `types` in the rows'
    // column order, the search's order, the widths of the fields. Within a model reset.
    void showHeader(const QStringList& names, std::vector<JetType> types);
    void resizeColumns(int cols);
    // Puts the per-column state in the order `order` gives (order[i]: the column now at i).
    void permuteColumns(const std::vector<int>& order);
    // The columns back in their stored order, the order moves gave forgotten for this result.
    void showStoredOrder();
    // The order of the last moves over the columns of this result.
    void applyMovedOrder();

    QStringList header_;
    // Shared with the jobs that read it; copied before a change while it is.
    std::shared_ptr<TextTable> data_;
    std::vector<JetType> types_;
    // The TextTable row shown at each model row; empty while the rows show as stored.
    std::vector<qsizetype> order_;
    // The TextTable column shown at each model column; empty while they show as stored.
    std::vector<int> columns_;
    // The field names in the order the user last moved them to; empty until a move.
    QStringList movedOrder_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> widths_;
    std::vector<bool> openWidths_;
    std::vector<bool> fixedWidths_;
    // Widths set by hand, by field name.
    QHash<QString, int> handWidths_;
    qsizetype row_ = 0;
    int col_ = 0;
    bool asGiven_ = false;
};

}  // namespace kestrix
