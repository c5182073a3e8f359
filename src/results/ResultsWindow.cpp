#include "results/ResultsWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/TextTable.h"
#include "project/SearchRun.h"
#include "project/SearchSource.h"
#include "project/SearchTask.h"
#include "query/Criterion.h"
#include "results/ExportTask.h"
#include "results/GridModel.h"
#include "ui/Prompts.h"
#include "ui/WindowTask.h"

namespace kestrix {

namespace {

constexpr int kTwipsPerPixel = 15;
// The widths a column may be fitted to, in pixels, and the characters of a cell measured for it.
constexpr int kFitMin = 40;
constexpr int kFitMax = 320;
constexpr qsizetype kFitChars = 200;
const QString kTitle = QStringLiteral("Results");
const QString kAppTitle = QStringLiteral("Kestrix");

QPointer<ResultsWindow> loaded;

// The design's "MS Sans Serif", or the nearest sans-serif font where it is missing.
QFont sansSerif(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

int px(int twips) {
    return qRound(double(twips) / kTwipsPerPixel);
}

QRect pxRect(const kestrix::TwipsRect& r) {
    return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

void place(QWidget* widget, const kestrix::TwipsRect& r) {
    widget->setGeometry(pxRect(r));
}

// A message over the window once it is on screen; during the load it is centred on the screen.
void tell(QWidget* window, const QString& text, const QString& title, MessageIcon icon,
          const QString& details = QString()) {
    Prompts::current().message(window->isVisible() ? window : nullptr, text, title, icon, details);
}

}  // namespace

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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        if (searchWindow && searchWindow->isVisible()) {
            // Beside the search window, which stays in sight: both are used side by side.
            frame.moveTopLeft(placeBeside(searchWindow->frameGeometry(), frame.size(),
                                          screen->availableGeometry()));
        } else {
            frame.moveCenter(screen->availableGeometry().center());
        }
        window->move(frame.topLeft());
    }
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
    setFont(sansSerif(8.25));
    resize(11700 / kTwipsPerPixel, 8190 / kTwipsPerPixel);

    chooserHint = new QLabel(
        QStringLiteral("Select the columns you want to show in the report by checking the "
                       "corresponding checkbox"),
        this);
    chooserHint->setObjectName(QStringLiteral("Label1"));
    chooserHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(chooserHint, {120, 120, 7455, 375});

    auto* check1 = new QCheckBox(QStringLiteral("Check1"), this);
    check1->setObjectName(QStringLiteral("chkFields"));
    check1->setProperty("Index", 0);
    place(check1, {240, 360, 1215, 255});
    chkFields.push_back(check1);

    cmdRefresh = new QPushButton(QStringLiteral("Refresh Data"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    place(cmdRefresh, {240, 840, 1815, 375});
    connect(cmdRefresh, &QPushButton::clicked, this, &ResultsWindow::cmdRefresh_Click);

    grdResults = new GridView(this);
    grdResults->setObjectName(QStringLiteral("grdResults"));
    grdResults->setModel(grid_);
    grdResults->setFont(sansSerif(9.75));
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
    header->setDefaultSectionSize(px(kestrix::GridModel::kDefaultColWidth));
    place(grdResults, {240, 1320, 6945, 4530});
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

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    place(picButtons, {3255, 6060, 3990, 555});
    cmdClose = new QPushButton(QStringLiteral("&Close"), picButtons);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    place(cmdClose, {0, 0, 1215, 495});
    connect(cmdClose, &QPushButton::clicked, this, &ResultsWindow::cmdClose_Click);
    // Both letters show underlined, and Alt+E presses the button, as the caption reads.
    cmdExport = new QPushButton(QStringLiteral("&E&xport Results"), picButtons);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    place(cmdExport, {1320, 0, 1215, 495});
    connect(cmdExport, &QPushButton::clicked, this, &ResultsWindow::cmdExport_Click);
    // After "Export Results", in the room the panel has to its right.
    cmdPlot = new QPushButton(QStringLiteral("&Plot"), picButtons);
    cmdPlot->setObjectName(QStringLiteral("cmdPlot"));
    place(cmdPlot, {2640, 0, 1215, 495});
    connect(cmdPlot, &QPushButton::clicked, this, &ResultsWindow::cmdPlot_Click);

    geometry_.grid = {240, 1320, 6945, 4530};
    geometry_.panelLeft = 3255;
    geometry_.panelTop = 6060;
}

// The worker may read the grid's rows: it ends before they go.
ResultsWindow::~ResultsWindow() {
    task_->stop();
}

bool ResultsWindow::isWorking() const {
    return task_->isBusy();
}

BackgroundTask& ResultsWindow::backgroundTask() const {
    return task_->task();
}

SearchSource* ResultsWindow::openSource() const {
    return source_ && source_->hasDatabase() ? source_ : nullptr;
}

int ResultsWindow::outerWidth() const {
    return frameGeometry().width() * kTwipsPerPixel;
}

int ResultsWindow::outerHeight() const {
    return frameGeometry().height() * kTwipsPerPixel;
}

void ResultsWindow::applyGeometry() {
    place(grdResults, geometry_.grid);
    picButtons->move(px(geometry_.panelLeft), px(geometry_.panelTop));
}

void ResultsWindow::applyColWidth(int col) {
    const QScopedValueRollback applying(applyingWidths_, true);
    grdResults->horizontalHeader()->resizeSection(col, px(grid_->ColWidth(col)));
}

void ResultsWindow::applyColWidths() {
    for (int c = 0; c < grid_->Cols(); ++c) {
        applyColWidth(c);
    }
}

void ResultsWindow::fitOpenColumns() {
    const QFontMetrics metrics(grdResults->font());
    const int rowHeight = std::max(grdResults->verticalHeader()->defaultSectionSize(), 1);
    const qsizetype screenful =
        std::min<qsizetype>(grid_->Rows() - 1, std::max(1, grdResults->height() / rowHeight));
    const int padding =
        2 * (grdResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grdResults) +
             1) +
        2;
    const QHeaderView* header = grdResults->horizontalHeader();
    for (int c = 0; c < grid_->Cols(); ++c) {
        if (!grid_->widthIsOpen(c)) {
            continue;
        }
        int width = header->sectionSizeHint(c);
        for (qsizetype r = 1; r <= screenful; ++r) {
            const QString text = grid_->cellText(r, c).left(kFitChars);
            width = std::max(width, metrics.horizontalAdvance(text) + padding);
        }
        grid_->setColWidth(c, std::clamp(width, kFitMin, kFitMax) * kTwipsPerPixel);
    }
}

void ResultsWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void ResultsWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible() && frameGeometry().size() != laidOutOuter_) {
        Form_Resize();
    }
}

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
        tell(this, QStringLiteral("No database is open. Open a database first."), kAppTitle,
             MessageIcon::Exclamation);
        return;
    }
    task_->begin(WorkProgress());
    SearchTask columns;
    columns.connect = source->connectionString();
    columns.readColumns = true;
    runSearchTask(columns, &ResultsWindow::columnsRead);
}

