#include "results/ResultsWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <utility>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SnapshotCache.h"
#include "db/TextTable.h"
#include "project/SearchRun.h"
#include "project/SearchSource.h"
#include "project/SearchTask.h"
#include "query/Criterion.h"
#include "results/CellViewer.h"
#include "results/GridModel.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"
#include "ui/WindowTask.h"

namespace kestrix {

namespace {

const QString kTitle = QStringLiteral("Results");

// The one open window. closeEvent clears it, and the QPointer also turns null by itself if the
// window is destroyed some other way.
QPointer<ResultsWindow> loaded;

// The snapshot of the database file of `connect` as the file is now (see SnapshotCache); null
// when it cannot be read (the search itself then says why).
std::shared_ptr<Snapshot> snapshotOf(const QString& connect) {
    try {
        return SnapshotCache::instance().get(dataSourceOf(connect));
    } catch (const DbError&) {
        return nullptr;
    }
}

// Whether both are the same snapshot, still alive.
bool sameSnapshot(const std::weak_ptr<Snapshot>& a, const std::weak_ptr<Snapshot>& b) {
    const std::shared_ptr<Snapshot> held = a.lock();
    return held != nullptr && held == b.lock();
}

}  // namespace

// What a search's worker gives the window: the rows it found, or that the rows shown are found
// again; and the snapshot of the file taken before anything was read.
struct FoundRows {
    SearchTask search;
    SearchTaskOutcome outcome;
    bool shownAgain = false;
    std::weak_ptr<Snapshot> snapshot;
};

void ResultsWindow::showResults(SearchSource* source, const QWidget* searchWindow) {
    if (loaded) {
        // Brought to the front means in sight: a minimised window comes back as it was.
        if (loaded->isMinimized()) {
            loaded->setWindowState(loaded->windowState() & ~Qt::WindowMinimized);
        }
        loaded->show();
        loaded->raise();
        loaded->activateWindow();
        return;
    }
    auto* window = new ResultsWindow(source);
    loaded = window;
    window->Form_Load();
    if (!loaded) {
        return;
    }
    window->placeOnOpen(searchWindow);
    window->show();
}

ResultsWindow* ResultsWindow::current() {
    return loaded.data();
}

ResultsWindow::ResultsWindow(SearchSource* source, QWidget* parent)
    : QWidget(parent),
      source_(source),
      task_(new WindowTask(this, kAppTitle)),
      grid_(new GridModel(this)) {
    setObjectName(QStringLiteral("frmReport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    setFont(windowFont(Face::MsSansSerif, 8.25));
    resize(11700 / kTwipsPerPixel, 8190 / kTwipsPerPixel);

    chooserHint = new QLabel(
        QStringLiteral("Select the columns you want to show in the report by checking the "
                       "corresponding checkbox"),
        this);
    placeTwips(chooserHint, "Label1", 120, 120, 7455, 375);
    chooserHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* check1 =
        placeTwips(new QCheckBox(QStringLiteral("Check1"), this), "chkFields", 240, 360, 1215, 255);
    check1->setProperty("Index", 0);
    chkFields.push_back(check1);

    cmdRefresh = placeTwips(new QPushButton(QStringLiteral("Refresh Data"), this), "cmdRefresh",
                            240, 840, 1815, 375);
    connect(cmdRefresh, &QPushButton::clicked, this, &ResultsWindow::cmdRefresh_Click);

    lblSearchChanged = new QLabel(this);
    lblSearchChanged->setObjectName(QStringLiteral("lblSearchChanged"));
    lblSearchChanged->setStyleSheet(
        QStringLiteral("QLabel { background: #fff3bf; color: #000000; border: 1px solid #c9a100;"
                       " padding: 0px 6px; }"));
    lblSearchChanged->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblSearchChanged->hide();

    grdResults = new GridView(this);
    grdResults->setObjectName(QStringLiteral("grdResults"));
    grdResults->setModel(grid_);
    grdResults->setFont(windowFont(Face::MsSansSerif, 9.75));
    grdResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults->setWordWrap(false);
    // Uniform row heights: the view lays out and paints only the rows in sight. The row
    // numbers select whole rows.
    QHeaderView* rows = grdResults->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->setDefaultSectionSize(grdResults->fontMetrics().height() + 4);
    QHeaderView* header = grdResults->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    // A name wider than its column shows its beginning.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setDefaultSectionSize(twipsToPixels(kestrix::GridModel::kDefaultColWidth));
    placeTwips(grdResults, 240, 1320, 6945, 4530);
    // A width the user drags goes with the column's field to later searches.
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (!applyingWidths_) {
            grid_->setColWidthByHand(col, size * kTwipsPerPixel);
        }
    });
    connect(grid_, &kestrix::GridModel::colWidthChanged, this, &ResultsWindow::applyColWidth);
    connect(grid_, &kestrix::GridModel::modelReset, this, [this] {
        applyColWidths();
        // A new result shows in the search's order, without a sort indicator.
        grdResults->horizontalHeader()->setSortIndicator(grid_->sortColumn(), grid_->sortOrder());
    });
    applyColWidths();

    connect(grdResults, &GridView::cellRequested, this, &ResultsWindow::grdResults_DblClick);
    grdResults->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdResults, &QWidget::customContextMenuRequested, this,
            &ResultsWindow::grdResults_ContextMenu);
    const auto entry = [this](const char* name, const QString& text, auto handler) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    mnuCopy = entry("mnuCopy", QStringLiteral("&Copy"), &ResultsWindow::mnuCopy_Click);
    mnuCopy->setShortcut(QKeySequence::Copy);
    mnuCopyWithHeaders = entry("mnuCopyWithHeaders", QStringLiteral("Copy with &Headers"),
                               &ResultsWindow::mnuCopyWithHeaders_Click);
    mnuCopyWithHeaders->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    mnuSelectAll =
        entry("mnuSelectAll", QStringLiteral("Select &All"), &ResultsWindow::mnuSelectAll_Click);
    mnuSelectAll->setShortcut(QKeySequence::SelectAll);
    mnuExportSelected = entry("mnuExportSelected", QStringLiteral("&Export Selected Rows\u2026"),
                              &ResultsWindow::mnuExportSelected_Click);
    // The view's own keys do the work; the shortcuts are shown in the menu only.
    for (QAction* action : {mnuCopy, mnuCopyWithHeaders, mnuSelectAll}) {
        action->setShortcutContext(Qt::WidgetShortcut);
    }

