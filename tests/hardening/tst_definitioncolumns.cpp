// Every byte of the column entries of each user table's definition in a packed database, set
// to a few other values one at a time: each copy is reported damaged or reads every table as
// the original does. The table's own fields are tst_definitionfields', the names
// tst_definitionnames'.
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "PackedFixture.h"

class tst_definitioncolumns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void mutants();

private:
    QTemporaryDir dir_;
    damaged::Original original_;
};

void tst_definitioncolumns::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    damaged::ReadOriginal(original_);
}

void tst_definitioncolumns::mutants() {
    damaged::DefinitionMutants(original_, damaged::DefinitionPart::Columns, dir_.path());
}

QTEST_GUILESS_MAIN(tst_definitioncolumns)
#include "tst_definitioncolumns.moc"
