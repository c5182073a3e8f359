/*
 * Builds the search window and turns its controls into a search state for its host. One of two
 * panels shows at a time: classes, criteria and sort for the filtered search, or an identifier
 * column with its match values for the other. Loading constructs the window, sizes it and then
 * fills its lists from the project. Picking an identifier column starts a background read whose
 * result replaces the match list; a pick made meanwhile cancels that read and is taken when it
 * ends. Several visible lists have a hidden twin with the names or ids used in the search, so both
 * must be filled in the same order.
 */
#include "search/SearchWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <utility>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "project/BackgroundTask.h"
#include "project/Project.h"
#include "query/Criterion.h"
#include "search/AcrossOpener.h"
#include "search/CheckList.h"
#include "search/CheckListModel.h"
#include "search/ElidedLabel.h"
#include "search/PasteListDialog.h"
#include "search/SearchControls.h"
#include "search/ValueRead.h"
#include "ui/DroppedFile.h"
#include "ui/Logo.h"
#include "ui/ProgressDialog.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"
#include "ui/WindowTask.h"

namespace kestrix {

namespace {

// The window that current() returns. The constructor sets it; closing or destroying a window
// clears it only if it still points to that window, so an older window going away does not unset a
// newer one.
SearchWindow* loadedWindow = nullptr;

const QColor kPurple(148, 36, 82);
const QColor kTeal(0, 138, 156);

void colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void showProjectText(QLabel* label, const QString& text) {
    label->setText(text);
    // The tool tip carries the whole text for when the label has to cut it short.
    label->setToolTip(text);
    // The label grows with its text, as far as its frame shows it, also when the frame grows.
    const int room = label->parentWidget()->width() - label->x() - 6;
    // Leaves 6 pixels free at the right of the frame: in a frame 247 wide, a label at 8 gets at
    // most 247 - 8 - 6 = 233, and longer text is elided.
    label->resize(qMin(label->sizeHint().width(), room), label->height());
    label->setProperty("fitted", true);
}

}  // namespace

// Returns a window that is not shown yet and that deletes itself when closed, so the caller must
// not delete it after that. If filling it throws, the window is destroyed, the previous current
// window is restored and the exception goes on to the caller.
SearchWindow* SearchWindow::load(const QString& connect, SearchWindowHost& host) {
    SearchWindow* const before = loadedWindow;
    auto window = std::make_unique<SearchWindow>(host);
    // Must be set before Form_Load, which opens the project with it.
    window->strConnect = connect;
    // Sized and placed before the load, so a message shown by the load is centred where the
    // window opens. A window cut short by a small screen takes the width of the scroll bar it
    // then shows.
    QSize wanted = kDesignSize;
    const QSize room = availableClientSize(window.get());
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.get());
    if (room.height() < wanted.height())
        wanted.rwidth() += bar;
    // Compares with the width as it may have just grown. With a bar of 16, a window too tall for
    // the screen becomes 16 wider, and if that no longer fits across, it gets 16 more in height
    // for the horizontal bar.
    if (room.width() < wanted.width())
        wanted.rheight() += bar;
    fitToScreen(window.get(), wanted);
    centreOnScreen(window.get());
    try {
        window->Form_Load();
    } catch (...) {
        // The constructor made this window the current one and the destructor sets that to null,
        // so the earlier window is put back after the reset.
        window.reset();
        loadedWindow = before;
        throw;
    }
    // From here the window owns itself through WA_DeleteOnClose.
    return window.release();
}

SearchWindow* SearchWindow::current() {
    return loadedWindow;
}