    picButtons = placeTwips(new QWidget(this), "picButtons", 3255, 6060, 3990, 555);
    cmdClose = placeTwips(new QPushButton(QStringLiteral("&Close"), picButtons), "cmdClose", 0, 0,
                          1215, 495);
    connect(cmdClose, &QPushButton::clicked, this, &ResultsWindow::cmdClose_Click);
    // Esc closes the window, as "&Close" does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &ResultsWindow::cmdClose_Click);
    // Both letters show underlined, and Alt+E presses the button, as the caption reads.
    cmdExport = placeTwips(new QPushButton(QStringLiteral("&E&xport Results"), picButtons),
                           "cmdExport", 1320, 0, 1215, 495);
    connect(cmdExport, &QPushButton::clicked, this, &ResultsWindow::cmdExport_Click);
    // After "Export Results", in the room the panel has to its right.
    cmdPlot = placeTwips(new QPushButton(QStringLiteral("&Plot"), picButtons), "cmdPlot", 2640, 0,
                         1215, 495);
    connect(cmdPlot, &QPushButton::clicked, this, &ResultsWindow::cmdPlot_Click);

    geometry_.grid = {240, 1320, 6945, 4530};
    geometry_.panelLeft = 3255;
    geometry_.panelTop = 6060;

    placeSearchNotice();
    qApp->installEventFilter(this);
}

// The worker may read the grid's rows: it ends before they go.
ResultsWindow::~ResultsWindow() {
    qApp->removeEventFilter(this);
    stopWidestJob();
    task_->stop();
}

bool ResultsWindow::isWorking() const {
    return task_->isBusy();
}