void ResultsWindow::columnsRead(SearchTaskOutcome& outcome) {
    if (searchStopped(outcome)) {
        return;
    }
    LoadFieldChecks(outcome.columns);
    searchWith(QStringLiteral("Results.*"));
}

void ResultsWindow::LoadFieldChecks(const QStringList& columns) {
    const int n = int(columns.size());
    const int boxHeight = chkFields.front()->height() * kTwipsPerPixel;
    const int refreshHeight = cmdRefresh->height() * kTwipsPerPixel;
    const kestrix::FieldChooserLayout layout =
        kestrix::layoutFieldChecks(n, boxHeight, refreshHeight);
    for (int i = 0; i < n; ++i) {
        if (i > 0) {
            auto* box = new QCheckBox(this);
            box->setObjectName(QStringLiteral("chkFields"));
            box->setProperty("Index", i);
            chkFields.push_back(box);
        }
        QCheckBox* box = chkFields[std::size_t(i)];
        place(box, layout.boxes[std::size_t(i)]);
        box->setText(columns.at(i));
        box->setChecked(true);
        box->setVisible(true);
    }
    cmdRefresh->move(cmdRefresh->x(), px(layout.refreshTop));
    lngGridTop = layout.gridTop;
    geometry_ = kestrix::belowChooser(geometry_, lngGridTop);
    applyGeometry();
}

void ResultsWindow::Form_Resize() {
    const int panelWidth = picButtons->width() * kTwipsPerPixel;
    laidOutOuter_ = frameGeometry().size();
    geometry_ =
        kestrix::resizeGeometry(geometry_, outerWidth(), outerHeight(), lngGridTop, panelWidth);
    applyGeometry();
}

void ResultsWindow::cmdRefresh_Click() {
    if (task_->isBusy()) {
        return;
    }
    QStringList checked;
    for (const QCheckBox* box : chkFields) {
        if (box->isChecked()) {
            checked << box->text();
        }
    }
    const QString fieldList = fieldListFor(checked);
    if (fieldList.isEmpty()) {
        tell(this, QStringLiteral("You must select at least one field."), kAppTitle,
             MessageIcon::None);
        return;
    }
    if (const QString refusal = fieldListRefusal(checked); !refusal.isEmpty()) {
        tell(this, refusal, QStringLiteral("Input Required"), MessageIcon::Exclamation);
        return;
    }
    RunSearch(fieldList);
}

void ResultsWindow::cmdClose_Click() {
    close();
}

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
    runSearchTask(search, &ResultsWindow::searchRan);
}

void ResultsWindow::runSearchTask(const SearchTask& search,
                                  void (ResultsWindow::*then)(SearchTaskOutcome& outcome)) {
    task_->run<SearchTaskOutcome>(
        [search](BackgroundTask& task) { return kestrix::runSearchTask(search, task); },
        [this, then](SearchTaskOutcome& outcome) { (this->*then)(outcome); });
}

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

