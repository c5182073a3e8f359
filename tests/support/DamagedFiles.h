#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Damaged copies of the packed database small.mdb, for the hardening tests: mutated copies made
// with a fixed seed, and every byte of each user table's definition changed in turn.
namespace damaged {

constexpr qsizetype kPage = 4096;
extern const QStringList kTables;

enum class Region { Header, Catalog, Definition, Data, Truncation };

struct Mutant {
    QString name;
    QString path;
    Region region;
    QString owner;  // for Data: the table whose page was changed
};

// small.mdb as packed, with what the tests need to know of its pages.
struct Original {
    QString path;
    QByteArray bytes;
    QMap<QString, QString> tables;         // table -> ReadAll's text of it
    QMap<qsizetype, QString> definitions;  // definition page -> user table
    QList<Mutant> mutants;                 // the copies MakeMutants wrote
};

// Every table read as text; an error instead of a table's rows is kept as its message (under
// the empty name when the file does not open at all).
QMap<QString, QString> ReadAll(const QString& path);

// Reads `original.path` into `original` and checks its pages; with `mutantDir`, also writes
// the mutated copies there: bytes flipped in the header, the catalog, the table definitions and
// the data pages, and truncations. Failures are test failures (QTest::currentTestFailed()).
void ReadOriginal(Original& original, const QString& mutantDir = QString());

// The part of a table definition whose bytes DefinitionMutants changes.
enum class DefinitionPart {
    Fields,   // the table's own fields, before the column entries
    Columns,  // the column entries
    Names,    // the column names and what follows them
};

// Every byte of the part of each user table's definition set to a few other values, one at a
// time, each copy written into `dir` and read (several at once), as the comment at its
// definition says.
// Failures are test failures.
void DefinitionMutants(const Original& original, DefinitionPart part, const QString& dir);

// The values CountMutants sets each count to, cut to the count's width.
extern const QList<quint32> kExtremes;

// Each count of each user table's definition (its length, rows, the next AutoNumber, column
// counts, index counts, the pointers to its page maps, each column's length) set to each of
// kExtremes in turn, each copy written into `dir`, read, and run through kestrix-search under a
// memory limit: each copy is reported damaged or reads every table as the original does, and
// none ends by a signal or an abort. Failures are test failures.
void CountMutants(const Original& original, const QString& dir);

// The address space kestrix-search (and its reader) may take in CountMutants: about three
// times what the clean file needs (the libraries take most of it), where the store once
// reserved for 2^24 rows of a damaged count. 0 in a sanitizer build: AddressSanitizer
// reserves terabytes of address space, so there the runs have no limit.
qint64 MemoryLimit();

// The ground of the programs that damage table definitions: small.mdb read into `original_`
// before the first test (skipped when it is not built), a folder for the copies.
class DefinitionTest : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir dir_;
    Original original_;

private slots:
    void initTestCase();
};

}  // namespace damaged