BackgroundTask& ResultsWindow::backgroundTask() const {
    return task_->task();
}

// Asked again at each step instead of being remembered, since the database can be closed while a
// task runs. Callers must handle null.
SearchSource* ResultsWindow::openSource() const {
    return source_ && source_->hasDatabase() ? source_ : nullptr;
}

// The task is stopped first, so no worker is left running for a window that is going away. The
// window is deleted only later, so the pointer is cleared at once: showResults called in between
// then makes a new window.
void ResultsWindow::closeEvent(QCloseEvent* event) {
    task_->stop();
    if (loaded == this) {
        loaded = nullptr;
    }
    QWidget::closeEvent(event);
}

void ResultsWindow::Form_Load() {
    const int panelWidth = picButtons->width() * kTwipsPerPixel;
    geometry_ = kestrix::loadGeometry(outerWidth(), outerHeight(), panelWidth);
    applyGeometry();
    const SearchSource* source = openSource();
    if (!source) {
        tell(QStringLiteral("No database is open. Open a database first."), kAppTitle,
             MessageIcon::Exclamation);
        return;
    }
    task_->begin(WorkProgress());
    SearchTask columns;
    columns.connect = source->connectionString();
    chooserConnect_ = columns.connect;
    columns.readColumns = true;
    runSearchTask(columns, {}, &ResultsWindow::columnsRead);
}

void ResultsWindow::columnsRead(FoundRows& found) {
    if (searchStopped(found.outcome)) {
        return;
    }
    chooserColumns_ = found.outcome.columns;
    chooserSnapshot_ = found.snapshot;
    LoadFieldChecks(found.outcome.columns);
    searchWith(QStringLiteral("Results.*"));
}

void ResultsWindow::cmdRefresh_Click() {
    if (task_->isBusy()) {
        return;
    }
    if (const SearchSource* source = openSource();
        source && source->connectionString() != chooserConnect_) {
        task_->begin(WorkProgress());
        SearchTask columns;
        columns.connect = source->connectionString();
        columns.readColumns = true;
        rereadConnect_ = columns.connect;
        runSearchTask(columns, {}, &ResultsWindow::columnsReread);
        return;
    }
    const QString fieldList = checkedFieldList();
    if (!fieldList.isEmpty()) {
        RunSearch(fieldList);
    }
}

QString ResultsWindow::checkedFieldList() {
    QStringList checked;
    for (const QCheckBox* box : chkFields) {
        if (box->isChecked()) {
            checked << box->text();
        }
    }
    const QString fieldList = fieldListFor(checked);
    if (fieldList.isEmpty()) {
        tell(QStringLiteral("You must select at least one field."), kAppTitle, MessageIcon::None);
        return {};
    }
    if (const QString refusal = fieldListRefusal(checked); !refusal.isEmpty()) {
        tell(refusal, QStringLiteral("Input Required"), MessageIcon::Exclamation);
        return {};
    }
    return fieldList;
}

// A failure leaves the old boxes: the next Refresh Data tries the columns again.
void ResultsWindow::columnsReread(FoundRows& found) {
    if (searchStopped(found.outcome)) {
        return;
    }
    chooserColumns_ = found.outcome.columns;
    chooserSnapshot_ = found.snapshot;
    reloadFieldChecks(found.outcome.columns);
    chooserConnect_ = rereadConnect_;
    const QString fieldList = checkedFieldList();
    if (fieldList.isEmpty()) {
        endSearch();
        return;
    }
    searchWith(fieldList);
}

void ResultsWindow::cmdClose_Click() {
    close();
}

// Does nothing when the task cannot be begun.
void ResultsWindow::RunSearch(const QString& fieldList) {
    if (task_->begin(WorkProgress())) {
        searchWith(fieldList);
    }
}

