#pragma once

#include <QListView>
#include <QStringList>
#include <vector>

namespace kestrix {

class CheckListModel;

// A list box with a check box on every item, where an item's check state is its selection
// state: a click or the space bar on an item toggles it, and nothing else is selected. It holds
// any number of items: checks live in the model, so checking all of them is one change, and a
// filter narrows what is shown without touching the checks. Items are addressed by their index
// in the whole list.
class CheckList : public QListView {
    Q_OBJECT

public:
    explicit CheckList(QWidget* parent = nullptr);

    // The items, their checks and the filter.
    CheckListModel& values() const { return *model_; }

    // Replaces the items, all unchecked.
    void setValues(QStringList values);
    void AddItem(const QString& text, bool checked);
    void clear();
    int count() const;
    bool isChecked(int item) const;
    void setChecked(int item, bool checked);
    void setAllChecked(bool checked);
    // The number of checked items: the list's selection count.
    int checkedCount() const;
    std::vector<bool> checkStates() const;
    QStringList texts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CheckListModel* model_;
};

}  // namespace kestrix
