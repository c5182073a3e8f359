/*
 * Checks the busy pointer in its two forms, the plain switch SetBusyCursor and the scope guard
 * BusyCursor. Helpers open a guard and leave their scope by return or by exception, and the tests
 * then look at the application's override cursor. That cursor is state shared by the whole
 * process, so it has to be put back between tests.
 */
#include <QGuiApplication>
#include <QTest>
#include <stdexcept>

#include "ui/BusyCursor.h"

using kestrix::BusyCursor;
using kestrix::isBusyCursor;
using kestrix::SetBusyCursor;

namespace {

// Stops early when `stop`, as a handler that ends at a validation message does.
bool GuardedWork(bool stop, bool& busyInside) {
    BusyCursor busy;
    // Taken while the guard lives, since the caller can look only after it has ended.
    busyInside = isBusyCursor();
    if (stop) {
        return false;
    }
    return true;
}

void GuardedThrow() {
    BusyCursor busy;
    throw std::runtime_error("fails midway");
}

}  // namespace

class tst_BusyCursor : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void setBusyCursorIsOnOrOff();
    void guardEndsOnEveryPath_data();
    void guardEndsOnEveryPath();
    void guardEndsWhenScopeThrows();
    void nestedGuardLeavesOuterOn();
    void releaseEndsEarly();
};

// Runs after each test function and each data row, so a pointer left on, as releaseEndsEarly
// leaves it, does not reach the next one.
void tst_BusyCursor::cleanup() {
    SetBusyCursor(false);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_BusyCursor::setBusyCursorIsOnOrOff() {
    QVERIFY(!isBusyCursor());
    SetBusyCursor(true);
    QVERIFY(isBusyCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // It keeps no count: a second "on" needs no second "off".
    SetBusyCursor(true);
    SetBusyCursor(false);
    QVERIFY(!QGuiApplication::overrideCursor());
    // Switching off twice must change nothing: there is no override cursor left to take away.
    SetBusyCursor(false);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_BusyCursor::guardEndsOnEveryPath_data() {
    QTest::addColumn<bool>("stop");
    QTest::newRow("early return") << true;
    QTest::newRow("to the end") << false;
}

void tst_BusyCursor::guardEndsOnEveryPath() {
    QFETCH(bool, stop);
    bool busyInside = false;
    QCOMPARE(GuardedWork(stop, busyInside), !stop);
    QVERIFY(busyInside);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_BusyCursor::guardEndsWhenScopeThrows() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, GuardedThrow());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// The inner guard starts with the pointer already on, so its end must not switch it off; the outer
// one's release does.
void tst_BusyCursor::nestedGuardLeavesOuterOn() {
    BusyCursor outer;
    {
        BusyCursor inner;
        QVERIFY(isBusyCursor());
    }
    QVERIFY(isBusyCursor());
    outer.release();
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_BusyCursor::releaseEndsEarly() {
    {
        BusyCursor busy;
        busy.release();
        QVERIFY(!isBusyCursor());
        SetBusyCursor(true);
    }
    // A released guard leaves alone a pointer that was set after it.
    QVERIFY(isBusyCursor());
}

QTEST_MAIN(tst_BusyCursor)
#include "tst_BusyCursor.moc"
