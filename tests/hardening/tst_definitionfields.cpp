// Every byte of each user table's definition in a packed database, from its start to its
// column entries (the table's own fields), set to a few other values one at a time: each copy
// is reported damaged or reads every table as the original does. The column entries are
// tst_definitioncolumns', the names tst_definitionnames'.
#include <QtTest>

#include "DamagedFiles.h"

class tst_definitionfields : public damaged::DefinitionTest {
    Q_OBJECT

private slots:
    void mutants();
};

void tst_definitionfields::mutants() {
    damaged::DefinitionMutants(original_, damaged::DefinitionPart::Fields, dir_.path());
}

QTEST_GUILESS_MAIN(tst_definitionfields)
#include "tst_definitionfields.moc"
