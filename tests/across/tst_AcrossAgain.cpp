// The same search across projects run again: the answers of unchanged files come back the same
// (from memory), and a file changed in between is read afresh.

#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "AcrossProjects.h"
#include "across/AcrossSearch.h"

using namespace kestrix;

class tst_AcrossAgain : public QObject {
    Q_OBJECT

private slots:
    void sameSearchAgain();
};

namespace {

// Flattens an outcome to one text per row, led by its database and project, so that two outcomes
// can be compared whole, order included.
QStringList rowsOf(const AcrossOutcome& outcome) {
    QStringList rows;
    for (const ProjectAnswer& answer : outcome.answers) {
        for (qsizetype r = 0; r < answer.result.rows.rowCount(); ++r) {
            QStringList cells{answer.database, answer.project};
            for (int c = 0; c < answer.result.rows.columnCount(); ++c) {
                cells << answer.result.rows.cellText(r, c);
            }
            rows << cells.join(u'|');
        }
    }
    return rows;
}

}  // namespace

void tst_AcrossAgain::sameSearchAgain() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("projects"));
    const QByteArray both = "logFC,log fold change\nadj_P_Val,adjusted p-value\n";
    // The two projects spell the identifier column differently, and b.mdb holds "tp53" in small
    // letters. The row counts below therefore also depend on the search matching both spellings.
    QVERIFY(across_projects::pack(dir.path(), root + "/a.mdb", "Liver study", "Gene Symbol", both,
                                  "ID,Probe,Gene Symbol,logFC,adj_P_Val\n1,p1,TP53,2.5,0.001\n"
                                  "2,p2,MYC,-1.2,0.04\n"));
    QVERIFY(across_projects::pack(dir.path(), root + "/b.mdb", "Kidney study", "GeneSymbol", both,
                                  "ID,Probe,GeneSymbol,logFC,adj_P_Val\n1,q1,tp53,1.5,0.03\n"));
    const QStringList files{root + "/a.mdb", root + "/b.mdb"};
    AcrossRequest request;
    request.identifierColumn = QStringLiteral("Gene Symbol");
    request.identifiers = QStringList{"TP53", "MYC"};

    const AcrossOutcome first = searchAcross(files, request);
    QCOMPARE(first.answers.size(), std::size_t(2));
    const QStringList firstRows = rowsOf(first);
    // TP53 and MYC from a.mdb and tp53 from b.mdb.
    QCOMPARE(firstRows.size(), 3);
    const AcrossOutcome again = searchAcross(files, request);
    QCOMPARE(rowsOf(again), firstRows);

    // Another list is another search.
    AcrossRequest other = request;
    other.identifiers = QStringList{"MYC"};
    // Only a.mdb holds MYC so far. An answer reused from the longer list would give three rows.
    QCOMPARE(rowsOf(searchAcross(files, other)).size(), 1);

    // b.mdb written anew between the runs (a later time, another size): its new rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Packed under another name and then moved into place, so the list of files stays the same and
    // only the content behind b.mdb's path changes.
    QVERIFY(across_projects::pack(dir.path(), root + "/b2.mdb", "Kidney study", "GeneSymbol", both,
                                  "ID,Probe,GeneSymbol,logFC,adj_P_Val\n1,q1,tp53,1.5,0.03\n"
                                  "2,q2,MYC,0.7,0.2\n3,q3,KRAS,4,0.001\n"));
    // QFile::rename() doesn't replace an existing file, so the old one has to go first.
    QVERIFY(QFile::remove(root + "/b.mdb"));
    QVERIFY(QFile::rename(root + "/b2.mdb", root + "/b.mdb"));
    const QStringList changed = rowsOf(searchAcross(files, request));
    // Two rows from a.mdb as before, then q1 and q2 from the new b.mdb; KRAS was not asked for.
    // Old answers for b.mdb would leave the count at three.
    QCOMPARE(changed.size(), 4);
    QVERIFY(changed.join(u'\n').contains(QStringLiteral("q2|MYC|0.7")));
}

// Runs the test with a QCoreApplication, so it needs no display.
QTEST_GUILESS_MAIN(tst_AcrossAgain)
#include "tst_AcrossAgain.moc"