SearchWindow::SearchWindow(SearchWindowHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    // Registered before anything is built, so current() already finds the window while Form_Load
    // runs.
    loadedWindow = this;
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Kestrix"));
    setWindowIcon(Logo::appIcon());
    resize(kDesignSize);
    setMinimumSize(320, 240);
    setAcceptDrops(true);
    // Set before the controls are made; those given no font of their own inherit it, while lists
    // and fields are set to the regular one.
    setFont(windowFont(Face::Sans, 9.75, true));

    buildTitle();
    buildProjectFrames();

    criteriaFrame = place(new QGroupBox(QStringLiteral("Results View Criteria"), this), "Frame6",
                          15, 232, 759, 289);
    optFilterSearch =
        place(new QRadioButton(QStringLiteral("Filtered, Sorted List Search"), criteriaFrame),
              "optFilterSearch", 16, 23, 229, 22);
    optFilterSearch->setChecked(true);
    optSeqSearch =
        place(new QRadioButton(QStringLiteral("Sequence Specific Search"), criteriaFrame),
              "optSeqSearch", 248, 24, 229, 22);
    // Both pairs of option buttons are grouped on their own, so the choice of mode and the sort
    // direction do not affect each other.
    exclusivePair(this, optFilterSearch, optSeqSearch);
    connect(optFilterSearch, &QRadioButton::clicked, this, &SearchWindow::optFilterSearch_Click);
    connect(optSeqSearch, &QRadioButton::clicked, this, &SearchWindow::optSeqSearch_Click);

    picSortSearch = place(new QFrame(criteriaFrame), "picSortSearch", 8, 48, 738, 231);
    picSeqSearch = place(new QFrame(criteriaFrame), "picSeqSearch", 8, 48, 721, 171);
    buildSortPanel();
    buildSeqPanel();
    // The setChecked call above emits no clicked signal, so optFilterSearch_Click has not run and
    // the panel of the other mode is hidden here.
    picSeqSearch->hide();
    // Once every control is there: the frames' letters and the place of the sort's clear button.
    for (QWidget* watched : {static_cast<QWidget*>(classFrame), static_cast<QWidget*>(sortFrame),
                             static_cast<QWidget*>(lstSort)})
        watched->installEventFilter(this);

    cmdReport = place(new QPushButton(QStringLiteral("&View Results"), this), "cmdReport", 192, 536,
                      129, 30);
    cmdNewDB = place(new QPushButton(QStringLiteral("&New Database"), this), "cmdNewDB", 336, 536,
                     129, 30);
    cmdExit = place(new QPushButton(QStringLiteral("E&xit"), this), "cmdExit", 480, 536, 129, 30);
    connect(cmdReport, &QPushButton::clicked, this, &SearchWindow::cmdReport_Click);
    connect(cmdNewDB, &QPushButton::clicked, this, &SearchWindow::cmdNewDB_Click);
    connect(cmdExit, &QPushButton::clicked, this, &SearchWindow::cmdExit_Click);
    // The search across projects, in the free space right of Exit.
    auto* cmdAcross = place(new QPushButton(QStringLiteral("Across &Projects\u2026"), this),
                            "cmdAcross", 630, 536, 144, 30);
    // Reads strConnect at the time of the click. It is still empty while the constructor runs, as
    // load() sets it afterwards.
    connect(cmdAcross, &QPushButton::clicked, this,
            [this] { openAcross(this, QFileInfo(dataSourceOf(strConnect)).absolutePath()); });
    // Needs all labels and buttons in place, because it walks the children that exist now and
    // widens those whose caption does not fit.
    fitCaptions(this);
    // Created after the other controls, the scroll bars are stacked above them and so are not
    // covered where they overlap.
    scrollVertical = new QScrollBar(Qt::Vertical, this);
    scrollVertical->setObjectName(QStringLiteral("scrollVertical"));
    scrollHorizontal = new QScrollBar(Qt::Horizontal, this);
    scrollHorizontal->setObjectName(QStringLiteral("scrollHorizontal"));
    scrollVertical->hide();
    scrollHorizontal->hide();
    connect(scrollVertical, &QScrollBar::valueChanged, this, &SearchWindow::layoutContents);
    connect(scrollHorizontal, &QScrollBar::valueChanged, this, &SearchWindow::layoutContents);
    // Tab into a control out of view scrolls it into view.
    followFocus_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        ensureVisible(now);
        // Add Criteria is the default button while Cut-Off has the focus.
        cmdAddCriteria->setDefault(now == txtCutOff);
    });

    // After the captions are fitted: the progress dialog keeps its own sizes.
    task_ = new WindowTask(this, QStringLiteral("Kestrix"));
    // For steps other than reading a table, the text names the column being read. It takes it from
    // readRow_, which readValues therefore sets before it begins the task.
    task_->setStepText([this](const WorkProgress& progress) {
        if (progress.step == WorkProgress::Step::ReadingTable)
            return progressText(progress);
        return QStringLiteral("Reading the values of %1\u2026")
            .arg(lstSeqID->item(readRow_)->text());
    });
    // Cancel in the dialog cancels a pick waiting for the read before it too.
    connect(task_->dialog(), &ProgressDialog::cancelRequested, this, [this] { repick_ = false; });
}

SearchWindow::~SearchWindow() {
    // The window's own destruction moves the focus; its controls are going by then.
    disconnect(followFocus_);
    // Also covers a window destroyed without being closed, as when its load throws. The handler of
    // the read uses the lists, so the task is stopped before they go.
    task_->stop();
    if (loadedWindow == this)
        loadedWindow = nullptr;
}

void SearchWindow::buildTitle() {
    picTitle = place(new QWidget(this), "picTitle", 0, 0, 787, 82);
    // A child widget does not paint its palette's window colour by itself; without this the white
    // set below would not show.
    picTitle->setAutoFillBackground(true);
    QPalette white = picTitle->palette();
    white.setColor(QPalette::Window, Qt::white);
    picTitle->setPalette(white);

    // Larger than the title on purpose of its place: at -11, -3 and 92 high in a strip of 82, the
    // strip clips 11 pixels at the left, 3 at the top and 7 at the bottom.
    bannerImage = place(new QLabel(picTitle), "Image1", -11, -3, 416, 92);
    bannerImage->setPixmap(Logo::banner(QSize(416, 92)));

    versionLabel = place(new QLabel(QStringLiteral("Kestrix Version 2"), picTitle), "Label1", 431,
                         40, 280, 29);
    versionLabel->setFont(windowFont(Face::Sans, 18, true));
    colour(versionLabel, kPurple);
    sectionLabel =
        place(new QLabel(QStringLiteral("Orvanta Section"), picTitle), "Label2", 404, 8, 345, 29);
    sectionLabel->setFont(windowFont(Face::Sans, 18, true));
    colour(sectionLabel, kTeal);
}

