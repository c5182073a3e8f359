// The search window at sizes other than its design's: larger, its lists take the room; smaller,
// its controls keep their places and scroll, every button reachable.

#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <memory>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "SearchWindowTesting.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"

using kestrix::SearchWindow;

namespace {

// Named, visible children of one container that overlap, or stick out of it.
QStringList Misplaced(const QWidget* window) {
    QStringList wrong;
    for (const QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(window) || c->objectName().isEmpty() ||
            c->objectName().startsWith(QLatin1String("scroll")) ||
            c->parentWidget()->objectName() == QLatin1String("picTitle"))
            continue;
        const QWidget* parent = c->parentWidget();
        // optDesc's given place ends a pixel below its frame's.
        if (parent != window && !parent->rect().contains(c->geometry()) &&
            c->objectName() != QLatin1String("optDesc"))
            wrong << c->objectName() + QStringLiteral(" outside ") + parent->objectName();
        for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != c && other->isVisibleTo(window) && !other->objectName().isEmpty() &&
                !other->objectName().startsWith(QLatin1String("scroll")) &&
                c->geometry().intersects(other->geometry()) && c < other)
                wrong << c->objectName() + QStringLiteral(" overlaps ") + other->objectName();
        }
    }
    return wrong;
}

// Where `w` is in `window`'s area, scrolled as it is now.
QRect InWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

}  // namespace

class tst_SearchWindowSize : public SearchWindowTestBase {
    Q_OBJECT

private slots:
    void designSizeKeepsPlaces();
    void largerWindowGrowsLists_data();
    void largerWindowGrowsLists();
    void smallerWindowScrolls_data();
    void smallerWindowScrolls();
};

// Shown at the design's size, nothing moves and no scroll bar shows.
void tst_SearchWindowSize::designSizeKeepsPlaces() {
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    QCOMPARE(w->size(), QSize(787, 579));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(!w->scrollVertical->isVisible() && !w->scrollHorizontal->isVisible());
    QCOMPARE(w->lstMatch->geometry(), QRect(280, 24, 281, 79));
    QCOMPARE(w->lstCriteria->geometry(), QRect(425, 128, 295, 100));
    QCOMPARE(w->criteriaFrame->geometry(), QRect(15, 232, 759, 289));
    QCOMPARE(w->cmdExit->geometry(), QRect(480, 536, 129, 30));
    QCOMPARE(w->picTitle->width(), 787);
    w->optSeqSearch->click();
    QCOMPARE(Misplaced(w.get()).join(u','), QString());
}

void tst_SearchWindowSize::largerWindowGrowsLists_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wider and taller") << QSize(1187, 879);
    QTest::newRow("taller") << QSize(787, 779);
    QTest::newRow("wider") << QSize(1087, 579);
}

// The room beyond the design goes to the lists, and the frames around them; the buttons move
// down with the window's bottom, keeping to its middle.
void tst_SearchWindowSize::largerWindowGrowsLists() {
    QFETCH(QSize, size);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->resize(size);
    QTRY_COMPARE(w->size(), size);
    const int dx = size.width() - 787;
    const int dy = size.height() - 579;
    QVERIFY(!w->scrollVertical->isVisible() && !w->scrollHorizontal->isVisible());
    QCOMPARE(w->lstMatch->geometry(), QRect(280, 24, 281 + dx, 79 + dy));
    QCOMPARE(w->lstCriteria->geometry(), QRect(425, 128, 295 + dx, 100 + dy));
    QCOMPARE(w->lstClass->height(), 64 + dy);
    QCOMPARE(w->lstSeqID->height(), 43 + dy);
    QCOMPARE(w->criteriaFrame->size(), QSize(759 + dx, 289 + dy));
    QCOMPARE(w->cmdExit->pos(), QPoint(480 + qRound(dx * 0.5), 536 + dy));
    QCOMPARE(w->cmdReport->pos(), QPoint(192 + qRound(dx * 0.5), 536 + dy));
    QCOMPARE(w->picTitle->width(), size.width());
    QCOMPARE(Misplaced(w.get()).join(u','), QString());
    w->optSeqSearch->click();
    QCOMPARE(Misplaced(w.get()).join(u','), QString());

    // Back to the design's size: the design's places.
    w->resize(787, 579);
    QTRY_COMPARE(w->lstMatch->geometry(), QRect(280, 24, 281, 79));
    QCOMPARE(w->cmdExit->geometry(), QRect(480, 536, 129, 30));
}

void tst_SearchWindowSize::smallerWindowScrolls_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("shorter") << QSize(800, 400);
    QTest::newRow("narrower") << QSize(500, 579);
    QTest::newRow("both") << QSize(400, 300);
}

// A window smaller than the design keeps the design's places and scrolls them; a control that
// takes the focus is scrolled into view, and the bars reach every button.
void tst_SearchWindowSize::smallerWindowScrolls() {
    QFETCH(QSize, size);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    std::unique_ptr<SearchWindow> w(LoadOn(demo));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    w->resize(size);
    QTRY_COMPARE(w->size(), size);
    QCOMPARE(w->scrollHorizontal->isVisible(), size.width() < 780);
    // A horizontal bar takes height, so a narrower window may need both.
    QVERIFY(w->scrollVertical->isVisible() || size.height() >= 579);
    const QRect room(0, 0, w->scrollVertical->isVisible() ? w->scrollVertical->x() : size.width(),
                     w->scrollHorizontal->isVisible() ? w->scrollHorizontal->y() : size.height());
    QCOMPARE(w->lstMatch->size(), QSize(281, 79));
    QCOMPARE(w->criteriaFrame->size(), QSize(759, 289));
    for (QPushButton* button : {w->cmdExit, w->cmdReport, w->cmdNewDB, w->cmdAddCriteria}) {
        button->setFocus();
        QVERIFY2(room.contains(InWindow(button, w.get())), qPrintable(button->objectName()));
    }
    w->scrollVertical->setValue(w->scrollVertical->maximum());
    w->scrollHorizontal->setValue(w->scrollHorizontal->maximum());
    QVERIFY(InWindow(w->cmdExit, w.get()).bottom() < room.bottom());
    QVERIFY(InWindow(w->criteriaFrame, w.get()).right() < room.right());
    w->scrollVertical->setValue(0);
    w->scrollHorizontal->setValue(0);
    QCOMPARE(InWindow(w->picTitle, w.get()).topLeft(), QPoint(0, 0));
    QCOMPARE(w->cmdExit->geometry(), QRect(480, 536, 129, 30));
    QCOMPARE(Misplaced(w.get()).join(u','), QString());
}

QTEST_MAIN(tst_SearchWindowSize)
#include "tst_SearchWindowSize.moc"
