#include "search/CheckList.h"

#include <QKeyEvent>

namespace kestrix {

CheckList::CheckList(QWidget* parent) : QListWidget(parent) {
    // Items are neither selectable nor user-checkable: the list toggles them itself, so a click
    // anywhere on an item, text or box, toggles it exactly once.
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(this, &QListWidget::itemClicked, this, &CheckList::toggle);
}

void CheckList::AddItem(const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    addItem(item);
}

bool CheckList::isChecked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void CheckList::setChecked(int row, bool checked) {
    if (QListWidgetItem* it = item(row))
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckList::setAllChecked(bool checked) {
    for (int row = 0; row < count(); ++row)
        setChecked(row, checked);
}

int CheckList::checkedCount() const {
    int checked = 0;
    for (int row = 0; row < count(); ++row)
        checked += isChecked(row) ? 1 : 0;
    return checked;
}

std::vector<bool> CheckList::checkStates() const {
    std::vector<bool> states;
    states.reserve(size_t(count()));
    for (int row = 0; row < count(); ++row)
        states.push_back(isChecked(row));
    return states;
}

QStringList CheckList::texts() const {
    QStringList texts;
    texts.reserve(count());
    for (int row = 0; row < count(); ++row)
        texts << item(row)->text();
    return texts;
}

void CheckList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentItem()) {
        toggle(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CheckList::toggle(QListWidgetItem* item) {
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace kestrix
