#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "plot/FigureContent.h"
#include "plot/PlotContext.h"

class QAbstractItemModel;
class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kestrix {

class CachedPlotTable;
class ModelPlotTable;
class PlotCanvas;
class SearchSource;

// The plot window over a grid: a volcano or MA figure of the rows the grid shows, in its order,
// linked both ways with the grid's selection; it follows each new search, sort and selection.
class PlotWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the plot window of `owner`, made and loaded first when it has none. It reads the
    // rows of `model`, selects through `selection`, and takes the search and the database
    // from `source` each time the grid is filled anew.
    static PlotWindow* showFor(QWidget* owner, QAbstractItemModel* model,
                               QItemSelectionModel* selection, SearchSource* source);

    PlotWindow(QAbstractItemModel* model, QItemSelectionModel* selection, SearchSource* source,
               QWidget* owner = nullptr);
    ~PlotWindow() override;

    // Reads the project's lookups for the current search and draws the figure.
    void Form_Load();
    // Shrinks the window to the screen it opens on, if it must, and moves it inside it.
    void fitToScreen();
    void lstKind_Click();
    void lstX_Click();
    void lstY_Click();
    void chkLogX_Click();
    void chkLogY_Click();
    void chkLabels_Click();
    void lstColour_Click();
    // A cut-off typed and confirmed (Enter or leaving the box); one that is no number, or out
    // of range, gives way to the cut-off in force.
    void txtFoldCutOff_Change();
    void txtPCutOff_Change();
    void cmdExportFigure_Click();
    void cmdClose_Click();
    // Writes the figure as the file name's ending says (.png at the chosen resolution, .svg, .pdf).
    bool exportFigure(const QString& fileName);

    // Selects the rows of `points` in the grid, which scrolls to the first of them; `add` keeps
    // the rows selected before.
    void selectPoints(const std::vector<int>& points, bool add);
    // The tooltip of a point: the identifier columns and the x and y values.
    QString tooltipFor(int point) const;

    const FigureContent& figure() const { return *figure_; }
    PlotCanvas* canvas() const { return picPlot; }

    QComboBox* lstKind;
    QComboBox* lstX;
    QCheckBox* chkLogX;
    QComboBox* lstY;
    QCheckBox* chkLogY;
    QCheckBox* chkLabels;
    QSpinBox* txtLabelCount;
    QComboBox* lstLabelTop;
    QComboBox* lstLabelColumn;
    QComboBox* lstColour;
    QLabel* lblFoldCutOff;
    QLineEdit* txtFoldCutOff;
    QLabel* lblPCutOff;
    QLineEdit* txtPCutOff;
    QSpinBox* txtResolution;
    QPushButton* cmdExportFigure;
    QPushButton* cmdClose;
    PlotCanvas* picPlot;
    QLabel* lblStatus;

private:
    // A new search filled the grid: the context is read again, then the figure drawn.
    void gridReset();
    // The rows changed (a sort, an edit): the figure is drawn again from them.
    void gridChanged();
    void rebuild();
    void fillChoosers();
    void readChoosers();
    void showGridSelection();
    // The owner's view of the grid (its selection is ours), if it has one.
    QAbstractItemView* gridView() const;
    void scrollGridTo(int row);
    // Rings the points (indexes into the figure's points, in any order, repeats allowed).
    void showHighlighted(std::vector<int> points);
    void showStatus();
    // The cut-off boxes show the cut-offs of the figure, usable while it is coloured by them.
    void showCutOffs();
    QString databaseFile() const;

    QPointer<QAbstractItemModel> model_;
    std::unique_ptr<ModelPlotTable> modelTable_;
    std::unique_ptr<CachedPlotTable> table_;  // the grid's rows, numbers kept between figures
    QPointer<QItemSelectionModel> selection_;
    SearchSource* source_;
    PlotContext context_;
    PlotOptions options_;
    bool chosen_ = false;  // the axes were chosen once; later searches keep them when they can
    std::shared_ptr<FigureContent> figure_;
    std::vector<int> pointOfRow_;
    bool contextStale_ = true;
    bool filling_ = false;    // set while the choosers are filled, so no handler runs
    bool selecting_ = false;  // set while this window selects rows in the grid
    QTimer rebuildTimer_;
    QTimer selectionTimer_;
};

}  // namespace kestrix
