/*
 * Shows a model's values in a list view and hands its own calls on to that model. Clicks and the
 * space bar name a row as shown and go through toggleRow, while the other calls name a value by
 * its index.
 */
#include "search/MatchList.h"

#include <QKeyEvent>

#include "search/MatchValueModel.h"

namespace kestrix {

MatchList::MatchList(QWidget* parent) : QListView(parent), model_(new MatchValueModel(this)) {
    setModel(model_);
    // Checks stand in for selection; the current index still moves with the keys, which is what
    // the space bar acts on.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Every row is one line of the same font, so the view never measures each of them.
    setUniformItemSizes(true);
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { model_->toggleRow(index.row()); });
}

void MatchList::setValues(QStringList values) {
    model_->setValues(std::move(values));
}

void MatchList::AddItem(const QString& text, bool checked) {
    model_->append(text, checked);
}

void MatchList::clear() {
    model_->clear();
}

int MatchList::count() const {
    return int(model_->valueCount());
}

bool MatchList::isChecked(int value) const {
    return model_->isChecked(value);
}

void MatchList::setChecked(int value, bool checked) {
    model_->setChecked(value, checked);
}

void MatchList::setAllChecked(bool checked) {
    model_->setAllChecked(checked);
}

int MatchList::checkedCount() const {
    return int(model_->checkedCount());
}

std::vector<bool> MatchList::checkStates() const {
    return model_->checkStates();
}

QStringList MatchList::texts() const {
    return model_->values();
}

void MatchList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        // Returning here keeps the base view from handling the same key press; without a current
        // row the key goes to the base.
        model_->toggleRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace kestrix
