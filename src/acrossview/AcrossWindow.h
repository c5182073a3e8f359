#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "across/AcrossSearch.h"
#include "across/AcrossTables.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;

namespace kestrix {

class AcrossTableModel;
class HeatMapCanvas;
class WindowTask;

// The window of one identifier list searched across many projects: the files and folders, the
// list and its column, optional criteria and classes; the rows of every project in a grid, one
// statistic a project and identifier as a heat map, and the files that could not answer.
class AcrossWindow : public QWidget {
    Q_OBJECT

public:
    // Opens a project in the usual windows with the search on `column` for `identifier` set.
    using ProjectOpener = std::function<void(const QString& database, const QString& column,
                                             const QString& identifier)>;
    static void setProjectOpener(ProjectOpener opener);

    // Shows the window (made first when none is open), `inputs` added to its projects.
    static AcrossWindow* showFor(QWidget* from, const QStringList& inputs = {});
    static AcrossWindow* current();

    explicit AcrossWindow(QWidget* parent = nullptr);
    ~AcrossWindow() override;

    // Adds files and folders to the projects, each once.
    void addInputs(const QStringList& inputs);
    QStringList inputs() const;

    void cmdAddFiles_Click();
    void cmdAddFolder_Click();
    void cmdRemove_Click();
    void cmdLoadList_Click();
    void cmdRun_Click();
    void cmdExportTable_Click();
    void cmdExportFigure_Click();
    void grdLong_DoubleClick(int row);
    void picHeatMap_Click(qsizetype row, qsizetype column);

    // Writes the table of the page shown (the rows, or the wide form with the heat map) as the
    // file name or `filter` says; false, with the message shown, when it cannot.
    bool exportTable(const QString& fileName, const QString& filter = QString());
    // Writes the heat map as .png, .svg or .pdf.
    bool exportFigure(const QString& fileName);

    const AcrossOutcome& outcome() const { return outcome_; }
    const AcrossRequest& request() const { return request_; }
    WindowTask* task() const { return task_; }

    QListWidget* lstFiles;
    QPushButton* cmdAddFiles;
    QPushButton* cmdAddFolder;
    QPushButton* cmdRemove;
    QLineEdit* txtColumn;
    QPlainTextEdit* txtList;
    QPushButton* cmdLoadList;
    QLineEdit* txtCriteria;
    QLineEdit* txtClasses;
    QLineEdit* txtStatistic;
    QPushButton* cmdRun;
    QTabWidget* tabAnswer;
    QTableView* grdLong;
    QScrollArea* scrHeatMap;
    HeatMapCanvas* picHeatMap;
    QListWidget* lstFailures;
    QLabel* lblStatus;
    QPushButton* cmdExportTable;
    QPushButton* cmdExportFigure;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The request the controls hold; empty `error` when it can run.
    struct Asked {
        AcrossRequest request;
        QString error;
    };
    Asked askedRequest() const;
    void showOutcome();
    QStringList databasesRead() const;

    AcrossRequest request_;
    AcrossOutcome outcome_;
    QStringList databases_;
    AcrossTableModel* longModel_;
    WideForm wide_;
    WindowTask* task_;
};

}  // namespace kestrix
