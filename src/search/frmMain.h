#pragma once

#include <QString>
#include <QWidget>

#include "query/SearchState.h"

class CheckList;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// The search window: the project information of the chosen database and every control with
// which a search is composed.
class frmMain : public QWidget {
    Q_OBJECT

public:
    // Loads the window on the selection window's database: builds it and runs Form_Load.
    // A failure to read the database raises DbError and leaves no window behind.
    static frmMain* Load();
    // The search window loaded now, or nullptr.
    static frmMain* Current();

    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The search window's own copy of the connection string.
    QString strConnect;

    // The controls' state as the search statements read it.
    kestrix::SearchState CurrentSearch() const;
    // Shows a refused search ("Input Required") and moves the focus where the refusal says.
    void ShowValidationFailure(const kestrix::QueryResult& result);

    void Form_Load();
    void cmdAddCriteria_Click();
    void cmdRemoveCriteria_Click();
    void cmdRemoveAll_Click();
    void optFilterSearch_Click();
    void optSeqSearch_Click();
    void cmdCheck_Click();
    void cmdUncheck_Click();
    void cmdCheckMatch_Click();
    void cmdUncheckMatch_Click();
    void lstSeqID_Click();
    void cmdReport_Click();
    void cmdNewDB_Click();
    void cmdExit_Click();

    // Title panel and project information.
    QWidget* picTitle;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QGroupBox* Frame1;
    QLabel* lblProject;
    QGroupBox* Frame5;
    QLabel* lblReport;
    QGroupBox* Frame4;
    QLabel* lblTechnology;
    QGroupBox* Frame2;
    QLabel* lblInvestigator;
    QGroupBox* Frame3;
    QLabel* lblInformatician;

    // Search composition.
    QGroupBox* Frame6;
    QRadioButton* optFilterSearch;
    QRadioButton* optSeqSearch;
    QFrame* picSortSearch;
    QFrame* picSeqSearch;

    QGroupBox* Frame8;
    CheckList* lstClass;
    QListWidget* lstClassID;
    QPushButton* cmdUncheck;
    QPushButton* cmdCheck;
    QGroupBox* Frame7;
    QComboBox* lstSort;
    QComboBox* lstSortList;
    QRadioButton* optAsc;
    QRadioButton* optDesc;
    QLabel* Label5;
    QComboBox* lstStatistic;
    QComboBox* lstStatisticList;
    QLabel* Label4;
    QComboBox* lstOperator;
    QLabel* Label7;
    QLineEdit* txtCutOff;
    QCheckBox* chkAbs;
    QPushButton* cmdAddCriteria;
    QPushButton* cmdRemoveCriteria;
    QPushButton* cmdRemoveAll;
    QListWidget* lstCriteria;

    QLabel* Label6;
    QListWidget* lstSeqID;
    QLabel* Label8;
    CheckList* lstMatch;
    QPushButton* cmdCheckMatch;
    QPushButton* cmdUncheckMatch;

    QPushButton* cmdReport;
    QPushButton* cmdNewDB;
    QPushButton* cmdExit;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTitle();
    void BuildProjectFrames();
    void BuildSortPanel();
    void BuildSeqPanel();
    void InputRequired(const QString& text);

    // A press on the identifier already selected: its click reads the values again.
    bool seqPressOnSelected_ = false;
};
