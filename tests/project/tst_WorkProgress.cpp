// What a progress display says of each step of a search and an export.

#include <QLocale>
#include <QTest>

#include "project/WorkProgress.h"

using kestrix::RunProgress;
using kestrix::WorkProgress;
using Step = WorkProgress::Step;

// Checks the sentence shown for a state of work, and the conversion of a statement run's progress
// into that state. The table-driven test builds a progress value from each row and compares its
// text in full, so wording, number grouping and the ellipsis are all fixed. The last test goes
// through `WorkProgress::of` first and then through the same text function.
Q_DECLARE_METATYPE(Step)

class tst_WorkProgress : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void ofRun();
};

void tst_WorkProgress::initTestCase() {
    // The expected texts use a comma for thousands and a point for decimals; fixing the default
    // locale keeps them independent of the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_WorkProgress::text_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");

    // The casts are needed because Qt Test requires the streamed type to be exactly that of the
    // column.
    QTest::newRow("reading, count known") << Step::ReadingTable << qint64(40000) << qint64(150000)
                                          << "Reading the table Results: 40,000 of 150,000 rows";
    // A total of 0 means the row count is unknown, so the "of" part is left out.
    QTest::newRow("reading, count unknown") << Step::ReadingTable << qint64(4096) << qint64(0)
                                            << "Reading the table Results: 4,096 rows";
    QTest::newRow("statement begins")
        << Step::RunningStatement << qint64(0) << qint64(0) << "Running the search\u2026";
    QTest::newRow("statement with rows") << Step::RunningStatement << qint64(12287) << qint64(0)
                                         << "Running the search\u2026 12,287 rows found";
    // The count is given but must not appear in this step's text.
    QTest::newRow("grid") << Step::FillingGrid << qint64(12287) << qint64(0)
                          << "Filling the grid\u2026";
    QTest::newRow("file begins") << Step::WritingFile << qint64(0) << qint64(0)
                                 << "Writing the file\u2026";
    // 3 * 1024 * 1024 / 2 is 1,572,864 bytes, which is 1.5 MB at 1,048,576 bytes each; counted in
    // millions it would round to 1.6.
    QTest::newRow("file, bytes written") << Step::WritingFile << qint64(3 * 1024 * 1024 / 2)
                                         << qint64(0) << "Writing the file\u2026 1.5 MB written";
}

void tst_WorkProgress::text() {
    QFETCH(Step, step);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, text);
    WorkProgress progress;
    progress.step = step;
    // Set for every row, though the expected text names the table just while it is being read.
    progress.table = QStringLiteral("Results");
    progress.done = done;
    progress.total = total;
    QCOMPARE(kestrix::progressText(progress), text);
}

void tst_WorkProgress::ofRun() {
    RunProgress run;
    run.step = RunProgress::Step::ReadingTable;
    run.table = QStringLiteral("Class-Indicator");
    run.done = 8192;
    run.total = 40000;
    const WorkProgress reading = WorkProgress::of(run);
    QCOMPARE(kestrix::progressText(reading),
             "Reading the table Class-Indicator: 8,192 of 40,000 rows");
    // The step alone changes while the counts stay, so the difference from `reading` found below
    // must come from the step.
    run.step = RunProgress::Step::RunningStatement;
    QCOMPARE(WorkProgress::of(run).step, Step::RunningStatement);
    QVERIFY(!WorkProgress::of(run).sameStep(reading));
}

QTEST_GUILESS_MAIN(tst_WorkProgress)
#include "tst_WorkProgress.moc"
