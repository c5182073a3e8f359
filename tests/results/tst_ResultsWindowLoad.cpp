// The results window's load: the column chooser it builds, the first search it runs, and the
// grid it shows.

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "GridCells.h"
#include "TestHelpers.h"

#include "ResultsWindowTesting.h"
#include "results/GridModel.h"
#include "results/ReportLayout.h"
#include "results/ResultsWindow.h"

using kestrix::ResultsWindow;

using kestrix::CompareOperator;
using kestrix::MessageIcon;

namespace {

// Gives the captions in the order of chkFields, so a comparison checks the order of the boxes as
// well as their texts.
QStringList Captions(const ResultsWindow& report) {
    QStringList captions;
    for (const QCheckBox* box : report.chkFields) {
        captions << box->text();
    }
    return captions;
}

// Converts twips to pixels at 15 to the pixel, rounded to the nearest: 400 / 15 = 26.67 gives 27,
// and 1325 / 15 = 88.33 gives 88.
int px(int twips) {
    return qRound(twips / 15.0);
}

}  // namespace

class tst_ResultsWindowLoad : public ResultsWindowTestBase {
    Q_OBJECT

private slots:
    void loadBuildsChooserAndRunsSearch_data();
    void loadBuildsChooserAndRunsSearch();
    void firstRunFindingNothingKeepsDesignGrid();
    void loadFailureStopsBeforeSearch();
    void funcAndNameWidths();
    void firstStatisticInSight();
    void nullCellsAreEmpty();
    void resizeFollowsWindow();
};

void tst_ResultsWindowLoad::loadBuildsChooserAndRunsSearch_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("lastLeft");
    QTest::addColumn<int>("lastTop");
    QTest::addColumn<int>("refreshTop");
    QTest::addColumn<int>("gridTop");

    // The figures fit boxes 2250 twips apart across and 250 down, filled downwards first. Five
    // boxes in two rows put the fifth at the top of the third column: 240 + 2 * 2250 = 4740, top
    // 400. Twenty in four rows end at 240 + 4 * 2250 = 9240, top 400 + 3 * 250 = 1150.
    QTest::newRow("1 column") << "cols-1" << 240 << 400 << 800 << 1325;
    QTest::newRow("5 columns") << "cols-5" << 4740 << 400 << 1050 << 1575;
    QTest::newRow("12 columns") << "cols-12" << 11490 << 650 << 1050 << 1575;
    // The rows below the boxes follow from their number: with four rows the button is at 400 + 4 *
    // 250 + 150 = 1550, and the grid starts 525 lower, at 2075.
    QTest::newRow("20 columns") << "cols-20" << 9240 << 1150 << 1550 << 2075;
    QTest::newRow("36 columns") << "cols-36" << 11490 << 1650 << 2050 << 2575;
}

void tst_ResultsWindowLoad::loadBuildsChooserAndRunsSearch() {
    QFETCH(QString, fixture);
    QFETCH(int, lastLeft);
    QFETCH(int, lastTop);
    QFETCH(int, refreshTop);
    QFETCH(int, gridTop);
    KESTRIX_FIXTURE(path, fixture + ".mdb");
    const QStringList columns = ResultsColumns(fixture);

    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    QVERIFY(report->isVisible());

    QCOMPARE(Captions(*report), columns);
    for (const QCheckBox* box : report->chkFields) {
        QVERIFY(box->isChecked());
        QVERIFY(box->isVisible());
        QCOMPARE(box->size(), QSize(px(2000), px(255)));
    }
    QCOMPARE(report->chkFields.back()->pos(), QPoint(px(lastLeft), px(lastTop)));
    // Every caption in sight: the window grows to the last column of boxes, as far as the
    // screen allows, and stays on the screen.
    const QRect screen = report->screen()->availableGeometry();
    const QRect frame = report->frameGeometry();
    if (frame.width() < screen.width()) {
        QVERIFY2(px(lastLeft + 2000) < report->width(), qPrintable(QString::number(frame.width())));
    } else {
        QVERIFY(frame.left() >= screen.left() && frame.right() <= screen.right());
    }
    QVERIFY(report->width() >= px(11700));
    QCOMPARE(report->cmdRefresh->pos(), QPoint(px(240), px(refreshTop)));
    QCOMPARE(report->lngGridTop, gridTop);
    QCOMPARE(report->grdResults->y(), px(gridTop));

    QCOMPARE(report->windowTitle(), "Results - 6 Records Found");
    QCOMPARE(report->grid().Rows(), 7);
    QCOMPARE(Header(report->grid()), columns);
    QCOMPARE(report->grid().cellText(6, 0), "6");
    QCOMPARE(search_.searches, 1);
    QVERIFY(search_.busyWhileSearching);
}

