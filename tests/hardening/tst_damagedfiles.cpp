// Damaged database files: mutated copies of a packed database and the inputs that once
// crashed the reader. Each one reads or gives an error naming the file; none crashes or
// hangs the library or kestrix-search. (The desktop program: tst_damageddesktop; every byte
// of the table definitions: tst_definitionfields, tst_definitioncolumns, tst_definitionnames.)
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "DamagedFiles.h"
#include "PackedFixture.h"

using damaged::Mutant;
using damaged::ReadAll;
using damaged::Region;

class tst_damagedfiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void mutatedCopies();
    void crashInputs_data();
    void crashInputs();
    void commandLine();

private:
    QTemporaryDir dir_;
    damaged::Original original_;
};

// Makes the mutated copies with a fixed seed.
void tst_damagedfiles::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    damaged::ReadOriginal(original_, dir_.path());
}

// Each copy reads or gives errors that name the file; damage to one table's data page
// leaves every other table as it was.
void tst_damagedfiles::mutatedCopies() {
    int failed = 0;
    for (const Mutant& m : std::as_const(original_.mutants)) {
        const QMap<QString, QString> tables = ReadAll(m.path);
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            if (it.value().startsWith(QStringLiteral("error: "))) {
                ++failed;
                QVERIFY2(it.value().contains(m.path), qPrintable(m.name + u' ' + it.value()));
            } else if (m.region == Region::Data && it.key() != m.owner) {
                QVERIFY2(it.value() == original_.tables.value(it.key()),
                         qPrintable(m.name + QStringLiteral(" changed table ") + it.key()));
            }
        }
    }
    // The copies must reach the checks: a good share of them is refused.
    QVERIFY(failed > 0);
}

void tst_damagedfiles::crashInputs_data() {
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(KESTRIX_SOURCE_DIR "/fuzz/corpus/jet_import"));
    const QStringList crashes = corpus.entryList({QStringLiteral("crash-*")}, QDir::Files);
    QVERIFY(!crashes.isEmpty());
    for (const QString& name : crashes) {
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
}

// Inputs that once crashed or hung the reader are refused with a message naming the file.
void tst_damagedfiles::crashInputs() {
    QFETCH(QString, path);
    const QMap<QString, QString> tables = ReadAll(path);
    QVERIFY(!tables.isEmpty());
    for (const QString& text : tables) {
        QVERIFY2(text.startsWith(QStringLiteral("error: ")) && text.contains(path),
                 qPrintable(text));
    }
}

// kestrix-search never ends by a signal; a copy that cannot be opened ends it with status 3
// and a message naming the file. (Damaged lists may also make a class unknown: status 2.)
void tst_damagedfiles::commandLine() {
    const QString program = QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search");
    if (!QFile::exists(program)) {
        QSKIP("kestrix-search is not built");
    }
    int refused = 0;
    for (qsizetype i = 0; i < original_.mutants.size(); i += 7) {
        const Mutant& m = original_.mutants[i];
        const bool unreadable = ReadAll(m.path).contains(QString());
        QProcess search;
        search.start(program, {QStringLiteral("--class"), QStringLiteral("Up"),
                               QStringLiteral("--encoding"), QStringLiteral("utf-8"), m.path});
        QVERIFY(search.waitForFinished(60000));
        QVERIFY2(search.exitStatus() == QProcess::NormalExit, qPrintable(m.name));
        const int status = search.exitCode();
        const QString detail = m.name + QStringLiteral(" exit ") + QString::number(status);
        QVERIFY2(status >= 0 && status <= 3, qPrintable(detail));
        QVERIFY2(!unreadable || status == 3, qPrintable(detail));
        if (status == 3) {
            ++refused;
            QVERIFY2(QString::fromUtf8(search.readAllStandardError()).contains(m.path),
                     qPrintable(detail));
        }
    }
    QVERIFY(refused > 0);
}

QTEST_GUILESS_MAIN(tst_damagedfiles)
#include "tst_damagedfiles.moc"
