// The desktop program on damaged copies of a packed database (those tst_damagedfiles reads):
// it shows the error under "Kestrix" for each one it cannot open and opens a good one
// afterwards.
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/SplashScreen.h"

using damaged::Mutant;
using damaged::ReadAll;
using damaged::Region;
using kestrix::DatabaseSelectionWindow;
using kestrix::MessageIcon;
using kestrix::SearchWindow;

class tst_damageddesktop : public GuiTestBase {
    Q_OBJECT

public:
    // The splash of the database selection is cut short.
    tst_damageddesktop() { kestrix::SplashScreen::setTimerInterval(1); }

private slots:
    void initTestCase();
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    void desktop();

private:
    QTemporaryDir dir_;
    damaged::Original original_;
};

// Makes the mutated copies with a fixed seed.
void tst_damageddesktop::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    damaged::ReadOriginal(original_, dir_.path());
}

void tst_damageddesktop::desktop() {
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    int shown = 0;
    for (const Mutant& m : std::as_const(original_.mutants)) {
        if (m.region != Region::Header && m.region != Region::Truncation) {
            continue;
        }
        if (!ReadAll(m.path).contains(QString())) {
            continue;  // this copy opens
        }
        prompts.AnswerOpen(m.path);
        selection->cmdOK_Click();
        QCOMPARE(prompts.messages().size(), shown + 1);
        const RecordingPrompts::Shown& message = prompts.messages().constLast();
        QVERIFY2(message.text.contains(m.path), qPrintable(message.text));
        QCOMPARE(message.title, QStringLiteral("Kestrix"));
        QCOMPARE(message.icon, MessageIcon::Critical);
        QCOMPARE(DatabaseSelectionWindow::current(), selection);
        QVERIFY(selection->isVisible());
        if (++shown == 8) {
            break;
        }
    }
    QCOMPARE(shown, 8);

    prompts.AnswerOpen(original_.path);
    selection->cmdOK_Click();
    QVERIFY2(prompts.messages().size() == shown, qPrintable(prompts.describe()));
    SearchWindow* search = SearchWindow::current();
    QVERIFY(search);
    QVERIFY(search->isVisible());
    QCOMPARE(search->lblProject->text(), QStringLiteral("Small test project"));
    search->close();
}

QTEST_MAIN(tst_damageddesktop)
#include "tst_damageddesktop.moc"
