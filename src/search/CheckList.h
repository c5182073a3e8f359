#pragma once

#include <QListWidget>
#include <QStringList>
#include <vector>

namespace kestrix {

// A list box with a check box on every item, where an item's check state is its selection
// state: a click or the space bar on an item toggles it, and nothing else is selected.
class CheckList : public QListWidget {
    Q_OBJECT

public:
    explicit CheckList(QWidget* parent = nullptr);

    void AddItem(const QString& text, bool checked);
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    // The number of checked items: the list's selection count.
    int checkedCount() const;
    std::vector<bool> checkStates() const;
    QStringList texts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void toggle(QListWidgetItem* item);
};

}  // namespace kestrix
