#pragma once

#include <QtTest>

#include "search/SearchWindow.h"

// Waits until the search window's value read has ended, its values or its message shown; false
// when it did not end in time (long enough for a big file under the sanitizers).
inline bool ValuesRead(const kestrix::SearchWindow& w) {
    return QTest::qWaitFor([&w] { return !w.isReadingValues(); }, 120000);
}

#define VALUES_READ(w) QVERIFY2(ValuesRead(*(w)), "the value read did not end")
