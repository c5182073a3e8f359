/*
 * Keeps a list of texts with one check each and maps view rows to them through an optional filter.
 * Texts and checks are parallel and addressed by index in the whole list; while a filter is on, a
 * further vector holds the indexes that show, in ascending order. Whatever rebuilds that vector
 * does so inside a model reset, so views drop their old rows. The number checked is adjusted with
 * every change, so reading it needs no scan.
 */
#include "search/CheckListModel.h"

#include <algorithm>

namespace kestrix {

CheckListModel::CheckListModel(QObject* parent) : QAbstractListModel(parent) {}

void CheckListModel::setValues(QStringList values) {
    beginResetModel();
    values_ = std::move(values);
    checked_.assign(size_t(values_.size()), 0);
    checkedCount_ = 0;
    // The filter outlasts the old values, so the rows are worked out again before the reset ends.
    // While only checked values show, this leaves no rows, as the new values all start unchecked.
    refilter();
    endResetModel();
    emit checksChanged();
}

void CheckListModel::append(const QString& value, bool checked) {
    values_ << value;
    checked_.push_back(checked ? 1 : 0);
    checkedCount_ += checked ? 1 : 0;
    const qsizetype added = values_.size() - 1;
    if (!isFiltered() || passes(added)) {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        if (isFiltered()) {
            shown_.push_back(added);
        }
        endInsertRows();
    }
    emit checksChanged();
}

void CheckListModel::clear() {
    setValues({});
}

bool CheckListModel::isChecked(qsizetype value) const {
    return value >= 0 && value < values_.size() && checked_[size_t(value)];
}

void CheckListModel::setChecked(qsizetype value, bool checked) {
    // A call that changes nothing ends here, so the count moves by exactly one for a real change
    // and no signal is sent.
    if (value < 0 || value >= values_.size() || bool(checked_[size_t(value)]) == checked) {
        return;
    }
    checked_[size_t(value)] = checked ? 1 : 0;
    checkedCount_ += checked ? 1 : -1;
    rowsChanged(value);
    emit checksChanged();
}

void CheckListModel::setAllChecked(bool checked) {
    std::fill(checked_.begin(), checked_.end(), checked ? 1 : 0);
    checkedCount_ = checked ? values_.size() : 0;
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }
    emit checksChanged();
}

void CheckListModel::setShownChecked(bool checked) {
    if (!isFiltered()) {
        setAllChecked(checked);
        return;
    }
    // Counts a value only if its check flips: with three values shown and one of them checked,
    // checking them adds two.
    for (const qsizetype value : shown_) {
        if (bool(checked_[size_t(value)]) != checked) {
            checked_[size_t(value)] = checked ? 1 : 0;
            checkedCount_ += checked ? 1 : -1;
        }
    }
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }
    emit checksChanged();
}

void CheckListModel::check(const std::vector<qsizetype>& indexes) {
    for (const qsizetype value : indexes) {
        // An index given twice is counted once, as the second pass finds it checked already.
        if (value >= 0 && value < values_.size() && !checked_[size_t(value)]) {
            checked_[size_t(value)] = 1;
            ++checkedCount_;
        }
    }
    if (checkedOnly_) {
        // Values checked from a list join the checked ones shown.
        beginResetModel();
        refilter();
        endResetModel();
    } else if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
    }
    emit checksChanged();
}

std::vector<bool> CheckListModel::checkStates() const {
    return std::vector<bool>(checked_.begin(), checked_.end());
}

void CheckListModel::setFilter(const QString& text) {
    // The same text again skips the reset, which would make the view forget its current item.
    if (text == filter_) {
        return;
    }
    beginResetModel();
    filter_ = text;
    refilter();
    endResetModel();
}

void CheckListModel::setCheckedOnly(bool checkedOnly) {
    if (checkedOnly == checkedOnly_) {
        return;
    }
    beginResetModel();
    checkedOnly_ = checkedOnly;
    refilter();
    endResetModel();
}

qsizetype CheckListModel::valueAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return -1;
    }
    return isFiltered() ? shown_[size_t(row)] : row;
}

void CheckListModel::toggleRow(int row) {
    const qsizetype value = valueAt(row);
    if (value >= 0) {
        setChecked(value, !checked_[size_t(value)]);
    }
}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return int(isFiltered() ? qsizetype(shown_.size()) : values_.size());
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    const qsizetype value = valueAt(index.row());
    if (value < 0) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return values_.at(value);
    }
    if (role == Qt::CheckStateRole) {
        return checked_[size_t(value)] ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex& index) const {
    // Not user-checkable: the list toggles a value itself, so a click toggles it once.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

bool CheckListModel::passes(qsizetype value) const {
    return (!checkedOnly_ || checked_[size_t(value)]) &&
           (filter_.isEmpty() || values_.at(value).contains(filter_, Qt::CaseInsensitive));
}

// Must run between beginResetModel and endResetModel, since it replaces the rows wholesale. Going
// up through the indexes keeps shown_ sorted, which rowsChanged relies on.
void CheckListModel::refilter() {
    shown_.clear();
    if (!isFiltered()) {
        return;
    }
    for (qsizetype i = 0; i < values_.size(); ++i) {
        if (passes(i)) {
            shown_.push_back(i);
        }
    }
}

// The row showing `value`, if one does, has changed.
void CheckListModel::rowsChanged(qsizetype value) {
    int row = int(value);
    if (isFiltered()) {
        // Binary search turns a value into its row: with shown_ at 2, 5, 9, value 5 is row 1,
        // while 6 lands on 9 and so has no row to report.
        const auto it = std::lower_bound(shown_.begin(), shown_.end(), value);
        if (it == shown_.end() || *it != value) {
            return;
        }
        row = int(it - shown_.begin());
    }
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
}

}  // namespace kestrix
