/*
 * Checks the message boxes and file dialogs that StandardPrompts prepares, partly on widgets the
 * tests build themselves and partly through its blocking calls. A blocking call returns only once
 * its window is answered, so those tests first arm a timer that answers from within the window's
 * own event loop. The dialogs are driven through the child widgets of Qt's own file dialog, found
 * by object name, so a native dialog would not do. DialogFolders remembers folders from one dialog
 * to the next, which is why the folder test resets it before and after.
 */
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "GuiTestBase.h"
#include "ui/DialogFolders.h"
#include "ui/StandardPrompts.h"

using kestrix::MessageIcon;
using kestrix::StandardPrompts;
namespace DialogFolders = kestrix::DialogFolders;

namespace {

// The order of the filters matters: the tests pick one by its position, so the PDF filter is two
// steps down from the first.
const QString kExportFilter = QStringLiteral("CSV (*.csv);;Excel workbook (*.xlsx)");
const QString kFigureFilter =
    QStringLiteral("PNG Image (*.png);;SVG Image (*.svg);;PDF Document (*.pdf)");

// Answers the next modal window with `answer` once it is shown: a file dialog gets a name in
// its name field and is accepted, a message box gets the button `answer` names.
void AnswerNextModal(std::function<void(QWidget*)> answer) {
    // Call this before whatever opens the window, as that call blocks. The timer looks every 10 ms
    // and goes on until a modal window turns up, so each call must be followed by one that opens
    // such a window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer = std::move(answer)] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before the answer is given, because answering may run an event loop in which
            // the timer would fire again and answer twice. It is deleted later, not here, since
            // this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Types `name` into the dialog's name field and presses its accept button.
void TypeAndAccept(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // On failure this leaves only the helper, not the test that called it; the dialog then stays
    // open.
    QVERIFY(edit);
    edit->setText(name);
    // QFileDialog's accept is protected, so it is called by name. Queued, it runs after the
    // timer's handler has returned, so that a question it may ask does not block inside the
    // handler.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

}  // namespace

class tst_Prompts : public GuiTestBase {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and after each data row, so a failure here
    // belongs to the row just run.
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    // The enums travel as int, which needs no metatype declaration. The first row gives a null
    // title and expects "Kestrix" in its place; the others expect their own title back.
    void messageBox_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<int>("shownIcon");
        QTest::newRow("no title") << QString() << int(MessageIcon::Critical) << "Kestrix"
                                  << int(QMessageBox::Critical);
        QTest::newRow("own title, exclamation") << "Input Required" << int(MessageIcon::Exclamation)
                                                << "Input Required" << int(QMessageBox::Warning);
        QTest::newRow("information")
            << "Done" << int(MessageIcon::Information) << "Done" << int(QMessageBox::Information);
        QTest::newRow("no icon") << "Plain" << int(MessageIcon::None) << "Plain"
                                 << int(QMessageBox::NoIcon);
    }
    void messageBox() {
        QFETCH(QString, title);
        QFETCH(int, icon);
        QFETCH(QString, shownTitle);
        QFETCH(int, shownIcon);
        QMessageBox box;
        // The text is valid rich text on purpose: with automatic format detection the tags would
        // vanish and the words turn bold. The checks below want it kept and shown letter for
        // letter, as messages may quote names or statements with such signs.
        StandardPrompts::prepareMessageBox(box, QStringLiteral("<b>a & b</b>"), title,
                                           MessageIcon(icon));
        QCOMPARE(box.windowTitle(), shownTitle);
        QCOMPARE(int(box.icon()), shownIcon);
        QCOMPARE(box.text(), QStringLiteral("<b>a & b</b>"));
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.buttons().size(), 1);
        QCOMPARE(box.standardButton(box.buttons().constFirst()), QMessageBox::Ok);
    }

