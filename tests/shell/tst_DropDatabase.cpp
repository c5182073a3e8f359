// A database file reaches the program three ways besides "&OK": the open dialog's filters
// offer .mdb and .accdb together first, then each and every file; a file dropped on the selection
// window opens as if chosen in the dialog; a file dropped on the search window replaces it, once it
// opens, as
// "&New Database" and a choice in the dialog do. Drops go through the windows' own event
// handling, onto a control inside the window.

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "ResultsWindowTesting.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "results/ResultsWindow.h"
#include "search/CheckList.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"
#include "shell/SplashScreen.h"
#include "ui/StandardPrompts.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::MessageIcon;
using kestrix::ResultsWindow;
using kestrix::SearchWindow;
using kestrix::SplashScreen;

namespace {

const QString kPrefix = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
const QString kDemoProject = QStringLiteral("HUVEC Hypoxia Time Course");

QMimeData* Files(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

// A shared file's path as a drop gives it: absolute, without "..".
QString Clean(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

QMimeData* File(const QString& path) {
    return Files({QUrl::fromLocalFile(path)});
}

// Drags `data` onto `target` (a control inside a window) and drops it there when the drag
// is accepted; whether it was.
bool DragAndDrop(QWidget* target, QMimeData* data) {
    const std::unique_ptr<QMimeData> owned(data);
    const QPointF at = QPointF(target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, enter.dropAction(), data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QString MessageOf(const QString& path) {
    try {
        kestrix::Recordset rs;
        rs.Open(QStringLiteral("Select * from [Kestrix Display] "), kPrefix + path);
    } catch (const kestrix::DbError& error) {
        return error.message();
    }
    return QString();
}

// A copy of `source` in `dir` under `name`.
QString CopyAs(const QTemporaryDir& dir, const QString& source, const QString& name) {
    const QString path = dir.filePath(name);
    return QFile::copy(source, path) ? path : QString();
}

}  // namespace

class tst_DropDatabase : public GuiTestBase {
    Q_OBJECT

public:
    // The splash of each start-up and "&New Database" is cut short.
    tst_DropDatabase() { SplashScreen::setTimerInterval(1); }

private slots:
    void init() { DatabaseSelectionWindow::strConnect.clear(); }
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    void dialogFilters_data();
    void dialogFilters();
    void chooseAccdb();
    void dropOnSelection_data();
    void dropOnSelection();
    void unreadableDrop_data();
    void unreadableDrop();
    void refusedDrags_data();
    void refusedDrags();
    void dropOnSearchWindow();
    void unreadableDropOnSearchWindow_data();
    void unreadableDropOnSearchWindow();
};

void tst_DropDatabase::dialogFilters_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("mdb and accdb")
        << 0 << QStringList{"NEW.ACCDB", "OLD.MDB", "project.accdb", "project.mdb"};
    QTest::newRow("mdb") << 1 << QStringList{"OLD.MDB", "project.mdb"};
    QTest::newRow("accdb") << 2 << QStringList{"NEW.ACCDB", "project.accdb"};
    QTest::newRow("all") << 3
                         << QStringList{"NEW.ACCDB", "OLD.MDB", "notes.txt", "project.accdb",
                                        "project.mdb"};
}

// The texts the dialog is given, and what each of its filters lists, as the dialog of a
// running program shows them; the filter of both formats is first and chosen when the dialog
// opens, then the .mdb filter.
void tst_DropDatabase::dialogFilters() {
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    prompts.AnswerOpen(QString());
    selection->cmdOK->click();
    QCOMPARE(prompts.openFilters(), QStringList{DatabaseSelectionWindow::kOpenFilter});
    selection->close();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"project.mdb", "OLD.MDB", "project.accdb", "NEW.ACCDB", "notes.txt"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    kestrix::StandardPrompts::prepareFileDialog(dialog, prompts.openFilters().constFirst());
    QCOMPARE(dialog.nameFilters(),
             (QStringList{"Access files (*.mdb *.accdb)", "Access file (*.mdb)",
                          "Access 2007 file (*.accdb)", "All files (*)"}));
    QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("Access files (*.mdb *.accdb)"));
    dialog.setDirectory(dir.path());
    dialog.selectNameFilter(dialog.nameFilters().at(filter));
    dialog.show();
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list);
    const auto listed = [&] {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names << list->model()->index(row, 0, list->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    QTRY_COMPARE(listed(), shown);
    dialog.close();
}

// An .accdb file chosen in the dialog opens as a .mdb file does.
void tst_DropDatabase::chooseAccdb() {
    KESTRIX_FIXTURE(demo, "demo.accdb");
    RecordingPrompts prompts;
    prompts.AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    QVERIFY(SearchWindow::current());
    QCOMPARE(SearchWindow::current()->strConnect, kPrefix + demo);
    QCOMPARE(SearchWindow::current()->lblProject->text(), kDemoProject);
    SearchWindow::current()->close();
}

void tst_DropDatabase::dropOnSelection_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("mdb") << "demo.mdb";
    QTest::newRow("accdb") << "demo.accdb";
}

// The dropped file's path goes into strConnect as the dialog's would, spaces and all; the
// search window opens on it and the selection window is unloaded.
void tst_DropDatabase::dropOnSelection() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(demo, fixture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = CopyAs(dir, demo, QStringLiteral("dropped ") + fixture);
    QVERIFY(!path.isEmpty());

    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    QPointer<DatabaseSelectionWindow> watch(selection);
    QVERIFY(DragAndDrop(selection->promptLabel, File(path)));
    QTRY_VERIFY(SearchWindow::current());
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    QCOMPARE(prompts.openFilters(), QStringList());
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + path);
    QCOMPARE(SearchWindow::current()->strConnect, kPrefix + path);
    QVERIFY(SearchWindow::current()->isVisible());
    QCOMPARE(SearchWindow::current()->lblProject->text(), kDemoProject);
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    QTRY_VERIFY(watch.isNull());
    SearchWindow::current()->close();
}

void tst_DropDatabase::unreadableDrop_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("text file") << "not-a-database.mdb";
    QTest::newRow("empty file") << "empty-file.mdb";
    QTest::newRow("truncated") << "truncated.mdb";
}

