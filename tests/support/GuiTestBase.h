#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "SharedFiles.h"

// Shared ground of the window tests: packed fixture paths and the check that no window is left.
// Test classes derive from it and call KESTRIX_VERIFY_NO_WINDOW_LEFT() in cleanup().
class GuiTestBase : public QObject {
    Q_OBJECT

public:
    // Shortens the splash so that every start-up in a test is quick.
    GuiTestBase();

    // The path of a database packed from tests/data/<name>/, or empty text when not built.
    static QString PackedFixture(const QString& name);

    // Top-level windows still open, or loaded and hidden, after pending deletions ran.
    static QStringList LeftoverWindows();
    // Deletes every top-level window, so that one failing test does not spill into the next.
    static void DeleteAllWindows();
};

// Declares `var` as the path of a file in ../shared/fixtures, skipping the test without it.
#define KESTRIX_FIXTURE(var, name) KESTRIX_SHARED_FILE(var, QStringLiteral("fixtures/") + (name))

#define KESTRIX_VERIFY_NO_WINDOW_LEFT()                                                            \
    do {                                                                                           \
        const QStringList left_ = GuiTestBase::LeftoverWindows();                                  \
        GuiTestBase::DeleteAllWindows();                                                           \
        QVERIFY2(left_.isEmpty(),                                                                  \
                 qPrintable(QStringLiteral("windows left: ") + left_.join(QStringLiteral(", ")))); \
    } while (false)
