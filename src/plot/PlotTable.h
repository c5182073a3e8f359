#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QAbstractItemModel;

namespace kestrix {

class TextTable;

// The item role of a model that gives each cell's number as read from its stored value
// (CellNumber): a double, or an invalid QVariant for no number. A model that answers it lists
// it in roleNames(); ModelPlotTable reads the numbers of such a model through it, so the
// window's figure draws what kestrix-search's does, not the shown text's 15 digits.
inline constexpr int kCellNumberRole = Qt::UserRole + 1;
inline constexpr char kCellNumberRoleName[] = "cellNumber";

// The rows a figure is drawn from, in the order they are shown: a result's rows or a grid's.
class PlotTable {
public:
    virtual ~PlotTable() = default;

    virtual QStringList columnNames() const = 0;
    virtual qsizetype rowCount() const = 0;
    virtual QString text(qsizetype row, int column) const = 0;
    // The number of every row's cell in `column` (NaN for Null or non-numeric text).
    virtual std::vector<double> numbers(int column) const = 0;

    // The column named `name`, letter case aside; -1 when none.
    int columnOf(const QString& name) const;
};

// A search result's rows.
class TextTablePlotTable : public PlotTable {
public:
    TextTablePlotTable(const QStringList& names, const TextTable& rows)
        : names_(names), rows_(rows) {}

    QStringList columnNames() const override { return names_; }
    qsizetype rowCount() const override;
    QString text(qsizetype row, int column) const override;
    std::vector<double> numbers(int column) const override;

private:
    QStringList names_;
    const TextTable& rows_;
};

// The rows of a model as a view shows them (its horizontal header names the columns), so a
// sorted view gives the rows in its order. The numbers are the model's kCellNumberRole where it
// answers that role, else those of the shown text.
class ModelPlotTable : public PlotTable {
public:
    explicit ModelPlotTable(const QAbstractItemModel& model) : model_(model) {}

    QStringList columnNames() const override;
    qsizetype rowCount() const override;
    QString text(qsizetype row, int column) const override;
    std::vector<double> numbers(int column) const override;

private:
    const QAbstractItemModel& model_;
};

// Another table whose numbers are read once a column and kept until clear(): choosing other
// axes or labels over the same rows reads no cell again.
class CachedPlotTable : public PlotTable {
public:
    explicit CachedPlotTable(const PlotTable& table) : table_(table) {}

    QStringList columnNames() const override { return table_.columnNames(); }
    qsizetype rowCount() const override { return table_.rowCount(); }
    QString text(qsizetype row, int column) const override { return table_.text(row, column); }
    std::vector<double> numbers(int column) const override;

    // Forgets the numbers, for rows that changed.
    void clear() { numbers_.clear(); }

private:
    const PlotTable& table_;
    mutable std::map<int, std::vector<double>> numbers_;
};

}  // namespace kestrix