// The texts given to the labels are stand-by captions. Form_Load replaces them with the project's
// details, and they stay if the project has none.
void SearchWindow::buildProjectFrames() {
    const QFont regular = windowFont(Face::Sans, 9.75);
    const auto frame = [this](const char* name, const char* caption, int x, int y, int width) {
        return place(new QGroupBox(QLatin1String(caption), this), name, x, y, width, 51);
    };
    const auto label = [&regular](QGroupBox* parent, const char* name, const char* text, int x,
                                  int width) {
        // All five labels are ElidedLabels, so a long project text ends in an ellipsis where
        // showProjectText can give it no more room.
        QLabel* l = place(new ElidedLabel(QLatin1String(text), parent), name, x, 21, width, 16);
        l->setFont(regular);
        return l;
    };
    projectFrame = frame("Frame1", "Project", 15, 89, 247);
    lblProject = label(projectFrame, "lblProject", "Project Name", 8, 82);
    reportFrame = frame("Frame5", "Report", 266, 89, 247);
    lblReport = label(reportFrame, "lblReport", "Report", 10, 41);
    technologyFrame = frame("Frame4", "Technology", 519, 89, 247);
    lblTechnology = label(technologyFrame, "lblTechnology", "Technology", 10, 72);
    investigatorsFrame = frame("Frame2", "Investigators", 15, 153, 359);
    lblInvestigator = label(investigatorsFrame, "lblInvestigator", "Investigator Name", 10, 109);
    informaticiansFrame = frame("Frame3", "Bioinformaticians", 407, 153, 359);
    lblInformatician = label(informaticiansFrame, "lblInformatician", "Informatician", 10, 75);
}

