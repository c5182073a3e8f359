#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/TextTable.h"
#include "format/JetType.h"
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
class CellViewer;
class GridModel;
class SearchSource;
class Snapshot;
class WindowTask;
struct FoundRows;
struct SearchResult;
struct SearchTask;
struct SearchTaskOutcome;
struct ExportTaskOutcome;

// The results window: the column chooser, the grid of the current search and the export.
class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    // How many rows every column is fitted to at once (5,000; tests lower it); number columns
    // take their widest over all rows afterwards.
    static void setFirstFitRows(qsizetype rows);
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
    // Refresh Data. When the search window has another database open than the one the check
    // boxes were read from, its columns are read first and the boxes made anew (a column that
    // both tables have keeps its tick), so a search never names the old table's columns.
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
    // A double-click or Enter on a cell: the cell in full in the cell viewer.
    void grdResults_DblClick(const QModelIndex& index);

    // Shows lblSearchChanged while the rows shown are not those of the search the search window
    // composes now (another search, another database or none), hides it otherwise. Runs after
    // every search, when the window is activated, and after input in any other window.
    void updateSearchNotice();

    // The grid's cells, widths and current cell.
    kestrix::GridModel& grid() const { return *grid_; }

    QLabel* chooserHint;
    std::vector<QCheckBox*> chkFields;
    QPushButton* cmdRefresh;
    // Beside Refresh Data: says that the rows shown are from an earlier search.
    QLabel* lblSearchChanged;
    GridView* grdResults;
    QWidget* picButtons;
    QPushButton* cmdClose;
    QPushButton* cmdExport;
    QPushButton* cmdPlot;
    QAction* mnuCopy;
    QAction* mnuCopyWithHeaders;
    QAction* mnuSelectAll;
    QAction* mnuExportSelected;
    // Made at the first cell asked for.
    CellViewer* cellViewer = nullptr;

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
    bool event(QEvent* event) override;
    // Input in another window (the search window's lists and buttons) may change the search.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title of the program's messages.
    static inline const QString kAppTitle = QStringLiteral("Kestrix");

    SearchSource* openSource() const;
    void tell(const QString& text, const QString& title, MessageIcon icon,
              const QString& details = QString());
    void applyGeometry();
    void applyColWidth(int col);
    void applyColWidths();
    // Open columns (see GridModel::widthIsOpen) take the width of their header and of their
    // widest value over all rows; a text column at most a limit, beyond which it is elided.
    void fitOpenColumns();
    // The advance of each ASCII character in the grid's font, in pixels.
    std::array<double, 128> asciiAdvances() const;
    // For each column of `types` whose values show whole (numbers, dates, Yes/No, GUIDs), the
    // text of its widest value by `advances`; empty for the others. Runs off the window's
    // thread, and gives up early (with texts not to be used) once `stop` is set.
    static std::vector<QString> widestWholeTexts(const TextTable& rows,
                                                 const std::vector<JetType>& types,
                                                 const std::array<double, 128>& advances,
                                                 const std::atomic<bool>* stop = nullptr);
    // Finds widestWholeTexts of the grid's rows, off this thread for a large result, and fits
    // the open columns again once found.
    void findWidestValues();
    // Stops the job of findWidestValues going on, if any; it lets go of the rows it read.
    void stopWidestJob();
    // Widens each number column fitted by fitOpenColumns, and not dragged since, to its widest
    // value over all rows.
    void widenToWidest();
    // Func and Name columns give way, in the view only, so that the first statistic after them
    // is in sight: each shows at most an equal share of the room the other columns up to it
    // leave, never less than a column's design width. Their ColWidth stays as it is. Returns
    // the pixels the statistic still lies out of sight by.
    int boundFixedColumns();
    // At the first result of a load: the window grows, as far as the screen allows, until the
    // first statistic is in sight.
    void growToFirstStatistic();
    // Where a window loaded now opens: beside `searchWindow` where it fits without covering
    // it, otherwise centred on the screen.
    void placeOnOpen(const QWidget* searchWindow);
    // The save dialog with both formats; false when it was cancelled.
    bool askExportFile(QString& fileName, ExportFormat& format);
    // The steps of a search after the columns: the statement off this thread, then the grid.
    void searchWith(const QString& fieldList);
    // Runs the steps of `search` off this thread, or, when the snapshot of the file is still
    // `shown`, finds that the rows the grid holds are its rows.
    void runSearchTask(const SearchTask& search, const std::weak_ptr<Snapshot>& shown,
                       void (ResultsWindow::*then)(FoundRows& found));
    // Ends a search that was cancelled or failed (telling why); false when it goes on.
    bool searchStopped(const SearchTaskOutcome& outcome);
    void columnsRead(FoundRows& found);
    void columnsReread(FoundRows& found);
    // The checked boxes' field list for a search, or empty once the refusal was shown.
    QString checkedFieldList();
    // The boxes made anew for `columns`, keeping the tick of each name the old boxes had.
    void reloadFieldChecks(const QStringList& columns);
    // The notice's text for the search composed now; empty when the rows shown are its rows.
    QString searchNoticeText() const;
    void queueSearchNotice();
    void placeSearchNotice();
    void fitChooser(const FieldChooserLayout& layout);
    void searchRan(FoundRows& found);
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
    std::unique_ptr<FoundRows> pending_;
    // The statement of the rows the grid holds and the snapshot it ran on: while the snapshot
    // cache gives the same snapshot (the file unchanged, see SnapshotCache), the same statement
    // finds the same rows, so a search that repeats it shows them again instead of running. A
    // statement of every column of Results, named one by one or not, is known by the one of
    // Results.*. Not held here: a snapshot the cache lets go of is read again.
    QString shownStatement_;
    std::weak_ptr<Snapshot> shownSnapshot_;
    // Whether the search going on names every column of Results in its order.
    bool pendingEveryColumn_ = false;
    // The columns the check boxes were made for, and the snapshot they were read from.
    QStringList chooserColumns_;
    std::weak_ptr<Snapshot> chooserSnapshot_;
    // Counts the results put in the grid (a result shown again is not counted).
    std::uint64_t rowsShown_ = 0;
    // widestWholeTexts of the rows shown, once found (for the result rowsShown_ was then).
    std::vector<QString> widestTexts_;
    std::uint64_t widestFor_ = 0;
    // The result a job is finding widestWholeTexts of; 0 when none is. Set to stop it.
    std::uint64_t widestJob_ = 0;
    std::shared_ptr<std::atomic<bool>> widestStop_;
    // The width fitOpenColumns gave each number column, -1 for the others.
    std::vector<int> fittedTwips_;
    QString pendingDatabase_;
    // The database file of the rows the grid shows; empty before the first search found rows.
    QString shownDatabase_;
    // The connection the check boxes were read from.
    QString chooserConnect_;
    QString rereadConnect_;
    // A search as the notice compares it: its connection and its statement over all columns.
    struct SearchKey {
        QString connect;
        QString statement;
        bool isEmpty() const { return connect.isEmpty(); }
        friend bool operator==(const SearchKey&, const SearchKey&) = default;
    };
    SearchKey pendingKey_;
    // The search of the rows shown, and the last search that found no records.
    SearchKey shownKey_;
    SearchKey foundNothingKey_;
    bool noticeQueued_ = false;
    QString noticeText_;
    GridModel* grid_;
    kestrix::ReportGeometry geometry_;
    // The outer size in pixels that the last Form_Resize laid out.
    QSize laidOutOuter_;
    // Set while the grid's widths are put on the header, so only a drag by hand is recorded.
    bool applyingWidths_ = false;
    // The widest a fixed-width column shows, in pixels; 0 for no limit.
    int fixedBound_ = 0;
    // No result was shown since the load.
    bool firstResult_ = true;
};

}  // namespace kestrix
