#pragma once

#include <QListView>
#include <QStringList>
#include <vector>

namespace kestrix {

class MatchValueModel;

// The match-value list: a check box on every value, a value's check state being its selection
// state. A click or the space bar on a value toggles it. It holds any number of values: checks
// live in the model, so checking all of them is one change, and a filter narrows what is shown
// without touching the checks. Values are addressed by their index in the whole list.
class MatchList : public QListView {
    Q_OBJECT

public:
    explicit MatchList(QWidget* parent = nullptr);

    MatchValueModel& values() const { return *model_; }

    // Replaces the values, all unchecked.
    void setValues(QStringList values);
    void AddItem(const QString& text, bool checked);
    void clear();
    int count() const;
    bool isChecked(int value) const;
    void setChecked(int value, bool checked);
    void setAllChecked(bool checked);
    int checkedCount() const;
    std::vector<bool> checkStates() const;
    QStringList texts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    MatchValueModel* model_;
};

}  // namespace kestrix
