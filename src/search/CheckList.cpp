#include "search/CheckList.h"

#include <QKeyEvent>

namespace kestrix {

CheckList::CheckList(QWidget* parent) : QListWidget(parent) {
    // Items are neither selectable nor user-checkable: the list toggles them itself, so a click
    // anywhere on an item, text or box, toggles it exactly once.
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(this, &QListWidget::itemClicked, this, &CheckList::Toggle);
}

void CheckList::AddItem(const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    addItem(item);
}

bool CheckList::IsChecked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->checkState() == Qt::Checked;
}

void CheckList::SetChecked(int row, bool checked) {
    if (QListWidgetItem* it = item(row))
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckList::SetAllChecked(bool checked) {
    for (int row = 0; row < count(); ++row)
        SetChecked(row, checked);
}

int CheckList::CheckedCount() const {
    int checked = 0;
    for (int row = 0; row < count(); ++row)
        checked += IsChecked(row) ? 1 : 0;
    return checked;
}

std::vector<bool> CheckList::CheckStates() const {
    std::vector<bool> states;
    states.reserve(size_t(count()));
    for (int row = 0; row < count(); ++row)
        states.push_back(IsChecked(row));
    return states;
}

QStringList CheckList::Texts() const {
    QStringList texts;
    texts.reserve(count());
    for (int row = 0; row < count(); ++row)
        texts << item(row)->text();
    return texts;
}

void CheckList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && currentItem()) {
        Toggle(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CheckList::Toggle(QListWidgetItem* item) {
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

}  // namespace kestrix