// The database layer's message, as after the dialog; the window stays for another choice.
void tst_DropDatabase::unreadableDrop() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(shared, fixture);
    const QString path = Clean(shared);
    const QString expected = MessageOf(path);
    QVERIFY(!expected.isEmpty());

    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    QVERIFY(DragAndDrop(selection->cmdOK, File(path)));
    QTRY_COMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().constFirst().text, expected);
    QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Kestrix"));
    QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Critical);
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + path);
    QCOMPARE(DatabaseSelectionWindow::current(), selection);
    QVERIFY(selection->isVisible());
    QCOMPARE(SearchWindow::current(), nullptr);
    selection->close();
}

void tst_DropDatabase::refusedDrags_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("two files") << "two";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a remote file") << "remote";
    QTest::newRow("a missing file") << "missing";
    QTest::newRow("text only") << "text";
}

// A drag that carries anything but one existing local file is not taken, by either window.
void tst_DropDatabase::refusedDrags() {
    QFETCH(QString, what);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto data = [&]() -> QMimeData* {
        if (what == QLatin1String("two"))
            return Files({QUrl::fromLocalFile(demo), QUrl::fromLocalFile(demo)});
        if (what == QLatin1String("folder"))
            return File(dir.path());
        if (what == QLatin1String("remote"))
            return Files({QUrl(QStringLiteral("https://example.org/demo.mdb"))});
        if (what == QLatin1String("missing"))
            return File(dir.filePath(QStringLiteral("gone.mdb")));
        auto* text = new QMimeData;
        text->setText(demo);
        return text;
    };
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    QVERIFY(!DragAndDrop(selection->promptLabel, data()));
    prompts.AnswerOpen(demo);
    selection->cmdOK_Click();
    SearchWindow* search = SearchWindow::current();
    QVERIFY(search);
    QVERIFY(!DragAndDrop(search->lblProject, data()));
    QCoreApplication::processEvents();
    QCOMPARE(SearchWindow::current(), search);
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    search->close();
}

