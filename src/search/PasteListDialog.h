#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace kestrix {

class CheckListModel;

// "Paste List…": the user pastes identifiers or loads them from a text file; "Check Matches"
// checks the values of the match list that they name, ignoring case and the blanks around
// them, and tells how many matched and which did not, in a list that can be copied. The first
// line is a header when it names the identifier column or the user says so; of a table, one
// column can be read. What a spreadsheet made of symbols (2-Sep for SEPT2) is told apart, with
// the values it may have been, each checked with one click.
class PasteListDialog : public QDialog {
    Q_OBJECT

public:
    // Over the values of the identifier column named `column`.
    PasteListDialog(CheckListModel& values, const QString& column, QWidget* parent);

    void cmdLoadFile_Click();
    void cmdCheckPasted_Click();
    void cmdCopyUnmatched_Click();
    void cmdClose_Click();
    void chkHeader_Click();
    // Checks the value a suggestion offers.
    void lstSuggestions_Click(QListWidgetItem* item);

    QLabel* lblPasteHelp;
    QPlainTextEdit* txtPasteList;
    QCheckBox* chkHeader;
    QLabel* lblPasteColumn;
    QComboBox* lstPasteColumn;
    QPushButton* cmdLoadFile;
    QPushButton* cmdCheckPasted;
    QLabel* lblPasteResult;
    QPlainTextEdit* txtUnmatched;
    QLabel* lblSuggestions;
    QListWidget* lstSuggestions;
    QPushButton* cmdCopyUnmatched;
    QPushButton* cmdClose;

private:
    // Offers the columns of the first line, and ticks the header box while it names the
    // identifier column.
    void readFirstLine();
    void showColumns();

    CheckListModel& values_;
    QString column_;
    QStringList firstLine_;
    // The header box was ticked because the first line names the column, not by the user.
    bool headerByName_ = false;
};

}  // namespace kestrix
