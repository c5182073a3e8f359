#include "results/ResultsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMoveEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTableView>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/TextTable.h"
#include "plotview/PlotWindow.h"
#include "project/Project.h"
#include "project/SearchRun.h"
#include "project/SearchSource.h"
#include "query/Criterion.h"
#include "results/CsvWriter.h"
#include "results/GridModel.h"
#include "ui/BusyCursor.h"
#include "ui/Prompts.h"

namespace kestrix {

namespace {

constexpr int kTwipsPerPixel = 15;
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

void ResultsWindow::showResults(SearchSource* source) {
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
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
}

ResultsWindow* ResultsWindow::current() {
    return loaded.data();
}

ResultsWindow::ResultsWindow(SearchSource* source, QWidget* parent)
    : QWidget(parent), source_(source), grid_(new GridModel(this)) {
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

    grdResults = new QTableView(this);
    grdResults->setObjectName(QStringLiteral("grdResults"));
    grdResults->setModel(grid_);
    grdResults->setFont(sansSerif(9.75));
    grdResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults->setWordWrap(false);
    // Uniform row heights: the view lays out and paints only the rows in sight.
    QHeaderView* rows = grdResults->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(grdResults->fontMetrics().height() + 4);
    QHeaderView* header = grdResults->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    // A name wider than its column shows its beginning.
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setDefaultSectionSize(px(kestrix::GridModel::kDefaultColWidth));
    place(grdResults, {240, 1320, 6945, 4530});
    // A column the user widens keeps that width on later searches, as a set width does.
    connect(header, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (!applyingWidths_) {
            grid_->setColWidth(col, size * kTwipsPerPixel);
        }
    });
    connect(grid_, &kestrix::GridModel::colWidthChanged, this, &ResultsWindow::applyColWidth);
    connect(grid_, &kestrix::GridModel::modelReset, this, &ResultsWindow::applyColWidths);
    applyColWidths();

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

ResultsWindow::~ResultsWindow() = default;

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
    if (loaded == this) {
        loaded = nullptr;
    }
    QWidget::closeEvent(event);
}

void ResultsWindow::Form_Load() {
    const int panelWidth = picButtons->width() * kTwipsPerPixel;
    geometry_ = kestrix::loadGeometry(outerWidth(), outerHeight(), panelWidth);
    applyGeometry();
    if (!openSource()) {
        tell(this, QStringLiteral("No database is open. Open a database first."), kAppTitle,
             MessageIcon::Exclamation);
        return;
    }
    try {
        LoadFieldChecks();
    } catch (const kestrix::DbError& error) {
        tell(this, error.message(), kAppTitle, MessageIcon::Critical, error.details());
        return;
    }
    RunSearch(QStringLiteral("Results.*"));
}

void ResultsWindow::LoadFieldChecks() {
    kestrix::SearchSource* source = openSource();
    if (!source) {
        throw kestrix::DbError(QStringLiteral("No database is open. Open a database first."));
    }
    const QStringList columns = Project(source->connectionString()).resultsColumns();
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
    kestrix::SearchSource* source = openSource();
    if (!source) {
        tell(this,
             QStringLiteral("No database is open. Open a database first, then press \"Refresh "
                            "Data\" again."),
             kAppTitle, MessageIcon::Exclamation);
        return;
    }
    // The wait pointer ends before any message, so no box is shown under it.
    kestrix::BusyCursor busy;
    const SearchState state = source->currentSearch();
    const QueryResult query = buildSearchQuery(fieldList, state);
    if (!query.ok) {
        busy.release();
        source->showValidationFailure(query);
        return;
    }
    bool released = false;
    try {
        if (state.filterMode) {
            checkCriteriaTypes(state.filtered.criteria, source->connectionString());
        }
        // The old rows go once the new search is known to find rows: a search that finds
        // nothing, or that the database rejects, leaves the grid as it was.
        SearchHooks hooks;
        hooks.beforeRows = [this, &released] {
            grid_->releaseDataRows();
            released = true;
        };
        SearchResult result = runStatement(query.statement, source->connectionString(), hooks);
        const qsizetype count = result.count();
        if (count < 1) {
            busy.release();
            tell(this, QStringLiteral("No Records Found"), QStringLiteral("No Records Found"),
                 MessageIcon::Exclamation);
            return;
        }
        setWindowTitle(kTitle + QStringLiteral(" - %1 Records Found").arg(count));
        shownDatabase_ = dataSourceOf(source->connectionString());
        grid_->showResult(result.columnNames, std::move(result.rows));
    } catch (const DbError& error) {
        // A statement that fails after its first rows has already cost the grid its old
        // rows, so the caption no longer counts them.
        if (released) {
            setWindowTitle(kTitle);
        }
        busy.release();
        tell(this, error.message(), kAppTitle, MessageIcon::Critical, error.details());
    }
}

void ResultsWindow::cmdExport_Click() {
    const QString fileName =
        kestrix::Prompts::current().saveFileName(this, QStringLiteral("Excel File (*.CSV)"));
    if (fileName.isEmpty()) {
        return;
    }
    ExportCSV(fileName);
}

void ResultsWindow::cmdPlot_Click() {
    PlotWindow::showFor(this, grdResults->model(), grdResults->selectionModel(), source_);
}

void ResultsWindow::ExportCSV(const QString& fileName) {
    kestrix::BusyCursor busy;
    CsvWriter writer;
    // Neither the database the rows came from nor the one open now is ever written over.
    writer.protectFile(shownDatabase_);
    if (const SearchSource* source = openSource()) {
        writer.protectFile(dataSourceOf(source->connectionString()));
    }
    const bool written = writer.writeFile(fileName, grid_->headerCells(), grid_->dataRows());
    busy.release();
    if (!written) {
        tell(this, writer.errorString(), kAppTitle, MessageIcon::Critical);
        return;
    }
    QString text = QStringLiteral("Export Completed");
    if (writer.encoding() == kestrix::CsvWriter::Encoding::Utf8WithBom) {
        text += QStringLiteral(
            "\nSome cells hold characters that Windows-1252 cannot represent, so the file was "
            "written as UTF-8 with a byte-order mark.");
    }
    tell(this, text, QStringLiteral("Export Complete"), MessageIcon::Information);
}

}  // namespace kestrix