void ResultsWindow::searchWith(const QString& fieldList) {
    // The search window may also have closed while the columns were read.
    SearchSource* source = openSource();
    if (!source) {
        endSearch(QStringLiteral("No database is open. Open a database first, then press "
                                 "\"Refresh Data\" again."),
                  kAppTitle, MessageIcon::Exclamation);
        return;
    }
    const SearchState state = source->currentSearch();
    const QueryResult query = buildSearchQuery(fieldList, state);
    if (!query.ok) {
        task_->end();
        source->showValidationFailure(query);
        emit searchFinished();
        return;
    }
    SearchTask search;
    search.connect = source->connectionString();
    search.statement = query.statement;
    if (state.filterMode) {
        search.criteria = state.filtered.criteria;
    }
    pendingDatabase_ = dataSourceOf(search.connect);
    pendingKey_ = {search.connect, buildSearchQuery(QStringLiteral("Results.*"), state).statement};
    // Every column of Results in its order finds what Results.* finds, on the snapshot the
    // columns were read from.
    pendingEveryColumn_ =
        fieldList == QStringLiteral("Results.*") ||
        (search.connect == chooserConnect_ && fieldList == fieldListFor(chooserColumns_));
    const QString statement = pendingEveryColumn_ && sameSnapshot(chooserSnapshot_, shownSnapshot_)
                                  ? pendingKey_.statement
                                  : search.statement;
    // The statement of the rows the grid holds, on the same snapshot: it finds the same rows,
    // so they are shown again without running it.
    std::weak_ptr<Snapshot> shown;
    if (grid_->holdsResultAsGiven() && search.connect == shownKey_.connect &&
        statement == shownStatement_) {
        shown = shownSnapshot_;
    }
    runSearchTask(search, shown, &ResultsWindow::searchRan);
}

void ResultsWindow::runSearchTask(const SearchTask& search, const std::weak_ptr<Snapshot>& shown,
                                  void (ResultsWindow::*then)(FoundRows& found)) {
    const qsizetype shownCount = grid_->dataRows().rowCount();
    task_->run<FoundRows>(
        [search, shown, shownCount](BackgroundTask& task) {
            FoundRows found;
            found.search = search;
            // Before anything is read: a change on the way makes the next search run again.
            const std::shared_ptr<Snapshot> snapshot = snapshotOf(search.connect);
            found.snapshot = snapshot;
            if (snapshot != nullptr && snapshot == shown.lock()) {
                found.shownAgain = true;
                found.outcome.cancelled = task.isCancelled();
                WorkProgress filling;
                filling.step = WorkProgress::Step::FillingGrid;
                filling.done = shownCount;
                task.report(filling);
                return found;
            }
            found.outcome = kestrix::runSearchTask(search, task);
            return found;
        },
        [this, then](FoundRows& found) { (this->*then)(found); });
}

void ResultsWindow::findWidestValues() {
    std::shared_ptr<const TextTable> rows = grid_->sharedDataRows();
    // By the rows' own columns, whatever order they are shown in.
    std::vector<JetType> types(std::size_t(std::max(grid_->Cols(), 0)), JetType::Unknown);
    for (int c = 0; c < grid_->Cols(); ++c) {
        const int stored = grid_->storedColumn(c);
        if (stored >= 0 && std::size_t(stored) < types.size()) {
            types[std::size_t(stored)] = grid_->columnType(c);
        }
    }
    // A job for earlier rows stops: they are not shown any more, and it holds them.
    stopWidestJob();
    const std::uint64_t job = rowsShown_;
    widestTexts_.clear();
    widestFor_ = 0;
    // Text a table holds is quick to walk; a few rows are walked here. The cells of a table
    // that refers to a store are made text as they are read.
    constexpr qsizetype kWalkHereRows = 100000;
    if (!rows->refersToStore() && rows->rowCount() <= kWalkHereRows) {
        widestTexts_ = widestWholeTexts(*rows, types, asciiAdvances());
        widestFor_ = job;
        widenToWidest();
        return;
    }
    widestJob_ = job;
    widestStop_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<ResultsWindow> self(this);
    QThreadPool::globalInstance()->start([self, job, rows = std::move(rows), stop = widestStop_,
                                          types = std::move(types),
                                          advances = asciiAdvances()]() mutable {
        std::vector<QString> widest = widestWholeTexts(*rows, types, advances, stop.get());
        rows.reset();
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || stop->load()) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [self, job, widest = std::move(widest)]() mutable {
                if (self && self->widestJob_ == job) {
                    self->widestJob_ = 0;
                    self->widestStop_.reset();
                }
                if (self && self->rowsShown_ == job) {
                    self->widestTexts_ = std::move(widest);
                    self->widestFor_ = job;
                    self->widenToWidest();
                }
            },
            Qt::QueuedConnection);
    });
}