    void messageBoxFitsTheScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("cut");
        QStringList manyLines;
        // Two ways of being too long: many short lines here, and below a single line without a
        // break, which a limit on the number of lines alone would let through.
        for (int i = 0; i < 999; ++i) {
            manyLines << QStringLiteral("Results.[Gene Symbol] = 'G%1' or").arg(i);
        }
        QTest::newRow("short, no details") << "Export Completed" << QString() << false;
        QTest::newRow("short, a statement in the details") << "The statement cannot be run."
                                                           << "select 1" << false;
        QTest::newRow("999 lines") << manyLines.join(u'\n') << QString() << true;
        QTest::newRow("one line of 20000 characters") << QString(20000, u'x') << "more" << true;
    }
    // However long a message is, the box shows at most a screenful; the rest is in its details.
    void messageBoxFitsTheScreen() {
        QFETCH(QString, text);
        QFETCH(QString, details);
        QFETCH(bool, cut);
        QMessageBox box;
        StandardPrompts::prepareMessageBox(box, text, QString(), MessageIcon::Critical, details);
        // Fewer than 12 line breaks means at most 12 lines. The next check bounds the characters
        // at 12 * 201 + 2 = 2414, and it is the one that catches an uncut line of 20000.
        QVERIFY(box.text().count(u'\n') < 12);
        QVERIFY(box.text().size() <= 12 * 201 + 2);
        // Works both ways: a long text must be changed, and a short one must come through
        // untouched.
        QCOMPARE(box.text() != text, cut);
        if (cut) {
            // Nothing may be lost by the cut: the details open with the whole message, and what
            // the caller gave as details comes last.
            QVERIFY(box.detailedText().startsWith(text));
            QVERIFY(box.detailedText().endsWith(details));
        } else {
            QCOMPARE(box.detailedText(), details);
        }
    }

    // The open dialog's "*.mdb" must also list names written in upper case.
    void fileDialogMatchesAnyCase() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The last two names must stay out of the list: "other.txt" has another extension, and
        // "mdb" has no dot, so it does not fit "*.mdb".
        for (const char* name : {"lower.mdb", "UPPER.MDB", "Mixed.Mdb", "other.txt", "mdb"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFileDialog dialog;
        StandardPrompts::prepareFileDialog(dialog, QStringLiteral("Access file (*.mdb)"));
        dialog.setDirectory(dir.path());
        // The filter offered to the user must read as it was given, with no trace of how the upper
        // case names are matched.
        QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Access file (*.mdb)")});
        dialog.show();
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            // The model's own order is not under test. This sort compares by character code, so
            // the capitals come first: "Mixed.Mdb", "UPPER.MDB", "lower.mdb".
            names.sort();
            return names;
        };
        // The dialog's file model reads the folder in the background, so the list is compared
        // again and again until it matches or the time is up.
        QTRY_COMPARE(shown(), (QStringList{QStringLiteral("Mixed.Mdb"), QStringLiteral("UPPER.MDB"),
                                           QStringLiteral("lower.mdb")}));
        dialog.close();
    }

    void extensionOfFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("extension");
        QTest::newRow("csv") << "CSV (*.csv)"
                             << "csv";
        QTest::newRow("workbook") << "Excel workbook (*.xlsx)"
                                  << "xlsx";
        QTest::newRow("several: the first") << "Access files (*.mdb *.accdb)"
                                            << "mdb";
        // A pattern without a dot names no extension, so the result is empty and a save has
        // nothing to add.
        QTest::newRow("every file") << "All files (*)"
                                    << "";
    }
    void extensionOfFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, extension);
        QCOMPARE(StandardPrompts::extensionOf(filter), extension);
    }

    void saveAddsTheChosenExtension_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("moves");  // down the filter list from the first
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("csv, the first") << kExportFilter << 0 << "out2"
                                        << "out2.csv";
        QTest::newRow("workbook chosen") << kExportFilter << 1 << "out2"
                                         << "out2.xlsx";
        // The typed extension wins over the chosen filter: "out2.csv" stays so even with the
        // workbook filter selected.
        QTest::newRow("own extension kept") << kExportFilter << 1 << "out2.csv"
                                            << "out2.csv";
        QTest::newRow("figure") << kFigureFilter << 0 << "fig1"
                                << "fig1.png";
        QTest::newRow("figure as PDF") << kFigureFilter << 2 << "fig1"
                                       << "fig1.pdf";
    }
    // A name typed without an extension gets the one of the filter chosen in the dialog.
    void saveAddsTheChosenExtension() {
        QFETCH(QString, filter);
        QFETCH(int, moves);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFileDialog dialog;
        StandardPrompts::prepareSaveDialog(dialog, filter);
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        dialog.setDirectory(dir.path());
        dialog.show();
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        // Real key presses, because QComboBox signals a choice by the user only then;
        // setCurrentIndex would move the selection without that signal.
        for (int i = 0; i < moves; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), moves);
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        // A direct call, so the dialog has finished by the next line. The folder is empty, so no
        // question about replacing can hold it up.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath(saved)});
    }

    // An existing file is returned only once the user agrees to replace it; "No" keeps the
    // dialog open for another name. The name gets its extension before the question.
    void saveAsksBeforeReplacing() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile existing(dir.filePath(QStringLiteral("out.csv")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // "No" and "Yes" each get a fresh dialog. The file is there for both, since accepting a
        // dialog only returns a name and writes nothing.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            QFileDialog dialog;
            StandardPrompts::prepareSaveDialog(dialog, kExportFilter);
            dialog.setDirectory(dir.path());
            dialog.show();
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("out"));
            QString asked;
            // Armed before accept, which blocks in the question. The references it captures stay
            // valid because the answer is given while accept is still running.
            AnswerNextModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box);
                asked = box->text();
                box->button(answer)->click();
            });
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
            // Only "out" was typed. Had the extension been added after the look for an existing
            // file, "out" would not have been found and no question asked.
            QVERIFY2(asked.contains(QStringLiteral("out.csv")), qPrintable(asked));
            QCOMPARE(dialog.result() == QDialog::Accepted, answer == QMessageBox::Yes);
            QCOMPARE(dialog.isVisible(), answer == QMessageBox::No);
            dialog.close();
        }
    }

    // Each kind of dialog starts where it was last used in this run, else in the open
    // database's folder, else in the working folder; through the prompts a running program
    // uses.
    void dialogsStartInTheLastFolder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* sub : {"db", "out"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(sub)));
        const QString db = dir.filePath(QStringLiteral("db"));
        const QString out = dir.filePath(QStringLiteral("out"));
        StandardPrompts prompts;
        // Asks with `ask`; the folder the dialog started in, answering `name` in `folder`.
        const auto startedIn = [](const std::function<QString()>& ask, const QString& folder,
                                  const QString& name) {
            // Noted before the answer moves the dialog to `folder`, which would hide where it
            // began.
            QString started;
            AnswerNextModal([&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog);
                started = dialog->directory().absolutePath();
                dialog->setDirectory(folder);
                TypeAndAccept(dialog, name);
            });
            const QString chosen = ask();
            // A wrong choice comes back as a text that is no folder, so the caller's one
            // comparison fails and shows what was chosen.
            if (chosen != QDir(folder).filePath(name))
                return QStringLiteral("chose ") + chosen;
            return started;
        };
        // The remembered folders outlive a single dialog, so the test starts by clearing them.
        DialogFolders::reset();
        QFile database(QDir(db).filePath(QStringLiteral("p.mdb")));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.close();
        const auto open = [&] { return prompts.openFileName(nullptr, QStringLiteral("All (*)")); };
        const auto save = [&] { return prompts.saveFileName(nullptr, kExportFilter); };
        const auto figure = [&] { return prompts.saveFileName(nullptr, kFigureFilter); };
        // Nothing is remembered and no database is set, which leaves the working folder.
        QCOMPARE(startedIn(open, db, QStringLiteral("p.mdb")), QDir::currentPath());
        DialogFolders::setDatabase(QDir(db).filePath(QStringLiteral("p.mdb")));
        // No export has been made yet, so the database's folder counts. The answer lies in `out`,
        // and the next export starts there.
        QCOMPARE(startedIn(save, out, QStringLiteral("a.csv")), db);
        QCOMPARE(startedIn(save, out, QStringLiteral("b.csv")), out);
        // Figures go through the same call as exports and differ only in the filter, yet they
        // start in `db`: the folder used for exports does not carry over.
        QCOMPARE(startedIn(figure, db, QStringLiteral("f.png")), db);
        QCOMPARE(startedIn(open, db, QStringLiteral("p.mdb")), db);
        DialogFolders::reset();
        // The reset has dropped both the export folder `out` and the database's folder `db`, so
        // the working folder is used again.
        QCOMPARE(startedIn(save, out, QStringLiteral("c.csv")), QDir::currentPath());
        DialogFolders::reset();
    }
};

// The moc file is included below because a class with Q_OBJECT declared in a source file needs its
// generated code in the same unit.
QTEST_MAIN(tst_Prompts)
#include "tst_Prompts.moc"