// As "&New Database": the splash comes in front of the search window, which goes after it;
// the results window stays open. Then as a choice in the dialog: the new search window is
// on the dropped file, and the results window searches it.
void tst_DropDatabase::dropOnSearchWindow() {
    KESTRIX_FIXTURE(shared, "demo.accdb");
    const QString demo = Clean(shared);
    const QString small = PackedFixture(QStringLiteral("small"));
    QVERIFY2(!small.isEmpty(), "tests/data/small was not packed");
    RecordingPrompts prompts;
    prompts.AnswerOpen(small);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QPointer<SearchWindow> first(SearchWindow::current());
    QVERIFY(first);
    QCOMPARE(first->lblProject->text(), QStringLiteral("Small test project"));
    first->cmdReport->click();
    QPointer<ResultsWindow> results(ResultsWindow::current());
    QVERIFY(results);
    QVERIFY(Settled(results));

    bool splashShown = false;
    bool firstVisibleDuringSplash = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        if (qobject_cast<SplashScreen*>(QApplication::activeModalWidget()) && !splashShown) {
            splashShown = true;
            firstVisibleDuringSplash = first && first->isVisible();
        }
    });
    probe.start(0);
    QVERIFY(DragAndDrop(first->lstCriteria, File(demo)));
    QTRY_VERIFY(SearchWindow::current() && SearchWindow::current() != first.data());
    probe.stop();
    QVERIFY(splashShown);
    QVERIFY(firstVisibleDuringSplash);
    QTRY_VERIFY(first.isNull());
    SearchWindow* second = SearchWindow::current();
    QVERIFY(second->isVisible());
    QCOMPARE(second->strConnect, kPrefix + demo);
    QCOMPARE(second->lblProject->text(), kDemoProject);
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + demo);
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    QVERIFY(results);
    QVERIFY(results->isVisible());
    QCOMPARE(prompts.openFilters().size(), 1);
    QVERIFY2(prompts.messages().isEmpty(), qPrintable(prompts.describe()));
    second->close();
    results->close();
}

void tst_DropDatabase::unreadableDropOnSearchWindow_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("text file") << "not-a-database.mdb";
    QTest::newRow("damaged database") << "truncated.mdb";
}

// A dropped file that cannot be opened changes nothing: its message over the search window,
// which stays with its project, its search and its connection string; no splash, no
// selection window. A pick then reads the values of the project still open.
void tst_DropDatabase::unreadableDropOnSearchWindow() {
    QFETCH(QString, fixture);
    KESTRIX_FIXTURE(demo, "demo.mdb");
    KESTRIX_FIXTURE(sharedBad, fixture);
    const QString bad = Clean(sharedBad);
    RecordingPrompts prompts;
    prompts.AnswerOpen(demo);
    DatabaseSelectionWindow::load()->cmdOK_Click();
    QPointer<SearchWindow> search(SearchWindow::current());
    QVERIFY(search);
    search->lstStatistic->setCurrentIndex(0);
    search->lstOperator->setCurrentIndex(1);
    search->txtCutOff->setText(QStringLiteral("0.05"));
    search->cmdAddCriteria_Click();
    search->lstClass->setChecked(1, false);
    const kestrix::SearchState before = search->currentSearch();
    QCOMPARE(search->lstCriteria->count(), 1);

    bool splashShown = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        splashShown = splashShown || qobject_cast<SplashScreen*>(QApplication::activeModalWidget());
    });
    probe.start(0);
    QVERIFY(DragAndDrop(search->lblReport, File(bad)));
    QTRY_COMPARE(prompts.messages().size(), 1);
    probe.stop();
    QCOMPARE(prompts.messages().constFirst().text, MessageOf(bad));
    QCOMPARE(prompts.messages().constFirst().title, QStringLiteral("Kestrix"));
    QCOMPARE(prompts.messages().constFirst().icon, MessageIcon::Critical);
    QCoreApplication::processEvents();
    QVERIFY(!splashShown);
    QVERIFY(search);
    QCOMPARE(SearchWindow::current(), search.data());
    QVERIFY(search->isVisible());
    QCOMPARE(DatabaseSelectionWindow::current(), nullptr);
    QCOMPARE(DatabaseSelectionWindow::strConnect, kPrefix + demo);
    QCOMPARE(search->strConnect, kPrefix + demo);
    QCOMPARE(search->lblProject->text(), kDemoProject);
    QCOMPARE(search->lstCriteria->count(), 1);
    QCOMPARE(search->currentSearch().filtered.classChecked, before.filtered.classChecked);

    search->optSeqSearch->click();
    search->lstSeqID->setCurrentRow(0);
    QTRY_VERIFY(!search->isReadingValues());
    QVERIFY(search->lstMatch->count() > 0);
    QCOMPARE(prompts.messages().size(), 1);
    search->close();
}

QTEST_MAIN(tst_DropDatabase)
#include "tst_DropDatabase.moc"