void SearchWindow::buildSortPanel() {
    const QFont regular = windowFont(Face::Sans, 9.75);
    QFrame* panel = picSortSearch;

    classFrame = place(new QGroupBox(QStringLiteral("&Class"), panel), "Frame8", 0, 8, 273, 129);
    lstClass = place(new CheckList(classFrame), "lstClass", 8, 24, 257, 64);
    lstClass->setFont(regular);
    // Row i holds the id of the class in row i of lstClass. currentSearch passes ids and checks on
    // side by side, so a row added to one list must be added to the other.
    lstClassID = hidden(new QListWidget(classFrame), "lstClassID");
    cmdUncheck = place(new QPushButton(QStringLiteral("Uncheck All"), classFrame), "cmdUncheck", 16,
                       96, 97, 25);
    cmdCheck = place(new QPushButton(QStringLiteral("Check All"), classFrame), "cmdCheck", 144, 96,
                     89, 25);
    connect(cmdUncheck, &QPushButton::clicked, this, &SearchWindow::cmdUncheck_Click);
    connect(cmdCheck, &QPushButton::clicked, this, &SearchWindow::cmdCheck_Click);

    sortFrame = place(new QGroupBox(QStringLiteral("Sort &By"), panel), "Frame7", 0, 144, 271, 87);
    lstSort = place(new QComboBox(sortFrame), "lstSort", 8, 32, 241, 24);
    lstSort->setFont(regular);
    // Holds the column name for the display name at the same index of lstSort.
    lstSortList = hidden(new QComboBox(sortFrame), "lstSortList");
    optAsc =
        place(new QRadioButton(QStringLiteral("Ascending"), sortFrame), "optAsc", 8, 56, 81, 24);
    optAsc->setChecked(true);
    optDesc = place(new QRadioButton(QStringLiteral("Descending"), sortFrame), "optDesc", 128, 56,
                    93, 32);
    exclusivePair(this, optAsc, optDesc);
    // Back to no sort: the button in the list, or Delete (Backspace) while the list has the focus.
    cmdClearSort = new QToolButton(lstSort);
    cmdClearSort->setObjectName(QStringLiteral("cmdClearSort"));
    cmdClearSort->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, lstSort));
    cmdClearSort->setAutoRaise(true);
    // A click on the button leaves the focus where it is, and Tab does not stop at it.
    cmdClearSort->setFocusPolicy(Qt::NoFocus);
    cmdClearSort->setCursor(Qt::ArrowCursor);
    cmdClearSort->setToolTip(QStringLiteral("No sort"));
    cmdClearSort->hide();
    connect(cmdClearSort, &QToolButton::clicked, this, &SearchWindow::cmdClearSort_Click);
    // Follows the index whether the user or the code changes it, so setting it to -1 is enough to
    // hide the button.
    connect(lstSort, &QComboBox::currentIndexChanged, this, &SearchWindow::placeClearSort);
    for (const QKeySequence& key :
         {QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* clearKey = new QShortcut(key, lstSort);
        // Limits the key to the list that has the focus. With a wider context, Delete and
        // Backspace could clear the sort while the user edits the cut-off.
        clearKey->setContext(Qt::WidgetShortcut);
        connect(clearKey, &QShortcut::activated, this, &SearchWindow::cmdClearSort_Click);
    }

    statisticCaption =
        place(new QLabel(QStringLiteral("&Statistic:"), panel), "Label5", 278, 3, 60, 16);
    lstStatistic = place(new QComboBox(panel), "lstStatistic", 278, 24, 225, 24);
    lstStatistic->setFont(regular);
    // Twin of lstStatistic: the display name is shown there, the column name at the same index
    // here goes into the criterion.
    lstStatisticList = hidden(new QComboBox(panel), "lstStatisticList");
    operatorCaption =
        place(new QLabel(QStringLiteral("&Operator:"), panel), "Label4", 526, 3, 66, 16);
    lstOperator = place(new QComboBox(panel), "lstOperator", 526, 24, 73, 24);
    lstOperator->setFont(regular);
    for (const char* item : kestrix::kOperatorItems)
        lstOperator->addItem(QLatin1String(item));
    // A combo box selects its first item when items are added to it. Going back to -1 makes the
    // user choose an operator, which cmdAddCriteria_Click checks for.
    lstOperator->setCurrentIndex(-1);
    cutOffCaption = place(new QLabel(QStringLiteral("Cu&t-Off:"), panel), "Label7", 622, 3, 51, 16);
    txtCutOff = place(new QLineEdit(panel), "txtCutOff", 622, 24, 98, 24);
    txtCutOff->setFont(regular);
    chkAbs =
        place(new QCheckBox(QStringLiteral("Absolute Value"), panel), "chkAbs", 528, 64, 136, 33);

    cmdAddCriteria = place(new QPushButton(QStringLiteral("&Add Criteria"), panel),
                           "cmdAddCriteria", 280, 136, 129, 26);
    cmdRemoveCriteria = place(new QPushButton(QStringLiteral("&Remove Criteria"), panel),
                              "cmdRemoveCriteria", 280, 168, 129, 26);
    cmdRemoveAll = place(new QPushButton(QStringLiteral("R&emove All"), panel), "cmdRemoveAll", 280,
                         200, 129, 26);
    lstCriteria = place(new QListWidget(panel), "lstCriteria", 425, 128, 295, 100);
    lstCriteria->setFont(regular);
    // Each caption's letter focuses its control; Enter in Cut-Off adds the criterion, Delete
    // in the list removes the selected one.
    statisticCaption->setBuddy(lstStatistic);
    operatorCaption->setBuddy(lstOperator);
    cutOffCaption->setBuddy(txtCutOff);
    // Goes through the button's click, so Enter runs the same checks as the mouse does.
    connect(txtCutOff, &QLineEdit::returnPressed, cmdAddCriteria, &QPushButton::click);
    auto* removeKey = new QShortcut(QKeySequence::Delete, lstCriteria);
    // Keeps Delete to the criteria list, so the key still deletes text in other controls.
    removeKey->setContext(Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, &SearchWindow::cmdRemoveCriteria_Click);
    connect(cmdAddCriteria, &QPushButton::clicked, this, &SearchWindow::cmdAddCriteria_Click);
    connect(cmdRemoveCriteria, &QPushButton::clicked, this, &SearchWindow::cmdRemoveCriteria_Click);
    connect(cmdRemoveAll, &QPushButton::clicked, this, &SearchWindow::cmdRemoveAll_Click);
}

