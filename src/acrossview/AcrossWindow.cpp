/*
 * Collects files, folders, an identifier list and optional narrowing from the controls, searches
 * the projects in a background task and shows the outcome as rows, a heat map and a list of
 * failures. A run goes from askedRequest, which checks the controls, through collectProjectFiles
 * and searchAcross to showOutcome. The request, the files found and the outcome are replaced
 * together, and only when a run ends uncancelled; the wide form is rebuilt from them. Exports and
 * the clicks that open a project therefore go by the last finished run, not by what the controls
 * hold now.
 */
#include "acrossview/AcrossWindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "across/HeatMap.h"
#include "across/ProjectFiles.h"
#include "acrossview/AcrossTableModel.h"
#include "acrossview/HeatMapCanvas.h"
#include "export/CsvWriter.h"
#include "export/XlsxWriter.h"
#include "project/IdentifierList.h"
#include "ui/Logo.h"
#include "ui/Prompts.h"
#include "ui/WindowLayout.h"
#include "ui/WindowTask.h"

namespace kestrix {

namespace {

// The window that showFor reuses and current returns: set by the constructor, cleared by the
// destructor, null when none is open.
AcrossWindow* openWindow = nullptr;
// Shared by all windows. While it is empty, a double-click in the grid or a click on the heat map
// does nothing.
AcrossWindow::ProjectOpener projectOpener;

const QString kTitle = QStringLiteral("Across Projects");

// Words a progress report for the task: file 3 of 12 named a.mdb gives "Reading 3 of 12: a.mdb …".
// A report without a positive total, or of another step, gets the general progressText.
QString stepText(const WorkProgress& progress) {
    if (progress.step == WorkProgress::Step::ReadingTable && progress.total > 0) {
        // The name goes in last, so a percent sign followed by a digit in it is not taken for a
        // place marker.
        return QStringLiteral("Reading %1 of %2: %3 \u2026")
            .arg(progress.done)
            .arg(progress.total)
            .arg(progress.table);
    }
    return progressText(progress);
}

// Splits at the separator, trims each part and drops the blank ones: "Up, , Sig," at commas gives
// "Up" and "Sig", and a blank text gives an empty list.
QStringList splitList(const QString& text, QChar separator) {
    QStringList parts;
    for (const QString& part : text.split(separator)) {
        if (!part.trimmed().isEmpty()) {
            parts << part.trimmed();
        }
    }
    return parts;
}

}  // namespace

void AcrossWindow::setProjectOpener(ProjectOpener opener) {
    projectOpener = std::move(opener);
}

// An open window keeps its list and its last answer and only gains the new inputs. `from` matters
// just for placing a new window, 40 pixels right of and below it; without it the window is
// centred.
AcrossWindow* AcrossWindow::showFor(QWidget* from, const QStringList& inputs) {
    AcrossWindow* window = openWindow;
    if (window == nullptr) {
        // Made without a parent, so it is a top-level window of its own, freed by WA_DeleteOnClose
        // when it is closed.
        window = new AcrossWindow;
        if (from != nullptr) {
            window->move(from->geometry().topLeft() + QPoint(40, 40));
        } else {
            centreOnScreen(window);
        }
    }
    window->addInputs(inputs);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

AcrossWindow* AcrossWindow::current() {
    return openWindow;
}

// Builds the controls, connects them and creates the task. Widgets made here without a parent get
// one when their layout or container takes them in, and are deleted with the window.
AcrossWindow::AcrossWindow(QWidget* parent) : QWidget(parent) {
    openWindow = this;
    setObjectName(QStringLiteral("frmAcross"));
    // Closing deletes the window, so a pointer from showFor or current must not be kept beyond
    // that; the destructor then stops the task and clears openWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    setWindowIcon(Logo::appIcon());
    setAcceptDrops(true);
    resize(1100, 720);

    auto* projects = new QGroupBox(QStringLiteral("Projects (files and folders)"));
    lstFiles = new QListWidget;
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFiles->setToolTip(
        QStringLiteral("Drop files and folders here: folders are searched "
                       "through their subfolders for .mdb and .accdb files."));
    cmdAddFiles = new QPushButton(QStringLiteral("Add &File\u2026"));
    cmdAddFiles->setObjectName(QStringLiteral("cmdAddFiles"));
    cmdAddFolder = new QPushButton(QStringLiteral("Add F&older\u2026"));
    cmdAddFolder->setObjectName(QStringLiteral("cmdAddFolder"));
    cmdRemove = new QPushButton(QStringLiteral("Re&move"));
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(cmdAddFiles);
    fileButtons->addWidget(cmdAddFolder);
    fileButtons->addWidget(cmdRemove);
    auto* projectsLayout = new QVBoxLayout(projects);
    projectsLayout->addWidget(lstFiles);
    projectsLayout->addLayout(fileButtons);

    auto* list = new QGroupBox(QStringLiteral("Identifiers"));
    txtColumn = new QLineEdit(QStringLiteral("Gene Symbol"));
    txtColumn->setObjectName(QStringLiteral("txtColumn"));
    txtColumn->setToolTip(
        QStringLiteral("Each project's own column is found ignoring case, "
                       "blanks, underscores and hyphens."));
    txtList = new QPlainTextEdit;
    txtList->setObjectName(QStringLiteral("txtList"));
    txtList->setPlaceholderText(
        QStringLiteral("Paste identifiers: one a line, or separated by "
                       "tabs, commas or semicolons."));
    cmdLoadList = new QPushButton(QStringLiteral("&Load List\u2026"));
    cmdLoadList->setObjectName(QStringLiteral("cmdLoadList"));
    auto* listLayout = new QFormLayout(list);
    listLayout->addRow(QStringLiteral("Column:"), txtColumn);
    listLayout->addRow(txtList);
    listLayout->addRow(cmdLoadList);

    auto* narrow = new QGroupBox(QStringLiteral("Narrow and show (optional)"));
    txtCriteria = new QLineEdit;
    txtCriteria->setObjectName(QStringLiteral("txtCriteria"));
    txtCriteria->setPlaceholderText(QStringLiteral("adj_P_Val < 0.05; ABS(logFC) >= 1"));
    txtClasses = new QLineEdit;
    txtClasses->setObjectName(QStringLiteral("txtClasses"));
    txtClasses->setPlaceholderText(QStringLiteral("class ids, e.g. Up, Sig"));
    txtStatistic = new QLineEdit(QStringLiteral("logFC"));
    txtStatistic->setObjectName(QStringLiteral("txtStatistic"));
    txtStatistic->setToolTip(
        QStringLiteral("The statistic of the heat map; of several rows for "
                       "one identifier, the largest absolute value."));
    auto* narrowLayout = new QFormLayout(narrow);
    narrowLayout->addRow(QStringLiteral("Criteria:"), txtCriteria);
    narrowLayout->addRow(QStringLiteral("Classes:"), txtClasses);
    narrowLayout->addRow(QStringLiteral("Heat map of:"), txtStatistic);

    cmdRun = new QPushButton(QStringLiteral("&Run"));
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdRun->setDefault(true);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(projects, 3);
    leftLayout->addWidget(list, 3);
    leftLayout->addWidget(narrow);
    leftLayout->addWidget(cmdRun);

    tabAnswer = new QTabWidget;
    tabAnswer->setObjectName(QStringLiteral("tabAnswer"));
    // The window owns the model, since a view does not take ownership of the one it is given.
    longModel_ = new AcrossTableModel(this);
    grdLong = new QTableView;
    grdLong->setObjectName(QStringLiteral("grdLong"));
    grdLong->setModel(longModel_);
    grdLong->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLong->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLong->verticalHeader()->setDefaultSectionSize(20);
    grdLong->setToolTip(QStringLiteral("Double-click a row to open its project."));
    picHeatMap = new HeatMapCanvas;
    scrHeatMap = new QScrollArea;
    scrHeatMap->setObjectName(QStringLiteral("scrHeatMap"));
    // The scroll area takes ownership of the canvas and leaves its size alone; the canvas fixes
    // its own size in setWide, and the scroll bars follow from that.
    scrHeatMap->setWidget(picHeatMap);
    scrHeatMap->setBackgroundRole(QPalette::Base);
    // The order of the pages counts: showOutcome and exportTable take index 1 for the heat map.
    tabAnswer->addTab(grdLong, QStringLiteral("Rows"));
    tabAnswer->addTab(scrHeatMap, QStringLiteral("Heat Map"));

    auto* failures = new QGroupBox(QStringLiteral("Files that could not answer"));
    lstFailures = new QListWidget;
    lstFailures->setObjectName(QStringLiteral("lstFailures"));
    lstFailures->setWordWrap(true);
    auto* failuresLayout = new QVBoxLayout(failures);
    failuresLayout->addWidget(lstFailures);

    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    cmdExportTable = new QPushButton(QStringLiteral("Export &Table\u2026"));
    cmdExportTable->setObjectName(QStringLiteral("cmdExportTable"));
    cmdExportFigure = new QPushButton(QStringLiteral("Export &Heat Map\u2026"));
    cmdExportFigure->setObjectName(QStringLiteral("cmdExportFigure"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(cmdExportTable);
    bottom->addWidget(cmdExportFigure);

    auto* answer = new QSplitter(Qt::Vertical);
    answer->addWidget(tabAnswer);
    answer->addWidget(failures);
    answer->setStretchFactor(0, 4);
    answer->setStretchFactor(1, 1);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(answer, 1);
    rightLayout->addLayout(bottom);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // The starting widths add up to the 1100 pixels given to resize.
    split->setSizes({330, 770});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    connect(cmdAddFiles, &QPushButton::clicked, this, &AcrossWindow::cmdAddFiles_Click);
    connect(cmdAddFolder, &QPushButton::clicked, this, &AcrossWindow::cmdAddFolder_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &AcrossWindow::cmdRemove_Click);
    connect(cmdLoadList, &QPushButton::clicked, this, &AcrossWindow::cmdLoadList_Click);
    connect(cmdRun, &QPushButton::clicked, this, &AcrossWindow::cmdRun_Click);
    connect(cmdExportTable, &QPushButton::clicked, this, &AcrossWindow::cmdExportTable_Click);
    connect(cmdExportFigure, &QPushButton::clicked, this, &AcrossWindow::cmdExportFigure_Click);
    // Only the row is passed on, so a double-click in any column opens the project of that row.
    connect(grdLong, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { grdLong_DoubleClick(index.row()); });
    connect(picHeatMap, &HeatMapCanvas::cellClicked, this, &AcrossWindow::picHeatMap_Click);

    task_ = new WindowTask(this, kTitle);
    task_->setStepText(stepText);
    // Both exports stay off until showOutcome has something to write.
    cmdExportTable->setEnabled(false);
    cmdExportFigure->setEnabled(false);
}

AcrossWindow::~AcrossWindow() {
    // Stopped before the members and controls go, because the function that takes up a run's
    // result writes to them.
    task_->stop();
    // A window constructed later has taken the pointer over, and it must not be cleared for that
    // one.
    if (openWindow == this) {
        openWindow = nullptr;
    }
}

// Compares the names as text, so a folder written in two ways is listed twice; collectProjectFiles
// keeps a file reached twice only once. Empty names are skipped, which lets the dialogs below pass
// on their result unchecked.
void AcrossWindow::addInputs(const QStringList& inputs) {
    const QStringList have = this->inputs();
    for (const QString& input : inputs) {
        if (!input.isEmpty() && !have.contains(input)) {
            lstFiles->addItem(input);
        }
    }
}

// The list widget is the only store of the inputs, so adding or deleting an item is all it takes
// to change them.
QStringList AcrossWindow::inputs() const {
    QStringList list;
    for (int i = 0; i < lstFiles->count(); ++i) {
        list << lstFiles->item(i)->text();
    }
    return list;
}

void AcrossWindow::cmdAddFiles_Click() {
    const QString file = Prompts::current().openFileName(
        this, QStringLiteral("Access Databases (*.mdb *.accdb);;All Files (*)"));
    addInputs({file});
}

void AcrossWindow::cmdAddFolder_Click() {
    // A cancelled dialog returns an empty string, which addInputs passes over.
    addInputs(
        {QFileDialog::getExistingDirectory(this, QStringLiteral("Add a Folder of Projects"))});
}

void AcrossWindow::cmdRemove_Click() {
    // Deleting an item also takes it out of its list widget. selectedItems returns a list of its
    // own, so the deletions do not disturb the loop over it.
    qDeleteAll(lstFiles->selectedItems());
}

void AcrossWindow::cmdLoadList_Click() {
    const QString file = Prompts::current().openFileName(
        this, QStringLiteral("Text Files (*.txt *.csv *.tsv);;All Files (*)"));
    if (file.isEmpty()) {
        return;
    }
    const IdentifierFile read = readIdentifierFile(file);
    if (!read.error.isEmpty()) {
        Prompts::current().message(this, read.error, QString(), MessageIcon::Critical);
        return;
    }
    // Replaces what the box held; a cancelled dialog or an unreadable file has returned before
    // this and leaves it as it was. The text is split into identifiers only when a run asks for
    // them.
    txtList->setPlainText(read.text);
}

// Checks the projects, the column, the identifiers and the criteria in that order and stops at the
// first that fails. The request is then only partly filled, so a caller must look at `error`
// before using it. No member is changed, and a refused request leaves the last answer in place.
AcrossWindow::Asked AcrossWindow::askedRequest() const {
    Asked asked;
    AcrossRequest& request = asked.request;
    if (lstFiles->count() == 0) {
        asked.error = QStringLiteral("Add the project files or folders to search.");
        return asked;
    }
    request.identifierColumn = txtColumn->text().trimmed();
    if (request.identifierColumn.isEmpty()) {
        asked.error = QStringLiteral("Name the identifier column the list is of.");
        return asked;
    }
    // The column name is needed to read the list, so it has to be filled and checked before this.
    request.identifiers = identifiersOf(txtList->toPlainText(), request.identifierColumn);
    if (request.identifiers.isEmpty()) {
        asked.error = QStringLiteral("Paste or load the identifiers to search for.");
        return asked;
    }
    // Semicolons separate the criteria: "adj_P_Val < 0.05; ABS(logFC) >= 1" is read as two. An
    // empty field adds none, and the first one that cannot be read ends the request with its
    // error.
    for (const QString& text : splitList(txtCriteria->text(), u';')) {
        const AcrossCriterionRead read = readAcrossCriterion(text);
        if (!read.error.isEmpty()) {
            asked.error = QStringLiteral("The criterion ") + read.error;
            return asked;
        }
        request.criteria << read.criterion;
    }
    request.classes = splitList(txtClasses->text(), u',');
    // May stay empty: the search still runs, and showOutcome then hides the heat map and turns off
    // its page.
    request.statistic = txtStatistic->text().trimmed();
    return asked;
}

// Takes everything it needs from the controls first, then runs the search between the task's begin
// and end. Results reach the members only in the second function given to run.
void AcrossWindow::cmdRun_Click() {
    const Asked asked = askedRequest();
    if (!asked.error.isEmpty()) {
        Prompts::current().message(this, asked.error, QStringLiteral("Input Required"),
                                   MessageIcon::Exclamation);
        return;
    }
    // Shown while the folders are still being searched for files, before searchAcross has reported
    // one.
    WorkProgress first;
    first.step = WorkProgress::Step::ReadingTable;
    first.table = QStringLiteral("the list of files");
    // When begin refuses, nothing has started, so end is not called and the last answer stays.
    if (!task_->begin(first)) {
        return;
    }
    // Copies for the work to capture: it then reads no control, and editing the window meanwhile
    // does not change a search under way.
    const QStringList inputs = this->inputs();
    const AcrossRequest request = asked.request;
    struct Run {
        QStringList databases;
        AcrossOutcome outcome;
    };
    // The first function does the work and fills a Run without touching the window; the second
    // takes the finished Run and is the one that changes controls and members.
    task_->run<Run>(
        [inputs, request](BackgroundTask& task) {
            Run run;
            run.databases = collectProjectFiles(inputs);
            RunHooks hooks;
            // Hands the task's cancel flag down, so that a cancel can reach the search while it
            // runs.
            hooks.cancel = task.cancelFlag();
            run.outcome =
                searchAcross(run.databases, request, hooks, [&task](const AcrossProgress& at) {
                    // Files are counted in the fields meant for progress within a step, which is
                    // the form stepText looks for: number 3 of 12 becomes done 3, total 12.
                    WorkProgress progress;
                    progress.step = WorkProgress::Step::ReadingTable;
                    progress.table = at.name;
                    progress.done = at.number;
                    progress.total = at.total;
                    task.report(progress);
                });
            return run;
        },
        [this, request](Run& run) {
            task_->end();
            // The task is asked as well as the outcome, for a cancel that came too late for the
            // search to notice. Either way the previous request, files and outcome remain as they
            // were.
            if (run.outcome.cancelled || task_->isCancelled()) {
                lblStatus->setText(QStringLiteral("The search was cancelled."));
                return;
            }
            // The request is kept with its outcome because longForm, wideForm and
            // identifiersHeldNowhere need the two to match, also when an export builds its table
            // later.
            request_ = request;
            databases_ = run.databases;
            outcome_ = std::move(run.outcome);
            showOutcome();
        });
}

// Rebuilds the grid, the heat map, the failures and the status line from request_, databases_ and
// outcome_, which must all be of the same run by now.
void AcrossWindow::showOutcome() {
    longModel_->setTable(longForm(outcome_, request_));
    grdLong->resizeColumnsToContents();
    for (int c = 0; c < longModel_->columnCount(); ++c) {
        // Caps the fitted widths, so one long text cannot push the other columns out of view: a
        // column fitted to 400 pixels gets 260, one of 90 keeps its 90.
        grdLong->setColumnWidth(c, std::min(grdLong->columnWidth(c), 260));
    }
    // Kept as a member because the heat map clicks and both exports read it after this method has
    // returned.
    wide_ = wideForm(outcome_, request_);
    const bool heatMap = !request_.statistic.isEmpty();
    picHeatMap->setWide(wide_);
    picHeatMap->setVisible(heatMap);
    tabAnswer->setTabEnabled(1, heatMap);
    lstFailures->clear();
    for (const ProjectFailure& failure : outcome_.failures) {
        lstFailures->addItem(failure.message);
    }
    // With 12 files found, 10 answers, 2 failures and 57 rows this reads "10 of 12 projects
    // answered, 57 rows found. 2 could not answer (listed below)."
    QString status = QStringLiteral("%1 of %2 projects answered, %3 rows found.")
                         .arg(outcome_.answers.size())
                         .arg(databases_.size())
                         .arg(outcome_.rowCount());
    if (!outcome_.failures.isEmpty()) {
        status +=
            QStringLiteral(" %1 could not answer (listed below).").arg(outcome_.failures.size());
    }
    const QStringList nowhere = identifiersHeldNowhere(outcome_, request_);
    // Without a single answer the count of missing identifiers would say nothing about the list,
    // so it is left out.
    if (!outcome_.answers.empty() && !nowhere.isEmpty()) {
        status += QStringLiteral(" %1 of %2 identifiers in none of the rows.")
                      .arg(nowhere.size())
                      .arg(request_.identifiers.size());
        lblStatus->setToolTip(nowhere.join(QStringLiteral(", ")));
    }
    // Replaces the whole text, which would otherwise speak of 0 of 0 projects.
    if (databases_.isEmpty()) {
        status = QStringLiteral("No .mdb or .accdb file was found.");
    }
    lblStatus->setText(status);
    cmdExportTable->setEnabled(!outcome_.answers.empty());
    // A heat map needs both a statistic and at least one identifier row.
    cmdExportFigure->setEnabled(heatMap && wide_.rowCount() > 0);
}

QStringList AcrossWindow::databasesRead() const {
    return databases_;
}

// Writes the page shown, built from the last finished run; edits made to the controls since then
// have no effect on it.
bool AcrossWindow::exportTable(const QString& fileName, const QString& filter) {
    // The page index alone does not decide: without a statistic the long rows are written
    // whichever page is current.
    const bool wide = tabAnswer->currentIndex() == 1 && !request_.statistic.isEmpty();
    const AcrossTable table = wide ? wideTable(wide_) : longForm(outcome_, request_);
    CsvWriter csv;
    XlsxWriter workbook;
    // Both writers exist and the reference picks one. The cast gives the two branches a common
    // base type; without it the conditional would have two unrelated types and not compile.
    ExportWriter& writer = exportFormatFor(fileName, filter) == ExportFormat::Csv
                               ? static_cast<ExportWriter&>(csv)
                               : workbook;
    // The searched databases are named to the writer as files to protect, which has to happen
    // before it writes.
    for (const QString& database : databases_) {
        writer.protectFile(database);
    }
    if (!writer.writeFile(fileName, table.resultRows())) {
        Prompts::current().message(this, writer.errorString(), QString(), MessageIcon::Critical);
        return false;
    }
    QString done = QStringLiteral("Written to %1.").arg(fileName);
    // Comparing addresses tells whether the CSV writer was the one used; a workbook never gets
    // this note.
    if (&writer == &csv && csv.encoding() == CsvWriter::Encoding::Utf8WithBom) {
        done += QStringLiteral(
            " Some cells hold characters that Windows-1252 cannot represent, "
            "so it is UTF-8 with a byte-order mark.");
    }
    lblStatus->setText(done);
    return true;
}

bool AcrossWindow::exportFigure(const QString& fileName) {
    QString error;
    // Draws from the wide form rather than saving the canvas's image, so the zoom on screen plays
    // no part.
    if (!writeHeatMap(wide_, fileName, 300, databases_, &error)) {
        Prompts::current().message(this, error, QString(), MessageIcon::Critical);
        return false;
    }
    lblStatus->setText(QStringLiteral("Written to %1.").arg(fileName));
    return true;
}

void AcrossWindow::cmdExportTable_Click() {
    QString chosen;
    // The filter picked in the dialog comes back in `chosen`, and exportTable settles the format
    // from it and the file name together.
    const QString file = Prompts::current().saveFileName(
        this,
        QString::fromLatin1(kCsvFilter) + QStringLiteral(";;") + QLatin1String(kWorkbookFilter),
        &chosen);
    if (!file.isEmpty()) {
        exportTable(file, chosen);
    }
}

void AcrossWindow::cmdExportFigure_Click() {
    const QString file = Prompts::current().saveFileName(
        this, QStringLiteral("PNG Image (*.png);;SVG Drawing (*.svg);;PDF Document (*.pdf)"));
    if (!file.isEmpty()) {
        exportFigure(file);
    }
}

// Traces a grid row back to its project and to the row within that project's result. This relies
// on the model showing the rows in the order longForm made them, as the grid is not sorted. A
// negative answer means the row has no source.
void AcrossWindow::grdLong_DoubleClick(int row) {
    const LongFormRow source = longFormSource(outcome_, row);
    if (source.answer < 0 || !projectOpener) {
        return;
    }
    const ProjectAnswer& answer = outcome_.answers[size_t(source.answer)];
    // The project's own column name and its own cell text are used, so the opened project is
    // searched with its own spelling of both.
    const int column = int(answer.result.columnNames.indexOf(answer.identifierColumn));
    projectOpener(answer.database, answer.identifierColumn,
                  answer.result.rows.cellText(source.row, column));
}

// Each column of the wide form stands for the answer at the same index, so column 2 opens the
// project of outcome_.answers[2]. The bounds are checked on the wide form, which showOutcome built
// from that same outcome.
void AcrossWindow::picHeatMap_Click(qsizetype row, qsizetype column) {
    if (!projectOpener || row < 0 || row >= wide_.rowCount() || column < 0 ||
        column >= wide_.columnCount()) {
        return;
    }
    const ProjectAnswer& answer = outcome_.answers[size_t(column)];
    projectOpener(answer.database, answer.identifierColumn, wide_.identifiers.at(row));
}

void AcrossWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Without this acceptance Qt would not deliver the drop to dropEvent.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void AcrossWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs with no local path, such as web addresses, are passed over. A folder is listed as
        // it is and searched for projects only when a run starts.
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    addInputs(paths);
    event->acceptProposedAction();
}

}  // namespace kestrix
