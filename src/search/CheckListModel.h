#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace kestrix {

// The items of a check-box list (class names, match values) with their checks, and the rows a
// filter lets show. Items are addressed by their index in the whole list ("values" here, as the
// match list holds them); rows are what the view shows.
class CheckListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit CheckListModel(QObject* parent = nullptr);

    // Replaces the values, all unchecked; the filter stays.
    void setValues(QStringList values);
    void append(const QString& value, bool checked);
    void clear();

    const QStringList& values() const { return values_; }
    qsizetype valueCount() const { return values_.size(); }
    bool isChecked(qsizetype value) const;
    void setChecked(qsizetype value, bool checked);
    void setAllChecked(bool checked);
    // Checks the values at `indexes`, leaving the others as they are; while only the checked
    // values are shown, they are shown too.
    void check(const std::vector<qsizetype>& indexes);
    qsizetype checkedCount() const { return checkedCount_; }
    std::vector<bool> checkStates() const;

    // Shows only the values holding `text`, ignoring case; empty text shows them all.
    void setFilter(const QString& text);
    // Shows only the values checked now, as well as the text filter lets through. The rows
    // stay while their checks change, so a value unchecked by mistake can be checked again.
    void setCheckedOnly(bool checkedOnly);
    // Whether a filter or "checked only" hides values.
    bool isFiltered() const { return !filter_.isEmpty() || checkedOnly_; }
    // Checks or unchecks the values shown, leaving the hidden ones as they are.
    void setShownChecked(bool checked);
    // The value shown at `row`.
    qsizetype valueAt(int row) const;
    void toggleRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The values or their checks changed.
    void checksChanged();

private:
    void refilter();
    void rowsChanged(qsizetype value);

    QStringList values_;
    std::vector<char> checked_;
    qsizetype checkedCount_ = 0;
    bool passes(qsizetype value) const;

    QString filter_;
    bool checkedOnly_ = false;
    std::vector<qsizetype> shown_;  // the values shown while a filter is set
};

}  // namespace kestrix