void SearchWindow::buildSeqPanel() {
    const QFont regular = windowFont(Face::Sans, 9.75);
    QFrame* panel = picSeqSearch;

    searchOnCaption =
        place(new QLabel(QStringLiteral("&Search On:"), panel), "Label6", 4, 3, 77, 16);
    lstSeqID = place(new QListWidget(panel), "lstSeqID", 8, 24, 241, 43);
    lstSeqID->setFont(regular);
    lstSeqID->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every pick reads the values: a new selection (mouse or keyboard) at once, and a click on
    // the item already selected, which changes no selection, when it is released.
    connect(lstSeqID, &QListWidget::itemSelectionChanged, this, &SearchWindow::lstSeqID_Click);
    // Mouse events reach the viewport, not the list around it. eventFilter notes there whether a
    // press hits an item that is already selected.
    lstSeqID->viewport()->installEventFilter(this);
    connect(lstSeqID, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A press on an unselected item leaves the flag false, as the selection change has already
        // started the read; only a click on the selected item reads again here. Without the flag,
        // each new pick would be read twice.
        const bool reread = seqPressOnSelected_ && item->isSelected();
        seqPressOnSelected_ = false;
        if (reread)
            lstSeqID_Click();
    });
    matchCaption = place(new QLabel(QStringLiteral("&Match:"), panel), "Label8", 270, 3, 46, 16);
    // The filter, the count and "Paste List…" take free room around the list.
    txtMatchFilter = place(new QLineEdit(panel), "txtMatchFilter", 330, 0, 231, 22);
    txtMatchFilter->setFont(regular);
    txtMatchFilter->setPlaceholderText(QStringLiteral("Filter values"));
    txtMatchFilter->setClearButtonEnabled(true);
    chkCheckedOnly = place(new QCheckBox(QStringLiteral("Checked only"), panel), "chkCheckedOnly",
                           576, 0, 121, 22);
    chkCheckedOnly->setFont(regular);
    lstMatch = place(new CheckList(panel), "lstMatch", 280, 24, 281, 79);
    lstMatch->setFont(regular);
    cmdCheckMatch = place(new QPushButton(QStringLiteral("Check All"), panel), "cmdCheckMatch", 304,
                          112, 97, 25);
    cmdUncheckMatch = place(new QPushButton(QStringLiteral("Uncheck All"), panel),
                            "cmdUncheckMatch", 424, 112, 97, 25);
    cmdPasteList = place(new QPushButton(QStringLiteral("Paste List…"), panel), "cmdPasteList", 576,
                         24, 121, 25);
    lblMatchCount = place(new QLabel(panel), "lblMatchCount", 280, 144, 281, 18);
    lblMatchCount->setFont(regular);
    lblMatchCount->setAlignment(Qt::AlignCenter);
    searchOnCaption->setBuddy(lstSeqID);
    matchCaption->setBuddy(lstMatch);
    connect(cmdCheckMatch, &QPushButton::clicked, this, &SearchWindow::cmdCheckMatch_Click);
    connect(cmdUncheckMatch, &QPushButton::clicked, this, &SearchWindow::cmdUncheckMatch_Click);
    connect(txtMatchFilter, &QLineEdit::textChanged, this, &SearchWindow::txtMatchFilter_Change);
    // Uses clicked, so the setChecked(false) in valuesRead does not get here and that method has
    // to reset the model itself.
    connect(chkCheckedOnly, &QCheckBox::clicked, this, &SearchWindow::chkCheckedOnly_Click);
    connect(cmdPasteList, &QPushButton::clicked, this, &SearchWindow::cmdPasteList_Click);
    // The model reports every change of values or checks, from the buttons, the keyboard or the
    // paste dialog, so the count follows without those calling it.
    connect(&lstMatch->values(), &CheckListModel::checksChanged, this,
            &SearchWindow::showMatchCount);
    // Sets the first text, "0 of 0 checked", and disables "Paste List…" until there are values.
    showMatchCount();
}

// Fills the new window from the project. It is meant to run once, since the lists are added to
// without being cleared, and it lets exceptions through to load().
void SearchWindow::Form_Load() {
    picTitle->setGeometry(0, 0, frameGeometry().width(), 82);
    picSeqSearch->hide();
    picSortSearch->show();

    const Project project(strConnect);
    const std::optional<ProjectInfo> info = project.info();
    // Without project information the lists stay empty, yet load() still returns the window, so
    // the user can go on to another database.
    if (!info) {
        Prompts::current().message(this, QStringLiteral("Unable To Find Project Information"),
                                   QStringLiteral("Project Information Not Found"),
                                   MessageIcon::Critical);
        return;
    }
    showProjectText(lblProject, info->project);
    showProjectText(lblInvestigator, info->investigators);
    showProjectText(lblInformatician, info->bioInformatician);
    showProjectText(lblTechnology, info->technology);
    showProjectText(lblReport, info->report);

    const ProjectLookups lookups = project.lookups();
    for (qsizetype i = 0; i < lookups.classIds.size(); ++i) {
        // Classes start checked, so a first search is not narrowed by class. The id is added in
        // the same turn to keep both lists in step.
        lstClass->AddItem(lookups.classNames.at(i), true);
        lstClassID->addItem(lookups.classIds.at(i));
    }
    lstSeqID->addItems(lookups.sequenceColumns);
    lstStatistic->addItems(lookups.statisticDisplays);
    lstStatisticList->addItems(lookups.statistics);
    lstSort->addItems(lookups.statisticDisplays);
    lstSortList->addItems(lookups.statistics);
    // Filling the combo boxes selected their first entries. Both go back to no choice, and for the
    // sort this also hides its clear button.
    lstStatistic->setCurrentIndex(-1);
    lstSort->setCurrentIndex(-1);
}

