// Every byte of the column entries of each user table's definition in a packed database, set
// to a few other values one at a time: each copy is reported damaged or reads every table as
// the original does. The table's own fields are tst_definitionfields', the names
// tst_definitionnames'.
#include <QtTest>

#include "DamagedFiles.h"

class tst_definitioncolumns : public damaged::DefinitionTest {
    Q_OBJECT

private slots:
    void mutants();
};

void tst_definitioncolumns::mutants() {
    damaged::DefinitionMutants(original_, damaged::DefinitionPart::Columns, dir_.path());
}

QTEST_GUILESS_MAIN(tst_definitioncolumns)
#include "tst_definitioncolumns.moc"
