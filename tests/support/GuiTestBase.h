#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Shared ground of the window tests: fixture paths and the check that no window is left.
// Test classes derive from it and call KESTRIX_VERIFY_NO_WINDOW_LEFT() in cleanup().
class GuiTestBase : public QObject {
    Q_OBJECT

public:
    // Shortens the splash so that every start-up in a test is quick.
    GuiTestBase();

    // The path of a file in ../shared/fixtures, or empty text when it is not there.
    static QString SharedFixture(const QString& name);
    // The path of a database packed from tests/data/<name>/, or empty text when not built.
    static QString PackedFixture(const QString& name);

    // Top-level windows still open, or loaded and hidden, after pending deletions ran.
    static QStringList LeftoverWindows();
    // Deletes every top-level window, so that one failing test does not spill into the next.
    static void DeleteAllWindows();
};

#define KESTRIX_FIXTURE(var, name)                                                   \
    const QString var = GuiTestBase::SharedFixture(QString(name));                   \
    if (var.isEmpty())                                                               \
    QSKIP(qPrintable(QStringLiteral("shared fixture %1 not found under %2/fixtures") \
                         .arg(QString(name), QStringLiteral(KESTRIX_SHARED_DIR))))

#define KESTRIX_VERIFY_NO_WINDOW_LEFT()                                                            \
    do {                                                                                           \
        const QStringList left_ = GuiTestBase::LeftoverWindows();                                  \
        GuiTestBase::DeleteAllWindows();                                                           \
        QVERIFY2(left_.isEmpty(),                                                                  \
                 qPrintable(QStringLiteral("windows left: ") + left_.join(QStringLiteral(", ")))); \
    } while (false)