// Copies the controls into a state of plain values, for both modes whichever is chosen, so the
// panel not shown keeps its entries in the result. Nothing is validated here.
SearchState SearchWindow::currentSearch() const {
    kestrix::SearchState state;
    state.filterMode = optFilterSearch->isChecked();

    kestrix::FilteredSearch& filtered = state.filtered;
    // The ids come from the hidden list and the checks from the visible one; entry i of each
    // belongs to the same class.
    for (int i = 0; i < lstClassID->count(); ++i)
        filtered.classIds << lstClassID->item(i)->text();
    filtered.classChecked = lstClass->checkStates();
    // Takes the criterion stored with the item, not its text, so the wording in the list can
    // change without affecting the search.
    for (int i = 0; i < lstCriteria->count(); ++i)
        filtered.criteria << lstCriteria->item(i)->data(Qt::UserRole).value<kestrix::Criterion>();
    for (int i = 0; i < lstSortList->count(); ++i)
        filtered.sortColumns << lstSortList->itemText(i);
    filtered.sortIndex = sortIndexFor(lstSort->currentIndex(), lstSort->currentText());
    filtered.ascending = optAsc->isChecked();

    kestrix::SequenceSearch& sequence = state.sequence;
    // The column stays empty when no identifier is selected. The list allows a single selection,
    // so the first hit is the only one.
    for (int i = 0; i < lstSeqID->count(); ++i) {
        if (lstSeqID->item(i)->isSelected()) {
            sequence.column = lstSeqID->item(i)->text();
            break;
        }
    }
    sequence.matchValues = lstMatch->texts();
    sequence.matchChecked = lstMatch->checkStates();
    return state;
}

// Shows the message first and moves the focus afterwards, so that the focus ends on the control to
// be filled in once the message is gone.
void SearchWindow::showValidationFailure(const QueryResult& result) {
    inputRequired(result.message);
    QWidget* target = nullptr;
    // Each focus value except None must set a target, as it is used without a further test below.
    // A new value needs its own case.
    switch (result.focus) {
        case kestrix::FocusTarget::lstClass:
            target = lstClass;
            break;
        case kestrix::FocusTarget::lstMatch:
            target = lstMatch;
            break;
        case kestrix::FocusTarget::lstSort:
            target = lstSort;
            break;
        case kestrix::FocusTarget::lstSeqID:
            target = lstSeqID;
            break;
        case kestrix::FocusTarget::None:
            return;
    }
    // A search run from the results window moves the keyboard focus here too, so this window
    // becomes the active one.
    if (isVisible() && !isActiveWindow()) {
        raise();
        activateWindow();
    }
    target->setFocus();
}

void SearchWindow::inputRequired(const QString& text) {
    Prompts::current().message(this, text, QStringLiteral("Input Required"),
                               MessageIcon::Exclamation);
}

void SearchWindow::cmdAddCriteria_Click() {
    // Statistic and operator are -1 when nothing is chosen. Both then give an empty text, so one
    // test below catches every missing entry.
    const int chosen = lstStatistic->currentIndex();
    const QString statistic = chosen >= 0 ? lstStatistic->itemText(chosen) : QString();
    const int op = lstOperator->currentIndex();
    const QString operatorItem = op >= 0 ? lstOperator->itemText(op) : QString();
    const QString cutOff = txtCutOff->text();
    if (statistic.isEmpty() || operatorItem.isEmpty() || cutOff.isEmpty()) {
        inputRequired(QStringLiteral("A Criteria Requires A Statistic, An Operator And a Cut-Off"));
        return;
    }
    // The cut-off and the column name go into the statement as they stand.
    const kestrix::CriterionCheck check = kestrix::checkCriterion(
        lstStatisticList->itemText(chosen), operatorItem, cutOff, chkAbs->isChecked());
    // Nothing is added until both checks have passed. The entries stay in their fields in any
    // case, ready to be corrected or reused for the next criterion.
    if (check.cutOffNotNumber) {
        inputRequired(QStringLiteral("The Cut-Off Must Be A Number"));
        return;
    }
    if (check.statisticNotPlain) {
        inputRequired(
            kestrix::notPlainNameMessage(QStringLiteral("statistic"), check.criterion.statistic));
        return;
    }
    addCriterion(check.criterion);
}

void SearchWindow::addCriterion(const Criterion& criterion) {
    auto* item = new QListWidgetItem(kestrix::criterionText(criterion));
    // The text is for the user; the criterion itself travels with the item, and currentSearch
    // reads it back from the same role.
    item->setData(Qt::UserRole, QVariant::fromValue(criterion));
    lstCriteria->addItem(item);
}

void SearchWindow::cmdRemoveCriteria_Click() {
    const QList<QListWidgetItem*> selected = lstCriteria->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem removes the item from the list without deleting it and hands it to the caller,
    // hence the delete.
    delete lstCriteria->takeItem(lstCriteria->row(selected.constFirst()));
    // The view would select the next line; no line stays picked after a removal.
    lstCriteria->clearSelection();
}

void SearchWindow::cmdClearSort_Click() {
    // The index change runs placeClearSort, which hides the button again.
    lstSort->setCurrentIndex(-1);
}

