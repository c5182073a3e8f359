#include "search/CheckList.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

#include "search/CheckListModel.h"

namespace kestrix {

namespace {

// Sizes every row as wide as the widest item, so that the view can take one size for all rows
// (it then lays out any number of them at once) and still scrolls sideways to the end of the
// longest item.
class WidestRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    int widestText = 0;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int own = option.fontMetrics.horizontalAdvance(index.data().toString());
        size.setWidth(size.width() - own + std::max(own, widestText));
        return size;
    }
};

// The width of the widest of `texts` in `metrics`: of them all in a short list, else of the
// longest few by their number of characters.
int widestOf(const QStringList& texts, const QFontMetrics& metrics) {
    constexpr qsizetype kMeasured = 256;
    std::vector<qsizetype> order(size_t(texts.size()));
    std::iota(order.begin(), order.end(), 0);
    if (texts.size() > kMeasured) {
        std::nth_element(
            order.begin(), order.begin() + kMeasured, order.end(),
            [&texts](qsizetype a, qsizetype b) { return texts.at(a).size() > texts.at(b).size(); });
        order.resize(size_t(kMeasured));
    }
    int widest = 0;
    for (const qsizetype i : order) {
        widest = std::max(widest, metrics.horizontalAdvance(texts.at(i)));
    }
    return widest;
}

}  // namespace

CheckList::CheckList(QWidget* parent) : QListView(parent), model_(new CheckListModel(this)) {
    setModel(model_);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Every row is one line of the same font, so the view never measures each of them.
    setUniformItemSizes(true);
    auto* delegate = new WidestRowDelegate(this);
    setItemDelegate(delegate);
    const auto measure = [this, delegate] {
        delegate->widestText = widestOf(model_->values(), fontMetrics());
    };
    connect(model_, &QAbstractItemModel::modelReset, this, measure);
    connect(model_, &QAbstractItemModel::rowsInserted, this, measure);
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