void ResultsWindow::searchRan(SearchTaskOutcome& outcome) {
    // A search that is cancelled, finds nothing or fails leaves the grid as it was.
    if (searchStopped(outcome)) {
        return;
    }
    if (outcome.result.count() < 1) {
        endSearch(QStringLiteral("No Records Found"), QStringLiteral("No Records Found"),
                  MessageIcon::Exclamation);
        return;
    }
    pending_ = std::make_unique<SearchResult>(std::move(outcome.result));
    WorkProgress filling;
    filling.step = WorkProgress::Step::FillingGrid;
    task_->show(filling);
    // One turn of the event loop first: the dialog shows the step, and Cancel still counts.
    QTimer::singleShot(0, this, &ResultsWindow::fillGrid);
}

void ResultsWindow::fillGrid() {
    const std::unique_ptr<SearchResult> result = std::move(pending_);
    if (!result || !task_->isBusy()) {
        return;
    }
    if (task_->isCancelled()) {
        endSearch();
        return;
    }
    setWindowTitle(kTitle + QStringLiteral(" - %1 Records Found").arg(result->count()));
    shownDatabase_ = pendingDatabase_;
    grid_->showResult(result->columnNames, std::move(result->rows), std::move(result->columnTypes));
    fitOpenColumns();
    endSearch();
}

void ResultsWindow::endSearch(const QString& text, const QString& title, MessageIcon icon,
                              const QString& details) {
    task_->end();
    if (!text.isEmpty()) {
        tell(this, text, title, icon, details);
    }
    emit searchFinished();
}

bool ResultsWindow::askExportFile(QString& fileName, ExportFormat& format) {
    QString chosen;
    fileName = kestrix::Prompts::current().saveFileName(
        this, QLatin1String(kCsvFilter) + QStringLiteral(";;") + QLatin1String(kWorkbookFilter),
        &chosen);
    format = exportFormatFor(fileName, chosen);
    return !fileName.isEmpty();
}

void ResultsWindow::cmdExport_Click() {
    if (task_->isBusy()) {
        return;
    }
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
    if (!askExportFile(fileName, format)) {
        return;
    }
    if (format == ExportFormat::Workbook) {
        exportWorkbook(fileName);
    } else {
        ExportCSV(fileName);
    }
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

void ResultsWindow::ExportCSV(const QString& fileName) {
    exportRows(fileName, ExportFormat::Csv, shownOrder(*grid_));
}

void ResultsWindow::exportWorkbook(const QString& fileName) {
    exportRows(fileName, ExportFormat::Workbook, shownOrder(*grid_));
}

void ResultsWindow::exportRows(const QString& fileName, ExportFormat format,
                               std::vector<qsizetype> stored) {
    WorkProgress writing;
    writing.step = WorkProgress::Step::WritingFile;
    if (!task_->begin(writing)) {
        return;
    }
    auto job = std::make_shared<ExportTask>(exportTaskOf(*grid_, std::move(stored)));
    job->fileName = fileName;
    job->format = format;
    // Neither the database the rows came from nor the one open now is ever written over.
    job->protectedFiles << shownDatabase_;
    if (const SearchSource* source = openSource()) {
        job->protectedFiles << dataSourceOf(source->connectionString());
    }
    task_->run<ExportTaskOutcome>(
        [job](BackgroundTask& task) { return runExportTask(*job, task); },
        [this, format](ExportTaskOutcome& outcome) { exportWritten(outcome, format); });
}

void ResultsWindow::exportWritten(const ExportTaskOutcome& outcome, ExportFormat format) {
    task_->end();
    // A cancelled export says nothing: the file is as it was.
    if (!outcome.written && !outcome.cancelled) {
        tell(this, outcome.error, kAppTitle, MessageIcon::Critical);
    } else if (outcome.written) {
        QString text = QStringLiteral("Export Completed");
        if (format == ExportFormat::Csv && outcome.encoding == CsvWriter::Encoding::Utf8WithBom) {
            text += QStringLiteral(
                "\nSome cells hold characters that Windows-1252 cannot represent, so the file "
                "was written as UTF-8 with a byte-order mark.");
        }
        tell(this, text, QStringLiteral("Export Complete"), MessageIcon::Information);
    }
    emit exportFinished();
}

void ResultsWindow::grdResults_ContextMenu(const QPoint& pos) {
    const bool anySelected = grdResults->selectionModel()->hasSelection();
    mnuCopy->setEnabled(anySelected);
    mnuCopyWithHeaders->setEnabled(anySelected);
    mnuExportSelected->setEnabled(anySelected);
    mnuSelectAll->setEnabled(grid_->rowCount() > 0);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuGrid"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions({mnuCopy, mnuCopyWithHeaders});
    menu->addSeparator();
    menu->addAction(mnuSelectAll);
    menu->addSeparator();
    menu->addAction(mnuExportSelected);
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

void ResultsWindow::mnuExportSelected_Click() {
    if (task_->isBusy()) {
        return;
    }
    const std::vector<qsizetype> chosen = selectedRows(grdResults->selectedRanges());
    if (chosen.empty()) {
        return;
    }
    QString fileName;
    ExportFormat format = ExportFormat::Csv;
    if (!askExportFile(fileName, format)) {
        return;
    }
    exportRows(fileName, format, grid_->storedRows(chosen));
}

}  // namespace kestrix