// The clear button sits inside the list, left of its arrow, while a sort is chosen.
void SearchWindow::placeClearSort() {
    QStyleOptionComboBox option;
    option.initFrom(lstSort);
    option.editable = false;
    const QRect arrow = lstSort->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxArrow, lstSort);
    // Leaves 3 pixels above and below but keeps at least 8: in a list 24 high the button is 18
    // square, at y 3, and ends one pixel before the arrow.
    const int side = std::max(lstSort->height() - 6, 8);
    cmdClearSort->setGeometry(arrow.left() - side - 1, (lstSort->height() - side) / 2, side, side);
    cmdClearSort->setVisible(lstSort->currentIndex() >= 0);
}

void SearchWindow::cmdRemoveAll_Click() {
    lstCriteria->clear();
}

void SearchWindow::optFilterSearch_Click() {
    // Only the visibility changes. Entries in the other panel are kept and are there again when
    // the user switches back.
    picSortSearch->setVisible(true);
    picSeqSearch->setVisible(false);
}

void SearchWindow::optSeqSearch_Click() {
    picSeqSearch->setVisible(true);
    picSortSearch->setVisible(false);
}

void SearchWindow::cmdCheck_Click() {
    lstClass->setAllChecked(true);
}

void SearchWindow::cmdUncheck_Click() {
    lstClass->setAllChecked(false);
}

// While a filter hides values, the buttons act on the values shown only.
void SearchWindow::cmdCheckMatch_Click() {
    lstMatch->values().setShownChecked(true);
}

void SearchWindow::cmdUncheckMatch_Click() {
    lstMatch->values().setShownChecked(false);
}

// Starts the read for the selected identifier, or empties the match list if there is none. Runs on
// a new selection, on a click on the selected item, and again from valuesRead for a pick that had
// to wait.
void SearchWindow::lstSeqID_Click() {
    // The last pick wins: the read going on is cancelled, and this pick taken once it ended.
    if (task_->isBusy()) {
        // Only the fact of a new pick is remembered, not its row: when the read ends, the
        // selection is looked up afresh, so of several quick picks just the last is read.
        repick_ = true;
        task_->cancel();
        return;
    }
    // The connection is taken from the host again for each pick, so the read uses the one chosen
    // now.
    strConnect = host_.chosenConnection();

    int row = -1;
    for (int i = 0; i < lstSeqID->count() && row < 0; ++i) {
        if (lstSeqID->item(i)->isSelected())
            row = i;
    }
    if (row < 0) {
        // shownRow_ is the row the match list belongs to, or -1 for none. It changes together with
        // the list, so a later cancelled read can return to it.
        shownRow_ = -1;
        lstMatch->clear();
        return;
    }
    const QString column = lstSeqID->item(row)->text();
    // Such a name is turned down before any read starts. Its row still counts as shown, with an
    // empty list, so values of the former column are not paired with it.
    if (column.contains(u']')) {
        shownRow_ = row;
        lstMatch->clear();
        inputRequired(kestrix::bracketInNameMessage(column));
        return;
    }
    readValues(row);
}

void SearchWindow::readValues(int row) {
    // Comes before begin(), because the progress text looks up the column through this row.
    readRow_ = row;
    WorkProgress first;
    first.step = WorkProgress::Step::RunningStatement;
    task_->begin(first);
    // Connection and column are copied into the work function, so it needs neither the window nor
    // its controls. Those are used only in the second function, which gets the result.
    task_->run<ValueRead>(
        [connect = strConnect, column = lstSeqID->item(row)->text()](BackgroundTask& task) {
            return readMatchValues(connect, column, task);
        },
        [this](ValueRead& read) { valuesRead(read); });
}

// Takes over the result of a read. It deals in turn with a newer pick, a cancelled read and a
// failed one; only after these are the filter reset and the new values shown.
void SearchWindow::valuesRead(ValueRead& read) {
    // Ends the task first: lstSeqID_Click starts a read only when the task is not busy, and would
    // otherwise just note the pick again.
    task_->end();
    // Clears the flag while testing it, so a waiting pick is taken once. The result that just
    // arrived is dropped even if the read had finished before the cancel reached it.
    if (std::exchange(repick_, false)) {
        lstSeqID_Click();
        return;
    }
    // A cancelled read leaves the list and the filter as they were, and selects their
    // identifier again, so that a search reads values and column that belong together.
    if (read.cancelled || task_->isCancelled()) {
        // Putting the selection back would emit itemSelectionChanged and start another read
        // through lstSeqID_Click, so the list's signals are held for this block.
        const QSignalBlocker quiet(lstSeqID);
        if (shownRow_ < 0)
            lstSeqID->clearSelection();
        else
            lstSeqID->setCurrentRow(shownRow_);
        return;
    }
    // Set even when the read failed: the list is then empty but belongs to the new identifier, and
    // the old values do not stay under its name.
    shownRow_ = readRow_;
    lstMatch->clear();
    if (read.error) {
        Prompts::current().message(this, read.error->message(), QStringLiteral("Kestrix"),
                                   MessageIcon::Critical, read.error->details());
        return;
    }
    // A filter typed for the values of another column would hide these.
    txtMatchFilter->clear();
    chkCheckedOnly->setChecked(false);
    lstMatch->values().setCheckedOnly(false);
    // The captions depend on both filters, so they are set once more after the second one is off.
    showMatchButtonCaptions();
    // Comes last, so the values go into an unfiltered model and all of them show, unchecked.
    lstMatch->setValues(std::move(read.values));
}

