#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrix {

class CheckListModel;

// "Paste List…": the user pastes identifiers or loads them from a text file; "Check Matches"
// checks the values of the match list that they name, ignoring case, and tells how many
// matched and which did not, in a list that can be copied.
class PasteListDialog : public QDialog {
    Q_OBJECT

public:
    PasteListDialog(CheckListModel& values, QWidget* parent);

    void cmdLoadFile_Click();
    void cmdCheckPasted_Click();
    void cmdCopyUnmatched_Click();
    void cmdClose_Click();

    QLabel* lblPasteHelp;
    QPlainTextEdit* txtPasteList;
    QPushButton* cmdLoadFile;
    QPushButton* cmdCheckPasted;
    QLabel* lblPasteResult;
    QPlainTextEdit* txtUnmatched;
    QPushButton* cmdCopyUnmatched;
    QPushButton* cmdClose;

private:
    CheckListModel& values_;
};

}  // namespace kestrix