void tst_ResultsWindowLoad::firstRunFindingNothingKeepsDesignGrid() {
    KESTRIX_FIXTURE(path, "cols-5.mdb");
    ResultsWindow* report =
        Open(path, ClassSearch({"AllRows"}, {{"PValue", false, CompareOperator::Greater, "100"}}));
    QVERIFY(report);

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].text, "No Records Found");
    QCOMPARE(prompts_->messages()[0].title, "No Records Found");
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Exclamation);
    QCOMPARE(report->windowTitle(), "Results");
    QCOMPARE(GridCells(report->grid()), QList<QStringList>({{"", ""}}));
    QCOMPARE(int(report->chkFields.size()), 5);
}

void tst_ResultsWindowLoad::loadFailureStopsBeforeSearch() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A path in a fresh temporary directory that was never created, so opening the database must
    // fail.
    const QString missing = dir.filePath("gone.mdb");
    ResultsWindow* report = Open(missing, ClassSearch({"Up"}));
    QVERIFY(report);
    QVERIFY(report->isVisible());

    QCOMPARE(prompts_->messages().size(), 1);
    QCOMPARE(prompts_->messages()[0].icon, MessageIcon::Critical);
    QVERIFY2(prompts_->messages()[0].text.contains(missing),
             qPrintable(prompts_->messages()[0].text));
    // With no fields to choose from the search is not attempted, which also keeps a second error
    // message from following the first.
    QCOMPARE(search_.searches, 0);
    // The chooser still has its single unchecked starting box, and the zero grid top below shows
    // that the layout step was not reached.
    QCOMPARE(Captions(*report), QStringList({"Check1"}));
    QVERIFY(!report->chkFields[0]->isChecked());
    QCOMPARE(report->lngGridTop, 0);
    QCOMPARE(report->grdResults->y(), 0);
    QCOMPARE(report->windowTitle(), "Results");
}

// Func* and Name* columns take their fixed widths; every other column fits its header and its
// values, within limits, on each run: a width no longer follows the position.
void tst_ResultsWindowLoad::funcAndNameWidths() {
    PACKED_FIXTURE(path, "results-grid");
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    const kestrix::GridModel& grid = report->grid();
    const QHeaderView* header = report->grdResults->horizontalHeader();
    const QFontMetrics metrics(report->grdResults->font());
    const auto checkWidths = [&](const QList<int>& fixed) {
        for (int c = 0; c < grid.Cols(); ++c) {
            if (fixed[c] > 0) {
                // The grid keeps the fixed width; the view shows at most that, at least the
                // design width of a column, so that the statistic after them is in sight.
                QCOMPARE(grid.ColWidth(c), fixed[c]);
                QVERIFY(header->sectionSize(c) <= px(fixed[c]));
                QVERIFY(header->sectionSize(c) >= px(kestrix::GridModel::kDefaultColWidth));
                continue;
            }
            QCOMPARE(header->sectionSize(c), px(grid.ColWidth(c)));
            const int width = header->sectionSize(c);
            QVERIFY2(width >= 40 && width <= 320, qPrintable(QString::number(width)));
            QVERIFY(width >= header->sectionSizeHint(c));
            for (qsizetype r = 1; r < grid.Rows(); ++r) {
                QVERIFY(width > metrics.horizontalAdvance(grid.cellText(r, c)));
            }
        }
    };
    // ID, Probe ID, Gene Symbol, Name, GeneName, FunctionName, func_lower, Func, Score
    checkWidths({0, 0, 0, 10000, 0, 12000, 0, 12000, 0});
    const auto scoreInSight = [&] {
        return header->sectionViewportPosition(8) + header->sectionSize(8) <=
               report->grdResults->viewport()->width();
    };
    QVERIFY(scoreInSight());
    QCOMPARE(header->sectionSize(5), header->sectionSize(3));
    QVERIFY(header->sectionSize(3) < px(10000));

    // A wider window gives them more room, up to their own widths.
    const int narrow = header->sectionSize(3);
    report->resize(1400, report->height());
    QTRY_VERIFY(header->sectionSize(3) > narrow);
    checkWidths({0, 0, 0, 10000, 0, 12000, 0, 12000, 0});
    QVERIFY(scoreInSight());
    report->resize(3000, report->height());
    QTRY_COMPARE(header->sectionSize(3), px(10000));
    QCOMPARE(header->sectionSize(5), px(12000));

    const QStringList keep = {"ID", "Probe ID", "Gene Symbol", "GeneName", "func_lower", "Score"};
    for (QCheckBox* box : report->chkFields) {
        box->setChecked(keep.contains(box->text()));
    }
    report->cmdRefresh_Click();
    SETTLED(report);

    QCOMPARE(Header(grid), keep);
    checkWidths({0, 0, 0, 0, 0, 0});
    QVERIFY(grid.ColWidth(3) < 10000);
}

