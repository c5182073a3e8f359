#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "results/GridView.h"
#include "results/ReportLayout.h"
#include "ui/Prompts.h"

class QAbstractItemModel;
class QAction;
class QCheckBox;
class QItemSelectionModel;
class QLabel;
class QPushButton;

namespace kestrix {

enum class ExportFormat;
class BackgroundTask;
class GridModel;
class SearchSource;
class WindowTask;
struct SearchResult;
struct SearchTask;
struct SearchTaskOutcome;
struct ExportTaskOutcome;

// The results window: the column chooser, the grid of the current search and the export.
class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the window without making it modal: loads it first (Form_Load, which starts the
    // search of `source`) when it is not loaded, otherwise only brings it to the front (restored
    // when minimised), so a second click never starts a second search. A window loaded now
    // opens beside `searchWindow`, not over it.
    static void showResults(SearchSource* source, const QWidget* searchWindow = nullptr);
    // The results window loaded now, or nullptr.
    static ResultsWindow* current();
    // What Plot opens for the grid's rows. The plot window lies above this folder, so the
    // program sets it at start.
    using PlotOpener = std::function<void(QWidget* owner, QAbstractItemModel* model,
                                          QItemSelectionModel* selection, SearchSource* source)>;
    static void setPlotOpener(PlotOpener opener);

    // Searches read `source` at the moment they run; nullptr or a source without a database
    // means no database is open.
    explicit ResultsWindow(SearchSource* source, QWidget* parent = nullptr);
    ~ResultsWindow() override;

    // Reads the columns of Results and runs the first search, both off this thread.
    void Form_Load();
    void Form_Resize();
    // One check box per column of Results, all checked.
    void LoadFieldChecks(const QStringList& columns);
    void cmdRefresh_Click();
    void cmdClose_Click();
    void cmdExport_Click();
    void cmdPlot_Click();
    // Starts a search of `fieldList` off this thread; the grid keeps its rows until the new
    // ones are complete. Nothing more starts while a search or an export goes on.
    void RunSearch(const QString& fieldList);
    // Starts the export of the rows shown, off this thread.
    void ExportCSV(const QString& fileName);
    // The same export of the rows shown as an Excel workbook.
    void exportWorkbook(const QString& fileName);

    // From the start of a search or an export until its outcome is shown.
    bool isWorking() const;
    // The worker of the searches and exports (tests pace it).
    kestrix::BackgroundTask& backgroundTask() const;

    // The grid's context menu, opened at `pos` (in the grid's viewport) and the handlers of its
    // entries.
    void grdResults_ContextMenu(const QPoint& pos);
    void mnuCopy_Click();
    void mnuCopyWithHeaders_Click();
    void mnuSelectAll_Click();
    void mnuExportSelected_Click();

    // The grid's cells, widths and current cell.
    kestrix::GridModel& grid() const { return *grid_; }

    QLabel* chooserHint;
    std::vector<QCheckBox*> chkFields;
    QPushButton* cmdRefresh;
    GridView* grdResults;
    QWidget* picButtons;
    QPushButton* cmdClose;
    QPushButton* cmdExport;
    QPushButton* cmdPlot;
    QAction* mnuCopy;
    QAction* mnuCopyWithHeaders;
    QAction* mnuSelectAll;
    QAction* mnuExportSelected;

    // Top edge of the grid below the chooser band, in twips; 0 until LoadFieldChecks ran.
    int lngGridTop = 0;

signals:
    // A search ended (the load's included), whatever its outcome, once it was shown.
    void searchFinished();
    // An export ended, whatever its outcome, once it was shown.
    void exportFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The window manager may add its frame after the first layout; the outer size then grew.
    void moveEvent(QMoveEvent* event) override;
    // Closing unloads the window (the close box as "&Close"): the next ShowResults loads anew.
    // A search or an export going on is cancelled first, and its worker waited for.
    void closeEvent(QCloseEvent* event) override;

private:
    // The title of the program's messages.
    static inline const QString kAppTitle = QStringLiteral("Kestrix");

    SearchSource* openSource() const;
    void tell(const QString& text, const QString& title, MessageIcon icon,
              const QString& details = QString());
    void applyGeometry();
    void applyColWidth(int col);
    void applyColWidths();
    // Open columns (see GridModel::widthIsOpen) take the width of their header and their first
    // screenful of values, within limits.
    void fitOpenColumns();
    // The save dialog with both formats; false when it was cancelled.
    bool askExportFile(QString& fileName, ExportFormat& format);
    // The steps of a search after the columns: the statement off this thread, then the grid.
    void searchWith(const QString& fieldList);
    void runSearchTask(const SearchTask& search,
                       void (ResultsWindow::*then)(SearchTaskOutcome& outcome));
    // Ends a search that was cancelled or failed (telling why); false when it goes on.
    bool searchStopped(const SearchTaskOutcome& outcome);
    void columnsRead(SearchTaskOutcome& outcome);
    void searchRan(SearchTaskOutcome& outcome);
    void fillGrid();
    // Ends a search; the wait pointer goes before the message (if any) shows.
    void endSearch(const QString& text = {}, const QString& title = {},
                   MessageIcon icon = MessageIcon::None, const QString& details = {});
    void exportRows(const QString& fileName, ExportFormat format, std::vector<qsizetype> stored);
    void exportWritten(const ExportTaskOutcome& outcome, ExportFormat format);
    // The outer size (frame and title bar included) in twips.
    int outerWidth() const;
    int outerHeight() const;

    SearchSource* source_;
    WindowTask* task_;
    // The rows a search found, from the worker's end until the grid takes them.
    std::unique_ptr<SearchResult> pending_;
    QString pendingDatabase_;
    // The database file of the rows the grid shows; empty before the first search found rows.
    QString shownDatabase_;
    GridModel* grid_;
    kestrix::ReportGeometry geometry_;
    // The outer size in pixels that the last Form_Resize laid out.
    QSize laidOutOuter_;
    // Set while the grid's widths are put on the header, so only a drag by hand is recorded.
    bool applyingWidths_ = false;
};

}  // namespace kestrix
