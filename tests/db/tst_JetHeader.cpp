// Files whose header says they are encrypted or protected by a password, in each Jet version:
// opening one fails with a message that says so, not that the file is damaged. The copies
// are made from Access-made files by changing one stored byte of the header.

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/Recordset.h"

using namespace kestrix;

namespace {

// Each data row copies a shared database into a temporary folder, opens the untouched copy to show
// that it can be read, changes one bit in its first page and opens it again. protectedFile_data()
// supplies the source file, a table in it, the offset of the byte and the words the error must
// hold; protectedFile() does the rest. As the first open works on the same path, the failure of
// the second comes from that bit.
constexpr int kEncodingKey = 0x3E;  // in the masked area of page 0
constexpr int kPassword = 0x42;

}  // namespace

class tst_JetHeader : public QObject {
    Q_OBJECT

private slots:
    void protectedFile_data();
    void protectedFile();
};

void tst_JetHeader::protectedFile_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("message");
    const QString encrypted = QStringLiteral("is encrypted, and Kestrix cannot read");
    const QString password = QStringLiteral("is protected by a password");
    const struct {
        const char* name;
        const char* source;
        const char* table;
        int passwordBytes;  // Jet 3: 20 single-byte characters; later: 20 UTF-16 units
    } files[] = {
        {"jet 3", "interop/testV1997.mdb", "Table1", 20},
        {"jet 4", "interop/testV2000.mdb", "Table1", 40},
        {"ace 12", "interop-ace/testV2007.accdb", "Table1", 40},
        {"ace 16", "fixtures/demo.accdb", "Kestrix Display", 40},
    };
    for (const auto& file : files) {
        QTest::addRow("%s encrypted", file.name)
            << file.source << file.table << kEncodingKey << encrypted;
        QTest::addRow("%s password", file.name)
            << file.source << file.table << kPassword << password;
        // This is 0x42 + 20 - 1 = 0x55 for Jet 3 and 0x42 + 40 - 1 = 0x69 for the others. A check
        // of the first character alone would miss it.
        QTest::addRow("%s password's last byte", file.name)
            << file.source << file.table << kPassword + file.passwordBytes - 1 << password;
    }
}

void tst_JetHeader::protectedFile() {
    QFETCH(QString, source);
    QFETCH(QString, table);
    QFETCH(int, offset);
    QFETCH(QString, message);
    KESTRIX_SHARED_FILE(original, source);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QFileInfo(original).fileName());
    QVERIFY(QFile::copy(original, path));
    // QFile::copy carries the source's permissions over, so a read-only fixture would give a copy
    // that cannot be opened for writing below.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QString statement = QStringLiteral("SELECT * FROM [%1]").arg(table);
    {
        Recordset rs;
        try {
            rs.Open(statement, connectionStringFor(path));
        } catch (const DbError& e) {
            QFAIL(qPrintable(QStringLiteral("the unchanged copy: ") + e.message()));
        }
        QVERIFY(rs.RecordCount() > 0);
    }
    {
        // The block closes the file, and so writes out the buffered byte, before the second open.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(offset));
        char byte = 0;
        QVERIFY(file.getChar(&byte));
        // getChar moved the position on by one; without this seek the changed value would land on
        // the next byte.
        QVERIFY(file.seek(offset));
        QVERIFY(file.putChar(char(byte ^ 0x01)));
    }
    Recordset rs;
    try {
        rs.Open(statement, connectionStringFor(path));
        QFAIL("a protected file was read");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY2(e.message().contains(u'"' + path + u'"'), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("damaged")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(tst_JetHeader)
#include "tst_JetHeader.moc"
