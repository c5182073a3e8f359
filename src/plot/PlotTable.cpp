/*
 * Gives a figure its rows from two kinds of source, a result's text table and an item model, as
 * column names, texts and numbers. Both number readers start from a column full of NaN and
 * overwrite a row once it yields a number, the typed one tried first and the text second. The
 * caching table sits in front of another table and keeps each column it has fetched, so its owner
 * must clear it when the rows change.
 */
#include "plot/PlotTable.h"

#include <QAbstractItemModel>
#include <limits>

#include "db/CellNumber.h"
#include "db/TextTable.h"
#include "plot/PlotPoints.h"

namespace kestrix {

// When two names differ only in letter case, the first column wins.
int PlotTable::columnOf(const QString& name) const {
    const QStringList names = columnNames();
    for (int c = 0; c < names.size(); ++c) {
        if (names.at(c).compare(name, Qt::CaseInsensitive) == 0) {
            return c;
        }
    }
    return -1;
}

qsizetype TextTablePlotTable::rowCount() const {
    return rows_.rowCount();
}

QString TextTablePlotTable::text(qsizetype row, int column) const {
    return rows_.cellText(row, column);
}

std::vector<double> TextTablePlotTable::numbers(int column) const {
    std::vector<double> values(std::size_t(rows_.rowCount()),
                               std::numeric_limits<double>::quiet_NaN());
    // A column out of range, such as the -1 of columnOf(), gives NaN for every row, so the result
    // still has one entry a row.
    if (column < 0 || column >= rows_.columnCount()) {
        return values;
    }
    for (qsizetype r = 0; r < rows_.rowCount(); ++r) {
        // A cell with no number of its type (a Text ID, say, which the classes join on) is
        // read from its text, as the figures always read it.
        if (const std::optional<double> number = CellNumber::of(rows_, r, column)) {
            values[std::size_t(r)] = *number;
        } else if (!rows_.isNull(r, column)) {
            // Null keeps its NaN and its text is not looked at.
            values[std::size_t(r)] = cellNumber(rows_.cell(r, column));
        }
    }
    return values;
}

QStringList ModelPlotTable::columnNames() const {
    QStringList names;
    for (int c = 0; c < model_.columnCount(); ++c) {
        names << model_.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return names;
}

qsizetype ModelPlotTable::rowCount() const {
    return model_.rowCount();
}

// A model index counts rows in int, hence the narrowing.
QString ModelPlotTable::text(qsizetype row, int column) const {
    return model_.data(model_.index(int(row), column), Qt::DisplayRole).toString();
}

std::vector<double> ModelPlotTable::numbers(int column) const {
    const int rows = model_.rowCount();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> values(std::size_t(rows), kNaN);
    if (column < 0 || column >= model_.columnCount()) {
        return values;
    }
    // A proxy (a sorting view) lists its source's roles.
    const bool stored = model_.roleNames().contains(kCellNumberRole);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex index = model_.index(r, column);
        if (const QVariant number = stored ? model_.data(index, kCellNumberRole) : QVariant();
            number.isValid()) {
            values[std::size_t(r)] = number.toDouble();
            continue;
        }
        // As above: a cell with no number of its type is read from its shown text.
        const QVariant value = model_.data(index, Qt::DisplayRole);
        values[std::size_t(r)] = cellNumber(QStringView(value.toString()));
    }
    return values;
}

// Asks the wrapped table only on a miss. The caller gets a copy, which a later clear() does not
// touch. The map is written from a const method, so two threads may not call this at once.
std::vector<double> CachedPlotTable::numbers(int column) const {
    auto found = numbers_.find(column);
    if (found == numbers_.end()) {
        found = numbers_.emplace(column, table_.numbers(column)).first;
    }
    return found->second;
}

}  // namespace kestrix