// While this is true, the selected identifier may already be the new one and the match list still
// that of the former column, since the list changes only when the read has ended.
bool SearchWindow::isReadingValues() const {
    return task_->isBusy();
}

BackgroundTask& SearchWindow::backgroundTask() const {
    return task_->task();
}

void SearchWindow::txtMatchFilter_Change() {
    // Blanks around the text are ignored, so a filter of blanks alone hides nothing and the
    // captions stay at "Check All".
    lstMatch->values().setFilter(txtMatchFilter->text().trimmed());
    showMatchButtonCaptions();
}

void SearchWindow::chkCheckedOnly_Click() {
    lstMatch->values().setCheckedOnly(chkCheckedOnly->isChecked());
    showMatchButtonCaptions();
}

void SearchWindow::showMatchButtonCaptions() {
    const bool shown = lstMatch->values().isFiltered();
    cmdCheckMatch->setText(shown ? QStringLiteral("Check Shown") : QStringLiteral("Check All"));
    cmdUncheckMatch->setText(shown ? QStringLiteral("Uncheck Shown")
                                   : QStringLiteral("Uncheck All"));
    // The buttons never get narrower than 97 but grow for the longer captions. They start 120
    // apart, at 304 and 424, so the first has 23 to spare before it reaches the second.
    for (QPushButton* button : {cmdCheckMatch, cmdUncheckMatch})
        button->resize(std::max(97, button->sizeHint().width()), button->height());
}

void SearchWindow::cmdPasteList_Click() {
    // Uses the row whose values are shown, not the selection, so the column name fits the values
    // the dialog checks. Without a row the name is empty.
    const QString column = shownRow_ >= 0 ? lstSeqID->item(shownRow_)->text() : QString();
    auto* dialog = new PasteListDialog(lstMatch->values(), column, this);
    // open() returns at once and blocks input to this window until the dialog is closed, so no
    // other identifier is picked meanwhile. The dialog deletes itself on closing.
    dialog->open();
}

// Counts over the whole list, also the values a filter hides, so the user sees checks that are out
// of view.
void SearchWindow::showMatchCount() {
    lblMatchCount->setText(
        QStringLiteral("%1 of %2 checked").arg(lstMatch->checkedCount()).arg(lstMatch->count()));
    cmdPasteList->setEnabled(lstMatch->count() > 0);
}

void SearchWindow::cmdReport_Click() {
    host_.showResults();
}

void SearchWindow::cmdNewDB_Click() {
    host_.newDatabase();
    // Closes after the host's call has returned. If a new window was loaded in that call,
    // closeEvent finds it as the current one and leaves it so.
    close();
}

void SearchWindow::cmdExit_Click() {
    host_.endProgram();
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    // A frame's letter focuses its list, not the option button a frame would choose.
    if (event->type() == QEvent::Shortcut && (watched == classFrame || watched == sortFrame)) {
        (watched == classFrame ? static_cast<QWidget*>(lstClass) : lstSort)
            ->setFocus(Qt::ShortcutFocusReason);
        // Consumes the shortcut, so the group box does not handle it and move the focus on to an
        // option button.
        return true;
    }
    if (watched == lstSort && event->type() == QEvent::Resize) {
        // The resize is not consumed, as the list has to handle it too; the button is only moved
        // along with the arrow.
        placeClearSort();
    }
    // Runs for events of every watched widget, so lstSeqID must exist before the first filter is
    // installed.
    if (watched == lstSeqID->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        const QListWidgetItem* item = lstSeqID->itemAt(press->position().toPoint());
        // The filter sees the press before the list does, so this is the selection as it was
        // before the click.
        seqPressOnSelected_ = press->button() == Qt::LeftButton && item && item->isSelected();
    }
    return QWidget::eventFilter(watched, event);
}

void SearchWindow::closeEvent(QCloseEvent* event) {
    task_->stop();
    // The window is deleted later, when control returns to the event loop. Clearing the pointer
    // now keeps current() from returning a closed window until then.
    if (loadedWindow == this)
        loadedWindow = nullptr;
    event->accept();
}

void SearchWindow::dragEnterEvent(QDragEnterEvent* event) {
    DroppedFile::acceptDrag(event);
}

void SearchWindow::dropEvent(QDropEvent* event) {
    DroppedFile::openAfterDrop(
        event, this, [this](const QString& fileName) { host_.openDroppedFile(fileName, this); });
}

}  // namespace kestrix
