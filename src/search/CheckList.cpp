#include "search/CheckList.h"

#include <QKeyEvent>

#include "search/CheckListModel.h"

namespace kestrix {

CheckList::CheckList(QWidget* parent) : QListView(parent), model_(new CheckListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Every row is one line of the same font, so the view never measures each of them.
    setUniformItemSizes(true);
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { model_->toggleRow(index.row()); });
}

void CheckList::setValues(QStringList values) {
    model_->setValues(std::move(values));
}

void CheckList::AddItem(const QString& text, bool checked) {
    model_->append(text, checked);
}

void CheckList::clear() {
    model_->clear();
}

int CheckList::count() const {
    return int(model_->valueCount());
}

bool CheckList::isChecked(int item) const {
    return model_->isChecked(item);
}

void CheckList::setChecked(int item, bool checked) {
    model_->setChecked(item, checked);
}

void CheckList::setAllChecked(bool checked) {
    model_->setAllChecked(checked);
}

int CheckList::checkedCount() const {
    return int(model_->checkedCount());
}

std::vector<bool> CheckList::checkStates() const {
    return model_->checkStates();
}

QStringList CheckList::texts() const {
    return model_->values();
}

void CheckList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        model_->toggleRow(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace kestrix