// Name and Function come before every statistic: the view shows them at most at an equal share
// of the room the other columns up to FoldChange, the first statistic, leave (never below a
// column's design width), and the window grows, as far as the screen allows, until FoldChange
// is in sight. A later refresh leaves the window's size alone.
void tst_ResultsWindowLoad::firstStatisticInSight() {
    KESTRIX_FIXTURE(path, "demo.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"Up", "Down", "Sig"}));
    QVERIFY(report);
    const kestrix::GridModel& grid = report->grid();
    const QHeaderView* header = report->grdResults->horizontalHeader();
    QCOMPARE(Header(grid).mid(3, 5),
             QStringList({"Name", "Function", "GenBank Accession", "Chromosome", "FoldChange"}));
    QCOMPARE(grid.ColWidth(3), 10000);
    QCOMPARE(grid.ColWidth(4), 12000);
    QCOMPARE(header->sectionSize(3), header->sectionSize(4));
    QVERIFY(header->sectionSize(3) < px(10000));
    QVERIFY(header->sectionSize(3) >= px(kestrix::GridModel::kDefaultColWidth));
    const QRect screen = report->screen()->availableGeometry();
    QTRY_VERIFY(report->frameGeometry().width() >= screen.width() ||
                header->sectionViewportPosition(7) + header->sectionSize(7) <=
                    report->grdResults->viewport()->width());
    QVERIFY(report->width() >= px(11700));
    QVERIFY(screen.contains(report->frameGeometry()));

    // Narrower by hand: the columns give way again, down to their least width.
    report->resize(500, report->height());
    QTRY_COMPARE(report->width(), 500);
    QTRY_COMPARE(header->sectionSize(3), px(kestrix::GridModel::kDefaultColWidth));
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(report->width(), 500);
    QCOMPARE(header->sectionSize(4), px(kestrix::GridModel::kDefaultColWidth));
}

void tst_ResultsWindowLoad::nullCellsAreEmpty() {
    PACKED_FIXTURE(path, "results-grid");
    // IDs 3 and 9 hold a Null Gene Symbol: row 1 and an appended row.
    ResultsWindow* report = Open(path, ClassSearch({"Nulls"}));
    QVERIFY(report);
    // Includes the header as row 0, which makes four rows for three records.
    const QList<QStringList> cells = GridCells(report->grid());
    QCOMPARE(cells.size(), 4);
    QCOMPARE(cells[1].mid(0, 4), QStringList({"3", "RG_003", "", "gene 3"}));
    QCOMPARE(cells[2].mid(0, 4), QStringList({"5", "RG_005", "G005", "say \"hi\", twice"}));
    QCOMPARE(cells[3].mid(0, 4), QStringList({"9", "RG_009", "", "gene 9"}));

    // A sequence search whose Null cell lands in an appended row.
    search_.state = MatchSearch("Probe ID", {"RG_009", "RG_004"});
    report->cmdRefresh_Click();
    SETTLED(report);
    QCOMPARE(report->grid().Rows(), 3);
    // The rows come in the order of the database and not of the request: RG_004 is first although
    // RG_009 was asked for first. That puts the Null of RG_009 in the second row.
    QCOMPARE(report->grid().cellText(1, 2), "G004");
    QCOMPARE(report->grid().cellText(2, 2), "");
}

void tst_ResultsWindowLoad::resizeFollowsWindow() {
    KESTRIX_FIXTURE(path, "cols-12.mdb");
    ResultsWindow* report = Open(path, ClassSearch({"AllRows"}));
    QVERIFY(report);
    QCOMPARE(report->lngGridTop, 1575);

    report->resize(600, 400);
    // A window system may apply a resize later, so the size is polled before anything is computed
    // from it.
    QTRY_COMPARE(report->size(), QSize(600, 400));
    // The layout is reckoned from the outer size, frame and title bar included, and not from the
    // client area.
    const QSize outer = report->frameGeometry().size();
    const int w = outer.width() * 15;
    const int h = outer.height() * 15;
    // The grid starts at 1575 twips and leaves 1500 free below it; 200 are taken off the width.
    QCOMPARE(report->grdResults->geometry(), QRect(0, px(1575), px(w - 200), px(h - 1500 - 1575)));
    // Centres a strip 3990 twips wide. An odd pixel width leaves a half, which goes to the even
    // number: 601 pixels are 9015 twips, 4507.5 - 1995 = 2512.5, rounded to 2512 before the change
    // to pixels.
    QCOMPARE(report->picButtons->pos(),
             QPoint(px(kestrix::roundHalfEven(w / 2.0 - 3990 / 2.0)), px(h - 1350)));

    // Too low for the chooser band: the grid shrinks to nothing, never below.
    report->resize(600, 140);
    // 140 pixels are 2100 twips, less than the 1500 + 1575 = 3075 already taken, so the height
    // would come out negative without a lower bound of zero.
    QTRY_COMPARE(report->grdResults->height(), 0);
    QCOMPARE(report->grdResults->width(), px(report->frameGeometry().width() * 15 - 200));
}

QTEST_MAIN(tst_ResultsWindowLoad)
#include "tst_ResultsWindowLoad.moc"