void ResultsWindow::stopWidestJob() {
    if (widestStop_) {
        widestStop_->store(true);
        widestStop_.reset();
    }
    widestJob_ = 0;
}

// True means the search has already been ended here, with its message if there is one, and the
// caller must simply return. Cancelling is tested first, so an error that comes along with it is
// not shown. The task is asked as well as the outcome, because Cancel may be pressed after the
// worker has finished its work.
bool ResultsWindow::searchStopped(const SearchTaskOutcome& outcome) {
    if (outcome.cancelled || task_->isCancelled()) {
        endSearch();
        return true;
    }
    if (outcome.error) {
        endSearch(outcome.error->message(), kAppTitle, MessageIcon::Critical,
                  outcome.error->details());
        return true;
    }
    return false;
}

void ResultsWindow::searchRan(FoundRows& found) {
    SearchTaskOutcome& outcome = found.outcome;
    // A search that is cancelled, finds nothing or fails leaves the grid as it was.
    if (searchStopped(outcome)) {
        return;
    }
    if (!found.shownAgain && outcome.result.count() < 1) {
        foundNothingKey_ = pendingKey_;
        endSearch(QStringLiteral("No Records Found"), QStringLiteral("No Records Found"),
                  MessageIcon::Exclamation);
        return;
    }
    pending_ = std::make_unique<FoundRows>(std::move(found));
    WorkProgress filling;
    filling.step = WorkProgress::Step::FillingGrid;
    task_->show(filling);
    // One turn of the event loop first: the dialog shows the step, and Cancel still counts.
    QTimer::singleShot(0, this, &ResultsWindow::fillGrid);
}

void ResultsWindow::fillGrid() {
    const std::unique_ptr<FoundRows> found = std::move(pending_);
    if (!found || !task_->isBusy()) {
        return;
    }
    if (task_->isCancelled()) {
        endSearch();
        return;
    }
    if (found->shownAgain && !grid_->holdsResultAsGiven()) {
        // The grid was changed on the way: the statement runs after all.
        runSearchTask(found->search, {}, &ResultsWindow::searchRan);
        return;
    }
    SearchResult& result = found->outcome.result;
    const qsizetype count = found->shownAgain ? grid_->dataRows().rowCount() : result.count();
    setWindowTitle(kTitle + QStringLiteral(" - %1 Records Found").arg(count));
    shownDatabase_ = pendingDatabase_;
    shownKey_ = pendingKey_;
    if (found->shownAgain) {
        grid_->showResultAgain();
    } else {
        grid_->showResult(result.columnNames, std::move(result.rows),
                          std::move(result.columnTypes));
        // Known as Results.* only when the columns were read from the file as these rows.
        shownStatement_ = pendingEveryColumn_ && sameSnapshot(found->snapshot, chooserSnapshot_)
                              ? pendingKey_.statement
                              : found->search.statement;
        ++rowsShown_;
    }
    shownSnapshot_ = found->snapshot;
    // The widths of the first rows now; those of number columns over all rows once found,
    // off this thread (over a million rows that takes longer than the window may stand still).
    fitOpenColumns();
    if (widestFor_ == rowsShown_) {
        widenToWidest();
    } else if (widestJob_ != rowsShown_) {
        findWidestValues();
    }
    if (std::exchange(firstResult_, false)) {
        growToFirstStatistic();
    } else {
        boundFixedColumns();
    }
    endSearch();
}

// A message over the window once it is on screen; during the load it is centred on the screen.
void ResultsWindow::tell(const QString& text, const QString& title, MessageIcon icon,
                         const QString& details) {
    Prompts::current().message(isVisible() ? this : nullptr, text, title, icon, details);
}

