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
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    // The number of checked items: the list's selection count.
    int CheckedCount() const;
    std::vector<bool> CheckStates() const;
    QStringList Texts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle(QListWidgetItem* item);
};

}  // namespace kestrix
