/*
 * Plots the rows of a grid in a window of its own and keeps the selections of the two in step. The
 * choosers write into one set of options; a rebuild makes a figure from the table, the search's
 * context and those options, then refreshes the canvas, cut-off boxes, title and status from it.
 * It also maps grid rows to points, which the selection code needs in both directions. Grid
 * signals pass through zero-length timers, while a chooser rebuilds at once. Flags keep the
 * window's own changes to choosers and selection from coming back as the user's.
 */
#include "plotview/PlotWindow.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "plot/FigureExport.h"
#include "plot/PlotTable.h"
#include "plotview/PlotCanvas.h"
#include "project/SearchSource.h"
#include "ui/BusyCursor.h"
#include "ui/Prompts.h"

namespace kestrix {

namespace {

const QString kAppTitle = QStringLiteral("Kestrix");
const QString kMinusLog10 = QStringLiteral("\u2212log10");
constexpr int kDefaultLabels = 10;
constexpr int kDefaultDpi = 300;

// The C locale writes the counts the same way whatever the user's region.
QString count(qsizetype n) {
    return QLocale::c().toString(n);
}

QLabel* caption(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// Letter case is ignored. A text the list does not have selects the first entry, as the -1 of
// findText() is raised to 0.
void selectText(QComboBox* list, const QString& text) {
    // An axis with no column shows none chosen, and its placeholder asks for one.
    list->setCurrentIndex(text.isEmpty() ? -1
                                         : std::max(0, list->findText(text, Qt::MatchFixedString)));
}

// The number typed in a cut-off box, as a criterion's cut-off is read; NaN for none.
double cutOffNumber(const QString& text) {
    // Empty text or text that is no number gives NaN, which both cut-off handlers turn away with
    // isfinite().
    const QString trimmed = text.trimmed();
    return isNumber(trimmed) ? cellNumber(QStringView(trimmed)) : std::nan("");
}

// Room the window manager takes around a window for its title bar and borders.
constexpr int kFrameWidth = 16;
// Estimates, because fitToScreen() runs before the window is first shown, when its real frame is
// not known yet.
constexpr int kFrameHeight = 40;

}  // namespace

// Keeps one window for each owner. A window found among the owner's direct children is reused with
// the model, selection and source it was made with, and the arguments given now are not used.
// Without an owner, each call makes a new window.
PlotWindow* PlotWindow::showFor(QWidget* owner, QAbstractItemModel* model,
                                QItemSelectionModel* selection, SearchSource* source) {
    PlotWindow* window =
        owner ? owner->findChild<PlotWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window) {
        window = new PlotWindow(model, selection, source, owner);
        // The choosers are filled before the size is fitted, since their contents widen the
        // minimum the window asks for.
        window->Form_Load();
        window->fitToScreen();
    }
    if (window->isMinimized()) {
        // Only the minimized bit is cleared, so a window that was maximized comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Makes the widgets, layouts and connections but draws nothing; Form_Load() does the first
// rebuild. figure_ starts as an empty figure and not as null, because the handlers and
// showStatus() use it without a check.
PlotWindow::PlotWindow(QAbstractItemModel* model, QItemSelectionModel* selection,
                       SearchSource* source, QWidget* owner)
    : QWidget(owner, Qt::Window),
      model_(model),
      selection_(selection),
      source_(source),
      figure_(std::make_shared<FigureContent>()) {
    options_.colouring = PointColouring::Direction;
    if (model_) {
        modelTable_ = std::make_unique<ModelPlotTable>(*model_);
        // The cache refers to the model table and does not own it, so modelTable_ has to be made
        // first and outlive it.
        table_ = std::make_unique<CachedPlotTable>(*modelTable_);
    }
    setObjectName(QStringLiteral("frmPlot"));
    // Closing deletes the window: a pointer from showFor() is dead after that, and the next call
    // starts again from the default options.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Plot"));
    resize(920, 700);

    lstKind = new QComboBox(this);
    lstKind->setObjectName(QStringLiteral("lstKind"));
    lstKind->addItems({QStringLiteral("Volcano plot"), QStringLiteral("MA plot")});
    lstX = new QComboBox(this);
    lstX->setObjectName(QStringLiteral("lstX"));
    lstX->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chkLogX = new QCheckBox(kMinusLog10, this);
    chkLogX->setObjectName(QStringLiteral("chkLogX"));
    lstY = new QComboBox(this);
    lstY->setObjectName(QStringLiteral("lstY"));
    lstY->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QComboBox* axis : {lstX, lstY}) {
        axis->setPlaceholderText(QStringLiteral("(choose a column)"));
    }
    chkLogY = new QCheckBox(kMinusLog10, this);
    chkLogY->setObjectName(QStringLiteral("chkLogY"));
    chkLabels = new QCheckBox(QStringLiteral("&Label the"), this);
    chkLabels->setObjectName(QStringLiteral("chkLabels"));
    txtLabelCount = new QSpinBox(this);
    txtLabelCount->setObjectName(QStringLiteral("txtLabelCount"));
    txtLabelCount->setRange(1, 1000);
    txtLabelCount->setValue(kDefaultLabels);
    lstLabelTop = new QComboBox(this);
    lstLabelTop->setObjectName(QStringLiteral("lstLabelTop"));
    lstLabelTop->addItems({QStringLiteral("most extreme"), QStringLiteral("highest Y")});
    lstLabelColumn = new QComboBox(this);
    lstLabelColumn->setObjectName(QStringLiteral("lstLabelColumn"));
    lstLabelColumn->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lstColour = new QComboBox(this);
    lstColour->setObjectName(QStringLiteral("lstColour"));
    lstColour->addItems({QStringLiteral("Direction and significance"), QStringLiteral("Classes")});
    lblFoldCutOff = caption(QStringLiteral("Up or down at |fold change| >"), "lblFoldCutOff", this);
    txtFoldCutOff = new QLineEdit(this);
    txtFoldCutOff->setObjectName(QStringLiteral("txtFoldCutOff"));
    lblPCutOff = caption(QStringLiteral("and p <"), "lblPCutOff", this);
    txtPCutOff = new QLineEdit(this);
    txtPCutOff->setObjectName(QStringLiteral("txtPCutOff"));
    for (QLineEdit* box : {txtFoldCutOff, txtPCutOff}) {
        box->setMaximumWidth(80);
    }
    lblFoldCutOff->setBuddy(txtFoldCutOff);
    lblPCutOff->setBuddy(txtPCutOff);
    txtResolution = new QSpinBox(this);
    txtResolution->setObjectName(QStringLiteral("txtResolution"));
    txtResolution->setRange(72, 1200);
    txtResolution->setSingleStep(50);
    txtResolution->setValue(kDefaultDpi);
    txtResolution->setSuffix(QStringLiteral(" dpi"));
    cmdExportFigure = new QPushButton(QStringLiteral("Export &Figure..."), this);
    cmdExportFigure->setObjectName(QStringLiteral("cmdExportFigure"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    picPlot = new PlotCanvas(this);
    picPlot->setObjectName(QStringLiteral("picPlot"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));

    auto* axes = new QHBoxLayout;
    axes->addWidget(caption(QStringLiteral("Plot:"), "lblKind", this));
    axes->addWidget(lstKind);
    axes->addSpacing(16);
    axes->addWidget(caption(QStringLiteral("X:"), "lblX", this));
    axes->addWidget(lstX);
    axes->addWidget(chkLogX);
    axes->addSpacing(16);
    axes->addWidget(caption(QStringLiteral("Y:"), "lblY", this));
    axes->addWidget(lstY);
    axes->addWidget(chkLogY);
    axes->addStretch();
    auto* colours = new QHBoxLayout;
    QLabel* colourCaption = caption(QStringLiteral("Colour &by:"), "lblColour", this);
    colourCaption->setBuddy(lstColour);
    colours->addWidget(colourCaption);
    colours->addWidget(lstColour);
    colours->addSpacing(16);
    colours->addWidget(lblFoldCutOff);
    colours->addWidget(txtFoldCutOff);
    colours->addSpacing(8);
    colours->addWidget(lblPCutOff);
    colours->addWidget(txtPCutOff);
    colours->addStretch();
    auto* labels = new QHBoxLayout;
    labels->addWidget(chkLabels);
    labels->addWidget(txtLabelCount);
    labels->addWidget(lstLabelTop);
    labels->addWidget(caption(QStringLiteral("points by"), "lblLabelColumn", this));
    labels->addWidget(lstLabelColumn);
    labels->addStretch();
    // The export and Close under the figure, beside the status, which wraps: the rows stay
    // narrow enough for a small screen.
    lblStatus->setWordWrap(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(caption(QStringLiteral("PNG resolution:"), "lblResolution", this));
    bottom->addWidget(txtResolution);
    bottom->addWidget(cmdExportFigure);
    bottom->addWidget(cmdClose);
    auto* column = new QVBoxLayout(this);
    column->addLayout(axes);
    column->addLayout(colours);
    column->addLayout(labels);
    column->addWidget(picPlot, 1);
    column->addLayout(bottom);

    // Wraps a handler so that it is skipped while filling_ is set. The choosers are half filled
    // then, and readChoosers() would carry their passing state into the options.
    const auto changed = [this](auto handler) {
        return [this, handler] {
            if (!filling_) {
                (this->*handler)();
            }
        };
    };
    // activated and clicked come from the user alone, not from setCurrentIndex() or setChecked().
    connect(lstKind, &QComboBox::activated, this, changed(&PlotWindow::lstKind_Click));
    connect(lstX, &QComboBox::activated, this, changed(&PlotWindow::lstX_Click));
    connect(lstY, &QComboBox::activated, this, changed(&PlotWindow::lstY_Click));
    connect(chkLogX, &QCheckBox::clicked, this, changed(&PlotWindow::chkLogX_Click));
    connect(chkLogY, &QCheckBox::clicked, this, changed(&PlotWindow::chkLogY_Click));
    connect(chkLabels, &QCheckBox::clicked, this, changed(&PlotWindow::chkLabels_Click));
    // The number, the column and the ranking of the labels share the check box's handler, as
    // readChoosers() reads all of them together anyway.
    connect(txtLabelCount, &QSpinBox::valueChanged, this, changed(&PlotWindow::chkLabels_Click));
    connect(lstLabelColumn, &QComboBox::activated, this, changed(&PlotWindow::chkLabels_Click));
    connect(lstLabelTop, &QComboBox::activated, this, changed(&PlotWindow::chkLabels_Click));
    connect(lstColour, &QComboBox::activated, this, changed(&PlotWindow::lstColour_Click));
    // Comes on Return or when the box loses the focus, not at each key, so a half-typed number is
    // never drawn.
    connect(txtFoldCutOff, &QLineEdit::editingFinished, this,
            changed(&PlotWindow::txtFoldCutOff_Change));
    connect(txtPCutOff, &QLineEdit::editingFinished, this, changed(&PlotWindow::txtPCutOff_Change));
    connect(cmdExportFigure, &QPushButton::clicked, this, &PlotWindow::cmdExportFigure_Click);
    connect(cmdClose, &QPushButton::clicked, this, &PlotWindow::cmdClose_Click);
    connect(picPlot, &PlotCanvas::bandSelected, this, &PlotWindow::selectPoints);
    // A plain widget window, unlike a dialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &PlotWindow::cmdClose_Click);
    connect(picPlot, &PlotCanvas::pointHovered, this, [this](int point, const QPoint& at) {
        if (point < 0) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(at, tooltipFor(point), picPlot);
        }
    });

    // Signals of the grid come in bursts (a search empties the grid, then fills it): the
    // figure is drawn once they are over.
    rebuildTimer_.setSingleShot(true);
    // Fires when control is back in the event loop. Starting a running timer restarts it, so ten
    // signals in a row end in one rebuild.
    rebuildTimer_.setInterval(0);
    connect(&rebuildTimer_, &QTimer::timeout, this, &PlotWindow::rebuild);
    selectionTimer_.setSingleShot(true);
    selectionTimer_.setInterval(0);
    connect(&selectionTimer_, &QTimer::timeout, this, &PlotWindow::showGridSelection);
    if (model_) {
        // Only a reset is taken for a new search and loads the context again. Sorting, added or
        // removed rows and changed cells keep the context, and with it the cut-offs the user
        // typed.
        connect(model_, &QAbstractItemModel::modelReset, this, &PlotWindow::gridReset);
        connect(model_, &QAbstractItemModel::layoutChanged, this, &PlotWindow::gridChanged);
        connect(model_, &QAbstractItemModel::rowsInserted, this, &PlotWindow::gridChanged);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &PlotWindow::gridChanged);
        connect(model_, &QAbstractItemModel::dataChanged, this, &PlotWindow::gridChanged);
        connect(model_, &QAbstractItemModel::headerDataChanged, this, &PlotWindow::gridChanged);
    }
    if (selection_) {
        connect(selection_, &QItemSelectionModel::selectionChanged, this, [this] {
            // selectPoints() sets the highlighting itself, so the changes it makes to the grid's
            // selection need no second pass.
            if (!selecting_) {
                selectionTimer_.start();
            }
        });
    }
}

// Defaulted here, where PlotTable.h makes the table types complete for the pointers that delete
// them.
PlotWindow::~PlotWindow() = default;

// Shrinks and moves the window so that it fits the owner's screen, or its own screen when it has
// no owner, frame included.
void PlotWindow::fitToScreen() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize room(available.width() - kFrameWidth, available.height() - kFrameHeight);
    // The minimum size is itself cut to the room, so the room wins over it. On an available area
    // of 800 x 600 the room is 784 x 560, and the 920 x 700 window becomes 784 x 560.
    resize(size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
    // Kept inside the screen, title bar included.
    const QRect frame(pos(), size() + QSize(kFrameWidth, kFrameHeight));
    // right() is the last pixel inside, hence the + 1: on a screen 1920 wide from 0, a frame of
    // 936 may start at 984 at most. The outer max() keeps the upper bound from falling below the
    // lower one, which std::clamp requires, when the frame is wider than the screen.
    const int left = std::clamp(frame.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - frame.width()));
    const int top = std::clamp(frame.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - frame.height()));
    move(left, top);
}

void PlotWindow::Form_Load() {
    contextStale_ = true;
    rebuild();
}

// Only marks the context; loading it waits for the rebuild, together with the rest of the burst.
void PlotWindow::gridReset() {
    contextStale_ = true;
    gridChanged();
}

// The cached numbers go at once though the redraw waits, so that whatever reads the table in
// between gets the numbers of the present rows.
void PlotWindow::gridChanged() {
    if (table_) {
        table_->clear();
    }
    rebuildTimer_.start();
}

// Empty when there is no source or it has no database; the connection string is asked for only
// when it has one.
QString PlotWindow::databaseFile() const {
    return source_ && source_->hasDatabase() ? dataSourceOf(source_->connectionString())
                                             : QString();
}

void PlotWindow::rebuild() {
    // The choosers call this directly too. A rebuild already waiting would only repeat this one.
    rebuildTimer_.stop();
    if (!model_ || !table_) {
        return;
    }
    BusyCursor busy;
    if (contextStale_) {
        // Cleared before loading, so that a load that fails is reported once and not again at each
        // change of a chooser. The figure is then built with an empty context.
        contextStale_ = false;
        context_ = PlotContext();
        // A new search brings its own cut-offs.
        options_.foldCutOff.reset();
        options_.pCutOff.reset();
        if (source_ && source_->hasDatabase()) {
            try {
                context_ = loadPlotContext(source_->connectionString(), source_->currentSearch());
            } catch (const DbError& error) {
                // The busy cursor is given back before the message waits for the user.
                busy.release();
                Prompts::current().message(isVisible() ? this : nullptr, error.message(), kAppTitle,
                                           MessageIcon::Critical, error.details());
            }
        }
    }
    const PlotTable& table = *table_;
    // Has to come before buildFigure(): it replaces axes and label columns the table no longer
    // has, and the figure is built from those options.
    fillChoosers();
    auto figure = std::make_shared<FigureContent>(buildFigure(table, context_, options_));
    // Rows that have no point stay at -1. With five rows and points from rows 0, 2 and 3, the map
    // reads 0, -1, 1, 2, -1.
    pointOfRow_.assign(std::size_t(table.rowCount()), -1);
    for (qsizetype i = 0; i < figure->points.size(); ++i) {
        pointOfRow_[std::size_t(figure->points.row[std::size_t(i)])] = int(i);
    }
    figure_ = std::move(figure);
    picPlot->setFigure(figure_);
    showCutOffs();
    setWindowTitle(QStringLiteral("Plot - %1").arg(lstKind->currentText()));
    // Last, because it needs the new row map and because setFigure() has just cleared the
    // highlighting. It also brings the status up to date.
    showGridSelection();
}

// Fits the options to the columns the table has now, then shows them in the choosers.
// readChoosers() goes the other way, from the choosers to the options.
void PlotWindow::fillChoosers() {
    const PlotTable& table = *table_;
    const QStringList columns = plottableColumns(table, context_);
    // The axes stay only when they were read from the choosers since the last change of kind and
    // both columns are still there. If one of them is gone, both go back to the defaults.
    const bool keep = chosen_ && columns.contains(options_.x.column, Qt::CaseInsensitive) &&
                      columns.contains(options_.y.column, Qt::CaseInsensitive);
    if (!keep) {
        const PlotOptions defaults = defaultOptions(options_.kind, table, context_);
        options_.x = defaults.x;
        options_.y = defaults.y;
        if (!table.columnNames().contains(options_.labelColumn, Qt::CaseInsensitive)) {
            options_.labelColumn = defaults.labelColumn;
        }
    }
    // Identifier columns first, then the other columns the grid shows.
    QStringList labelColumns;
    for (const QString& name : context_.sequenceColumns) {
        if (table.columnOf(name) >= 0) {
            labelColumns << name;
        }
    }
    for (const QString& name : table.columnNames()) {
        if (!name.isEmpty() && !labelColumns.contains(name, Qt::CaseInsensitive)) {
            labelColumns << name;
        }
    }
    // value(0) gives an empty name when there is no column at all, where at(0) would be out of
    // bounds.
    if (!labelColumns.contains(options_.labelColumn, Qt::CaseInsensitive)) {
        options_.labelColumn = labelColumns.value(0);
    }

    filling_ = true;
    lstKind->setCurrentIndex(options_.kind == PlotKind::Volcano ? 0 : 1);
    for (QComboBox* list : {lstX, lstY}) {
        list->clear();
        list->addItems(columns);
    }
    selectText(lstX, options_.x.column);
    selectText(lstY, options_.y.column);
    chkLogX->setChecked(options_.x.negLog10);
    chkLogY->setChecked(options_.y.negLog10);
    lstLabelColumn->clear();
    lstLabelColumn->addItems(labelColumns);
    selectText(lstLabelColumn, options_.labelColumn);
    // A count of 0 only unticks the box. The number beside it is left as it is, so ticking the box
    // again brings back the user's number.
    chkLabels->setChecked(options_.labelCount > 0);
    lstLabelTop->setCurrentIndex(options_.labelTop == LabelTop::HighestY ? 1 : 0);
    lstColour->setCurrentIndex(options_.colouring == PointColouring::Classes ? 1 : 0);
    filling_ = false;
}

// Takes over the state of all the choosers, whichever of them changed. The cut-offs are not among
// them: their boxes show rounded numbers, and their own handlers store a value only when it
// differs from the figure's.
void PlotWindow::readChoosers() {
    options_.kind = lstKind->currentIndex() == 1 ? PlotKind::MA : PlotKind::Volcano;
    options_.x = {lstX->currentText(), chkLogX->isChecked()};
    options_.y = {lstY->currentText(), chkLogY->isChecked()};
    // Zero stands for no labels; the spin box itself starts at 1.
    options_.labelCount = chkLabels->isChecked() ? txtLabelCount->value() : 0;
    options_.labelColumn = lstLabelColumn->currentText();
    options_.labelTop =
        lstLabelTop->currentIndex() == 1 ? LabelTop::HighestY : LabelTop::MostExtreme;
    options_.colouring =
        lstColour->currentIndex() == 1 ? PointColouring::Classes : PointColouring::Direction;
    // From here on fillChoosers() keeps these axes for as long as their columns exist.
    chosen_ = true;
}

void PlotWindow::lstKind_Click() {
    readChoosers();
    // Each kind starts from its own axes.
    chosen_ = false;
    // chosen_ is cleared after readChoosers() has set it, so fillChoosers() drops the axes just
    // read and takes the defaults of the new kind.
    rebuild();
}

void PlotWindow::lstX_Click() {
    readChoosers();
    rebuild();
}

void PlotWindow::lstY_Click() {
    readChoosers();
    rebuild();
}

void PlotWindow::chkLogX_Click() {
    readChoosers();
    rebuild();
}

void PlotWindow::chkLogY_Click() {
    readChoosers();
    rebuild();
}

void PlotWindow::chkLabels_Click() {
    readChoosers();
    rebuild();
}

void PlotWindow::lstColour_Click() {
    readChoosers();
    rebuild();
}

// Takes the magnitude, so -1.5 becomes 1.5. Text that is no finite number, or a number equal to
// the figure's cut-off, draws nothing new, and the box goes back to the cut-off in force.
void PlotWindow::txtFoldCutOff_Change() {
    const double value = cutOffNumber(txtFoldCutOff->text());
    if (std::isfinite(value) && value != figure_->cutOffs.foldChange) {
        options_.foldCutOff = std::abs(value);
        rebuild();
    } else {
        showCutOffs();
    }
}

// Works as the fold-change box does, but refuses zero and negative numbers too: they have no
// -log10 at which a line could be drawn.
void PlotWindow::txtPCutOff_Change() {
    const double value = cutOffNumber(txtPCutOff->text());
    if (std::isfinite(value) && value > 0 && value != figure_->cutOffs.pValue) {
        options_.pCutOff = value;
        rebuild();
    } else {
        showCutOffs();
    }
}

// Shows what the figure was really coloured by, which can differ from the choice in the list, so
// it has to run after figure_ is replaced.
void PlotWindow::showCutOffs() {
    const FigureContent& figure = *figure_;
    const bool shown = figure.bySignificance;
    for (QWidget* part :
         {static_cast<QWidget*>(lblFoldCutOff), static_cast<QWidget*>(lblPCutOff),
          static_cast<QWidget*>(txtFoldCutOff), static_cast<QWidget*>(txtPCutOff)}) {
        part->setEnabled(shown);
    }
    // When the user chose the classes, the captions and numbers stay as they were and are only
    // greyed out.
    if (!shown) {
        // Coloured by classes for want of p-values: the boxes say so.
        if (options_.colouring == PointColouring::Direction && figure.points.size() > 0) {
            lblFoldCutOff->setText(QStringLiteral("No p-value column to colour by"));
            lblPCutOff->clear();
        }
        return;
    }
    // Both values go in through one arg() call, so a column name that itself contains %2 is not
    // taken for a place to fill.
    lblFoldCutOff->setText(QStringLiteral("Up or down at |%1| %2")
                               .arg(figure.significance.foldChange, figure.cutOffs.foldInclusive
                                                                        ? QStringLiteral(">=")
                                                                        : QStringLiteral(">")));
    lblPCutOff->setText(QStringLiteral("and %1 %2")
                            .arg(figure.significance.pValue, figure.cutOffs.pInclusive
                                                                 ? QStringLiteral("<=")
                                                                 : QStringLiteral("<")));
    // Six significant digits without trailing zeros: 0.05 stays 0.05, and 0.0000001 reads 1e-07.
    txtFoldCutOff->setText(QString::number(figure.cutOffs.foldChange, 'g', 6));
    txtPCutOff->setText(QString::number(figure.cutOffs.pValue, 'g', 6));
    for (QLineEdit* box : {txtFoldCutOff, txtPCutOff}) {
        // Shows a long number from its first digits, not its last.
        box->setCursorPosition(0);
    }
}

void PlotWindow::cmdClose_Click() {
    close();
}

void PlotWindow::cmdExportFigure_Click() {
    const QString fileName = Prompts::current().saveFileName(
        this, QStringLiteral("PNG Image (*.png);;SVG Image (*.svg);;PDF Document (*.pdf)"));
    if (!fileName.isEmpty()) {
        exportFigure(fileName);
    }
}

// Writes the figure as it was last built, so a grid change still waiting for its rebuild is not in
// it. Tells the user the outcome either way, and returns whether the file was written.
bool PlotWindow::exportFigure(const QString& fileName) {
    BusyCursor busy;
    QString error;
    const bool written =
        writeFigure(*figure_, fileName, txtResolution->value(), databaseFile(), &error);
    busy.release();
    if (!written) {
        Prompts::current().message(this, error, kAppTitle, MessageIcon::Critical);
        return false;
    }
    Prompts::current().message(this, QStringLiteral("Export Completed"),
                               QStringLiteral("Export Complete"), MessageIcon::Information);
    return true;
}

// Goes from points to grid rows, selects those rows, and goes back from the rows to the points to
// highlight. Because the highlighting comes from the rows, the points of rows kept from the
// earlier selection are in it too when adding. No points without `add` clears both selections.
void PlotWindow::selectPoints(const std::vector<int>& points, bool add) {
    if (!model_ || !selection_) {
        return;
    }
    std::vector<int> rows;
    rows.reserve(points.size());
    for (const int p : points) {
        if (p >= 0 && p < figure_->points.size()) {
            rows.push_back(figure_->points.row[std::size_t(p)]);
        }
    }
    if (add) {
        // A range counts with its whole rows, even when it covers only some of the columns.
        for (const QItemSelectionRange& range : selection_->selection()) {
            for (int r = range.top(); r <= range.bottom(); ++r) {
                rows.push_back(r);
            }
        }
    }
    // Whole rows as few ranges, put in after clearing: Qt merges a selection into another and
    // widens ranges to rows pairwise, which takes minutes over 100,000 scattered rows.
    const std::vector<std::pair<int, int>> runs = rowRuns(std::move(rows));
    // Keeps the column at 0 or above for a model that has no columns.
    const int lastColumn = std::max(0, model_->columnCount() - 1);
    QItemSelection chosen;
    chosen.reserve(qsizetype(runs.size()));
    std::vector<int> highlighted;
    highlighted.reserve(points.size());
    // Both ends belong to the run: (3, 5) stands for rows 3, 4 and 5.
    for (const auto& [first, last] : runs) {
        chosen.append(
            QItemSelectionRange(model_->index(first, 0), model_->index(last, lastColumn)));
        for (int r = first; r <= last; ++r) {
            // A row without a point can be selected in the grid, but has nothing to highlight.
            if (std::size_t(r) < pointOfRow_.size() && pointOfRow_[std::size_t(r)] >= 0) {
                highlighted.push_back(pointOfRow_[std::size_t(r)]);
            }
        }
    }
    // Clearing and selecting can each signal a change. The flag has to cover both calls, or the
    // selection timer would start and work the highlighting out again.
    selecting_ = true;
    selection_->clearSelection();
    selection_->select(chosen, QItemSelectionModel::Select);
    selecting_ = false;
    if (!runs.empty()) {
        scrollGridTo(runs.front().first);
    }
    // Done here directly, since the flag has kept the grid's signals from doing it.
    showHighlighted(std::move(highlighted));
}

// Null when the owner has no such view; scrollGridTo() then leaves everything where it is.
QAbstractItemView* PlotWindow::gridView() const {
    // The grid is the view of the owner that selects through the same selection model.
    if (!parentWidget() || !selection_) {
        return nullptr;
    }
    for (QAbstractItemView* view : parentWidget()->findChildren<QAbstractItemView*>()) {
        if (view->selectionModel() == selection_ && view->model() == model_) {
            return view;
        }
    }
    return nullptr;
}

void PlotWindow::scrollGridTo(int row) {
    QAbstractItemView* view = gridView();
    if (!view || !model_) {
        return;
    }
    // The column at the view's left edge: only the rows scroll, never the columns.
    const int column = std::max(0, view->indexAt(QPoint(1, 1)).column());
    // EnsureVisible moves as little as it can, so a row already in sight does not scroll. With
    // nothing at the corner, indexAt() gives column -1, which was raised to 0 above.
    view->scrollTo(model_->index(row, column), QAbstractItemView::EnsureVisible);
}

// The way from the grid to the plot: collects the points of the selected rows. A row lying in
// several ranges gives its point several times, which showHighlighted() clears up.
void PlotWindow::showGridSelection() {
    selectionTimer_.stop();
    std::vector<int> points;
    if (selection_) {
        for (const QItemSelectionRange& range : selection_->selection()) {
            for (int r = range.top(); r <= range.bottom(); ++r) {
                // Until the waiting rebuild has run, the grid can have more rows than the map
                // knows; those are passed over.
                if (r >= 0 && std::size_t(r) < pointOfRow_.size() &&
                    pointOfRow_[std::size_t(r)] >= 0) {
                    points.push_back(pointOfRow_[std::size_t(r)]);
                }
            }
        }
    }
    showHighlighted(std::move(points));
}

void PlotWindow::showHighlighted(std::vector<int> points) {
    // The points of rows in order come in order.
    if (!std::is_sorted(points.begin(), points.end())) {
        std::sort(points.begin(), points.end());
    }
    // unique() drops only equal neighbours, so it relies on the sorting above: 4, 4, 7 becomes 4,
    // 7.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    picPlot->setHighlighted(std::move(points));
    // Comes after setHighlighted(), as the status counts the points the canvas holds.
    showStatus();
}

// Both counts come from the figure and not from the live model, so they belong together even while
// a rebuild is waiting.
void PlotWindow::showStatus() {
    const qsizetype rows = figure_->points.rows;
    QString text = QStringLiteral("%1 rows in the grid, %2 points drawn")
                       .arg(count(rows), count(figure_->points.size()));
    if (const auto selected = qsizetype(picPlot->highlighted().size()); selected > 0) {
        text += QStringLiteral(", %1 selected").arg(count(selected));
    }
    if (figure_->points.size() == 0 && !figure_->notes.isEmpty()) {
        // Nothing to select: what is missing instead.
        text += QStringLiteral(".  ") + figure_->notes.join(QStringLiteral("  "));
    } else {
        text += QStringLiteral(".  Drag a box to select points (Shift adds to the selection).");
    }
    lblStatus->setText(text);
}

// Puts the identifier columns first, leaving out those the grid does not show, then the value of
// each axis. The texts are read from the table by the point's row, the drawn numbers from the
// figure.
QString PlotWindow::tooltipFor(int point) const {
    if (!model_ || !table_ || point < 0 || point >= figure_->points.size()) {
        return {};
    }
    const PlotTable& table = *table_;
    const int row = figure_->points.row[std::size_t(point)];
    QStringList lines;
    for (const QString& name : context_.sequenceColumns) {
        if (const int c = table.columnOf(name); c >= 0) {
            lines << QStringLiteral("%1: %2").arg(name, table.text(row, c));
        }
    }
    // Gives the cell as the grid shows it, with the drawn value after it when the axis takes
    // -log10: a cell of 0.001 is followed by 3 in brackets. A cell of 0 has an infinite -log10,
    // and the line says where its point is drawn instead.
    const auto valueLine = [&](const PlotAxis& axis, double drawn) {
        QString line =
            QStringLiteral("%1: %2").arg(axis.column, table.text(row, table.columnOf(axis.column)));
        if (axis.negLog10) {
            line +=
                std::isinf(drawn)
                    ? QStringLiteral(" (%1 infinite: drawn at the edge)").arg(kMinusLog10)
                    : QStringLiteral(" (%1 %2)").arg(kMinusLog10, QString::number(drawn, 'g', 4));
        }
        return line;
    };
    lines << valueLine(figure_->options.x, figure_->points.x[std::size_t(point)]);
    // The same column drawn the same way on both axes gets one line; taken plain on one axis and
    // as -log10 on the other, it gets two.
    if (figure_->options.y.column != figure_->options.x.column ||
        figure_->options.y.negLog10 != figure_->options.x.negLog10) {
        lines << valueLine(figure_->options.y, figure_->points.y[std::size_t(point)]);
    }
    return lines.join(u'\n');
}

}  // namespace kestrix