void ResultsWindow::endSearch(const QString& text, const QString& title, MessageIcon icon,
                              const QString& details) {
    task_->end();
    updateSearchNotice();
    if (!text.isEmpty()) {
        tell(text, title, icon, details);
    }
    emit searchFinished();
}

QString ResultsWindow::searchNoticeText() const {
    if (shownKey_.isEmpty()) {
        return {};
    }
    const SearchSource* source = openSource();
    if (!source) {
        return QStringLiteral("No database is open: these rows are from an earlier search.");
    }
    const QueryResult query =
        buildSearchQuery(QStringLiteral("Results.*"), source->composedSearch());
    const SearchKey now{source->connectionString(), query.ok ? query.statement : QString()};
    if (now == shownKey_) {
        return {};
    }
    if (query.ok && now == foundNothingKey_) {
        return QStringLiteral(
            "The new search found no records: these rows are from an earlier one.");
    }
    if (now.connect != shownKey_.connect) {
        return QStringLiteral("Another database is open: Refresh Data reads its columns and rows.");
    }
    return QStringLiteral(
        "The search has changed since these rows were found: Refresh Data "
        "shows the new rows.");
}

void ResultsWindow::updateSearchNotice() {
    if (task_->isBusy()) {
        return;
    }
    const QString text = searchNoticeText();
    noticeText_ = text;
    lblSearchChanged->setToolTip(text);
    placeSearchNotice();
    lblSearchChanged->setVisible(!text.isEmpty());
}

void ResultsWindow::queueSearchNotice() {
    if (noticeQueued_) {
        return;
    }
    noticeQueued_ = true;
    // After the input's own handlers ran.
    QTimer::singleShot(0, this, [this] {
        noticeQueued_ = false;
        updateSearchNotice();
    });
}

bool ResultsWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        updateSearchNotice();
    }
    return QWidget::event(event);
}

bool ResultsWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::Drop:
        case QEvent::Close:
        case QEvent::Show:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != this) {
                queueSearchNotice();
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
ResultsWindow::PlotOpener& plotOpener() {
    static ResultsWindow::PlotOpener opener;
    return opener;
}
}  // namespace

void ResultsWindow::setPlotOpener(PlotOpener opener) {
    plotOpener() = std::move(opener);
}

void ResultsWindow::cmdPlot_Click() {
    if (plotOpener())
        plotOpener()(this, grdResults->model(), grdResults->selectionModel(), source_);
}

void ResultsWindow::grdResults_ContextMenu(const QPoint& pos) {
    const bool anySelected = grdResults->selectionModel()->hasSelection();
    mnuCopy->setEnabled(anySelected);
    mnuCopyWithHeaders->setEnabled(anySelected);
    mnuExportSelected->setEnabled(anySelected);
    mnuSelectAll->setEnabled(grid_->rowCount() > 0);
    // Made anew for each click and deleted when it closes; the actions stay, as they belong to the
    // window.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuGrid"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({mnuCopy, mnuCopyWithHeaders});
    menu->addSeparator();
    menu->addAction(mnuSelectAll);
    menu->addSeparator();
    menu->addAction(mnuExportSelected);
    // The position comes in the viewport's coordinates, not the grid's; mapping it from the grid
    // would shift the menu by the size of the headers.
    menu->popup(grdResults->viewport()->mapToGlobal(pos));
}

void ResultsWindow::mnuCopy_Click() {
    grdResults->copySelection(false);
}

void ResultsWindow::mnuCopyWithHeaders_Click() {
    grdResults->copySelection(true);
}

void ResultsWindow::mnuSelectAll_Click() {
    grdResults->selectAll();
}

void ResultsWindow::grdResults_DblClick(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    if (!cellViewer) {
        cellViewer = new CellViewer(this);
    }
    const qsizetype row = index.row() + 1;
    cellViewer->showCell(grid_->cellText(0, index.column()), row,
                         grid_->cellText(row, index.column()));
}

}  // namespace kestrix
