#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "PackedFixture.h"
#include "SharedFiles.h"

// Shared ground of the window tests: packed fixture paths and the check that no window is left.
// Test classes derive from it and call KESTRIX_VERIFY_NO_WINDOW_LEFT() in cleanup().
class GuiTestBase : public QObject {
    Q_OBJECT

public:
    // The path of a database packed from tests/data/<name>/, or empty text when not built.
    static QString PackedFixture(const QString& name) { return ::PackedFixture(name); }

    // Top-level windows still open, or loaded and hidden, after pending deletions ran.
    static QStringList LeftoverWindows();
    // Deletes every top-level window, so that one failing test does not spill into the next.
    static void DeleteAllWindows();
};

#define KESTRIX_VERIFY_NO_WINDOW_LEFT()                                                            \
    do {                                                                                           \
        const QStringList left_ = GuiTestBase::LeftoverWindows();                                  \
        GuiTestBase::DeleteAllWindows();                                                           \
        QVERIFY2(left_.isEmpty(),                                                                  \
                 qPrintable(QStringLiteral("windows left: ") + left_.join(QStringLiteral(", ")))); \
    } while (false)
