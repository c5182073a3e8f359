// Every byte of each user table's definition in a packed database from its column names to its
// end, set to a few other values one at a time: each copy is reported damaged or reads every
// table as the original does, but for a renamed column. The table's own fields are
// tst_definitionfields', the column entries tst_definitioncolumns'.
#include <QtTest>

#include "DamagedFiles.h"

class tst_definitionnames : public damaged::DefinitionTest {
    Q_OBJECT

private slots:
    void mutants();
};

void tst_definitionnames::mutants() {
    damaged::DefinitionMutants(original_, damaged::DefinitionPart::Names, dir_.path());
}

QTEST_GUILESS_MAIN(tst_definitionnames)
#include "tst_definitionnames.moc"
