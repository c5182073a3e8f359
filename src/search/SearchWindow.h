#pragma once

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include "project/SearchSource.h"
#include "query/SearchState.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;

namespace kestrix {

class BackgroundTask;
class SearchWindow;
class CheckList;
class WindowTask;
struct ValueRead;

// What the search window's buttons ask of the program around it.
class SearchWindowHost {
public:
    virtual ~SearchWindowHost() = default;
    // The connection string of the database chosen last in the selection window.
    virtual QString chosenConnection() const = 0;
    // "&View Results": shows the results window over this search window's searches.
    virtual void showResults() = 0;
    // "&New Database": brings the selection window back.
    virtual void newDatabase() = 0;
    // "E&xit": ends the program.
    virtual void endProgram() = 0;
    // A file dropped on `window`: once it is known to open, goes as "&New Database" and a
    // choice in the selection window's dialog go. One that cannot be opened leaves `window`,
    // its project and its search as they are, with the message.
    virtual void openDroppedFile(const QString& fileName, SearchWindow* window) = 0;
};

// The search window: the project information of the chosen database and every control with
// which a search is composed.
class SearchWindow : public QWidget, public SearchSource {
    Q_OBJECT

public:
    // Loads the window on the database of `connect`: builds it and runs Form_Load.
    // A failure to read the database raises DbError and leaves no window behind: the window
    // loaded before stays the current one.
    static SearchWindow* load(const QString& connect, SearchWindowHost& host);
    // The search window loaded now, or nullptr.
    static SearchWindow* current();

    explicit SearchWindow(SearchWindowHost& host, QWidget* parent = nullptr);
    ~SearchWindow() override;

    // The search window's own copy of the connection string.
    QString strConnect;

    // SearchSource: the database and the controls' state as the search statements read them.
    bool hasDatabase() const override { return true; }
    QString connectionString() const override { return strConnect; }
    SearchState currentSearch() const override;
    // Shows a refused search ("Input Required") and moves the focus where the refusal says.
    void showValidationFailure(const QueryResult& result) override;

    // A pick's value read goes on, off the window's thread (from the pick until its values
    // are shown, or its message is).
    bool isReadingValues() const;
    // The worker of the value reads; tests pace it.
    BackgroundTask& backgroundTask() const;

    // Adds a line to lstCriteria: the criterion's text, the criterion kept with it.
    void addCriterion(const Criterion& criterion);

    void Form_Load();
    void cmdAddCriteria_Click();
    void cmdRemoveCriteria_Click();
    void cmdRemoveAll_Click();
    // Takes the sort choice back to none.
    void cmdClearSort_Click();
    void optFilterSearch_Click();
    void optSeqSearch_Click();
    void cmdCheck_Click();
    void cmdUncheck_Click();
    void cmdCheckMatch_Click();
    void cmdUncheckMatch_Click();
    void lstSeqID_Click();
    void txtMatchFilter_Change();
    void chkCheckedOnly_Click();
    void cmdPasteList_Click();
    void cmdReport_Click();
    void cmdNewDB_Click();
    void cmdExit_Click();

    // Title panel and project information.
    QWidget* picTitle;
    QLabel* bannerImage;
    QLabel* versionLabel;
    QLabel* sectionLabel;
    QGroupBox* projectFrame;
    QLabel* lblProject;
    QGroupBox* reportFrame;
    QLabel* lblReport;
    QGroupBox* technologyFrame;
    QLabel* lblTechnology;
    QGroupBox* investigatorsFrame;
    QLabel* lblInvestigator;
    QGroupBox* informaticiansFrame;
    QLabel* lblInformatician;

    // Search composition.
    QGroupBox* criteriaFrame;
    QRadioButton* optFilterSearch;
    QRadioButton* optSeqSearch;
    QFrame* picSortSearch;
    QFrame* picSeqSearch;

    QGroupBox* classFrame;
    CheckList* lstClass;
    QListWidget* lstClassID;
    QPushButton* cmdUncheck;
    QPushButton* cmdCheck;
    QGroupBox* sortFrame;
    QComboBox* lstSort;
    QComboBox* lstSortList;
    QToolButton* cmdClearSort;
    QRadioButton* optAsc;
    QRadioButton* optDesc;
    QLabel* statisticCaption;
    QComboBox* lstStatistic;
    QComboBox* lstStatisticList;
    QLabel* operatorCaption;
    QComboBox* lstOperator;
    QLabel* cutOffCaption;
    QLineEdit* txtCutOff;
    QCheckBox* chkAbs;
    QPushButton* cmdAddCriteria;
    QPushButton* cmdRemoveCriteria;
    QPushButton* cmdRemoveAll;
    QListWidget* lstCriteria;

    QLabel* searchOnCaption;
    QListWidget* lstSeqID;
    QLabel* matchCaption;
    QLineEdit* txtMatchFilter;
    QCheckBox* chkCheckedOnly;
    CheckList* lstMatch;
    QPushButton* cmdCheckMatch;
    QPushButton* cmdUncheckMatch;
    QPushButton* cmdPasteList;
    QLabel* lblMatchCount;

    QPushButton* cmdReport;
    QPushButton* cmdNewDB;
    QPushButton* cmdExit;

    // Shown while the window is smaller than its design: they scroll the controls.
    QScrollBar* scrollVertical = nullptr;
    QScrollBar* scrollHorizontal = nullptr;

    // The design's size: every control at its given place.
    static constexpr QSize kDesignSize{787, 579};
    // Scrolls the controls so that `widget`, one of them, is in view.
    void ensureVisible(QWidget* widget);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A drag that carries one file may drop; the dropped file replaces the database.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A window larger than the design gives its lists the room; a smaller one scrolls.
    void resizeEvent(QResizeEvent* event) override;
    // Once shown, with its frame known, the window is kept within the screen.
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Places the controls for the window's size and the scroll bars' values.
    void layoutContents();
    void buildTitle();
    void buildProjectFrames();
    void buildSortPanel();
    void buildSeqPanel();
    void placeClearSort();
    void inputRequired(const QString& text);
    // "N of M checked" under the match list, and "Paste List…" usable while it holds values.
    void showMatchCount();
    // "Check All" and "Uncheck All" say "Shown" while a filter hides values, as they then act
    // on the values shown.
    void showMatchButtonCaptions();
    // Reads the values of the identifier in `row` on the worker; valuesRead() shows them.
    void readValues(int row);
    void valuesRead(ValueRead& read);

    SearchWindowHost& host_;
    WindowTask* task_;
    // The identifier whose values the match list holds, or whose refusal or failure emptied
    // it (-1: none); a cancelled read selects it again. The one whose values are being read.
    int shownRow_ = -1;
    int readRow_ = -1;
    // A pick came while a read went on: that read is cancelled, and the pick taken once it ends.
    bool repick_ = false;
    // A press on the identifier already selected: its click reads the values again.
    bool seqPressOnSelected_ = false;
    // The controls' places in the design, which the layout moves and grows from.
    QHash<QWidget*, QRect> designPlaces_;
    // Scrolls a control that takes the focus into view.
    QMetaObject::Connection followFocus_;
};

}  // namespace kestrix
