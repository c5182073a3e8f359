/*
 * Checks how StandardPrompts sets up message boxes and file dialogs, without running them modally.
 * Each test passes a fresh Qt widget to a prepare function and reads the result back from the
 * widget's own properties. The file dialog is also shown over a temporary folder, because which
 * names its filter lets through can be seen only in its list.
 */
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestBase.h"
#include "ui/StandardPrompts.h"

using kestrix::MessageIcon;
using kestrix::StandardPrompts;

class tst_Prompts : public GuiTestBase {
    Q_OBJECT

private slots:
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    // The icons travel as int, so neither enum has to be registered as a metatype for the data
    // columns. An empty title must come out as the program's name.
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
        // The markup and the ampersand must reach the user as typed, hence the check for PlainText
        // below; Qt's automatic format could take this text for HTML.
        StandardPrompts::prepareMessageBox(box, QStringLiteral("<b>a & b</b>"), title,
                                           MessageIcon(icon));
        QCOMPARE(box.windowTitle(), shownTitle);
        QCOMPARE(int(box.icon()), shownIcon);
        QCOMPARE(box.text(), QStringLiteral("<b>a & b</b>"));
        QCOMPARE(box.textFormat(), Qt::PlainText);
        QCOMPARE(box.buttons().size(), 1);
        QCOMPARE(box.standardButton(box.buttons().constFirst()), QMessageBox::Ok);
    }

    // The two long rows go over the limit in different ways: one has too many line breaks, the
    // other has none but is 20000 characters wide. A limit on lines alone would let the second
    // through.
    void messageBoxFitsTheScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("details");
        QTest::addColumn<bool>("cut");
        QStringList manyLines;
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
        // Fewer than 12 line breaks means at most 12 lines. The size bound is 12 * 201 + 2 = 2414
        // characters, which the row of 20000 must be cut to meet.
        QVERIFY(box.text().count(u'\n') < 12);
        QVERIFY(box.text().size() <= 12 * 201 + 2);
        QCOMPARE(box.text() != text, cut);
        if (cut) {
            // A cut message must be whole at the start of the details, with the caller's own
            // details after it. For the 999 lines these are empty, so the second check holds by
            // itself there.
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
        // Three spellings of the extension must match. The last two names must not: one has
        // another extension, and "mdb" lacks the dot that the pattern asks for.
        for (const char* name : {"lower.mdb", "UPPER.MDB", "Mixed.Mdb", "other.txt", "mdb"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFileDialog dialog;
        StandardPrompts::prepareFileDialog(dialog, QStringLiteral("Access file (*.mdb)"));
        dialog.setDirectory(dir.path());
        QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Access file (*.mdb)")});
        dialog.show();
        // Looks up the list inside Qt's own dialog by its object name; a native dialog would have
        // no such child to read.
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // Reads the rows under the list's root index, which is the folder shown, and sorts them
        // because the order of the view is not what is tested.
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                names << list->model()->index(row, 0, list->rootIndex()).data().toString();
            names.sort();
            return names;
        };
        // Polled, since the dialog's file model fills in the background. The sort goes by
        // character code, so capitals come before "lower.mdb".
        QTRY_COMPARE(shown(), (QStringList{QStringLiteral("Mixed.Mdb"), QStringLiteral("UPPER.MDB"),
                                           QStringLiteral("lower.mdb")}));
        dialog.close();
    }
};

QTEST_MAIN(tst_Prompts)
#include "tst_Prompts.moc"
