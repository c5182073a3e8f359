// The check of table definitions: what Access never writes is refused, with the rule that
// refuses it, and every definition in the Access-made files is accepted.

#include <QDir>
#include <QFile>
#include <QTest>

#include "SharedFiles.h"
#include "db/DbError.h"
#include "db/DefinitionCheck.h"
#include "db/JetFile.h"

using namespace kestrix;

namespace {

// The definitions kestrix-pack writes, kept as fuzz seeds. Results of the small project:
// ID (Long), five Text columns, FoldChange and PValue (Double) at 4 and 12, Note (Text); its
// column entries start at 63, 25 bytes each, the names at 263. "every-type": ID, B (Byte),
// Y (Yes/No), I, C, D, S, X (fixed), T (Text), M (Memo).
QByteArray Seed(const QString& name) {
    // An unreadable file gives an empty array instead of an error here; the size check in
    // refused() then fails and names the seed.
    QFile f(QStringLiteral(KESTRIX_SOURCE_DIR "/fuzz/corpus/definition/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Eight entries of 25 bytes take Results from 63 to 63 + 8 * 25 = 263, where its names start, so
// Note is entry 7 and the two Doubles are entries 5 and 6.
constexpr int kEntries = 63;
constexpr int kEntry = 25;

}  // namespace

// QTest runs each test slot once for each row that the slot with the same name and _data adds. A
// helper must stay out of the private slots, or QTest would run it as a test.
class tst_DefinitionCheck : public QObject {
    Q_OBJECT

private slots:
    void refused_data();
    void refused();
    void madeByAccess_data();
    void madeByAccess();
};

// Each row patches a seed in one or two places and names the rule that must refuse the result. A
// patch has the length of what it overwrites, so the definition keeps its size and the rules on
// length and end are not tripped by accident.
void tst_DefinitionCheck::refused_data() {
    QTest::addColumn<QString>("seed");
    QTest::addColumn<int>("at");
    QTest::addColumn<QByteArray>("bytes");  // written at `at`
    QTest::addColumn<int>("at2");           // a second change, where at2 >= 0
    QTest::addColumn<QByteArray>("bytes2");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("problem");  // empty: accepted
    const QString results = QStringLiteral("packed-small-results");
    const QString every = QStringLiteral("packed-every-type");
    // QTest wants each streamed value to have exactly its column's type, so the versions go in as
    // plain int.
    const int v4 = DefinitionCheck::kJet4;
    // The byte at `offset` within a column's entry: entry(7, 5) is 63 + 175 + 5 = 243. The rows
    // below use offset 0 for the type, 5 for the column number, 7 for the place among the
    // variable-length columns, 15 and 16 for flags, 21 for the fixed offset and 23 for the length.
    const auto entry = [](int column, int offset) { return kEntries + kEntry * column + offset; };
    // The accepted rows are the baseline: if a seed were refused as packed, the refusals below
    // would prove nothing about their patches.
    QTest::newRow("as packed") << results << 0 << QByteArray("\x02", 1) << -1 << QByteArray() << v4
                               << QString();
    QTest::newRow("as packed, in an .accdb")
        << every << 0 << QByteArray("\x02", 1) << -1 << QByteArray()
        << int(DefinitionCheck::kFirstAce) << QString();
    QTest::newRow("length") << results << 8 << QByteArray("\x92", 1) << -1 << QByteArray() << v4
                            << "its length is not what it holds";
    // Note takes number 0, which another column already has. The next row gives it 8, one past the
    // end, as eight columns are numbered 0 to 7.
    QTest::newRow("a column number twice")
        << results << entry(7, 5) << QByteArray(1, '\0') << -1 << QByteArray() << v4
        << "two columns have the same number";
    QTest::newRow("a column number out of range")
        << results << entry(7, 5) << QByteArray("\x08", 1) << -1 << QByteArray() << v4
        << "a column number is out of range";
    QTest::newRow("no such type byte")
        << results << entry(0, 0) << QByteArray("\x0e", 1) << -1 << QByteArray() << v4
        << "a column has a type byte Jet does not have";
    QTest::newRow("a complex column in an .mdb")
        << results << entry(0, 0) << QByteArray("\x12", 1) << -1 << QByteArray() << v4
        << "a column has a type byte Jet does not have";
    // FoldChange fills bytes 4 to 11, so PValue moved from 12 to 11 shares one byte with it; in
    // the next row 13 leaves byte 12 to no column.
    QTest::newRow("fixed-length columns overlap")
        << results << entry(6, 21) << QByteArray("\x0b\x00", 2) << -1 << QByteArray() << v4
        << "two fixed-length columns overlap";
    QTest::newRow("a gap after them") << results << entry(6, 21) << QByteArray("\x0d\x00", 2) << -1
                                      << QByteArray() << v4 << "fixed-length columns leave a gap";
    // Note as a fixed Text column of 4090 bytes after PValue, four variable-length columns left.
    QTest::newRow("past a row") << results << entry(7, 15)
                                << QByteArray("\x03\x01\0\0\0\0\x14\0\xfa\x0f", 10) << 43
                                << QByteArray("\x04", 1) << v4
                                << "fixed-length columns run past the end of a row";
    QTest::newRow("a Double of 4 bytes")
        << results << entry(5, 23) << QByteArray("\x04\x00", 2) << -1 << QByteArray() << v4
        << "a column's length does not fit its type";
    // Note leaves the variable-length columns while the count at 43 stays at 5, so four columns
    // stand against five counted.
    QTest::newRow("a Text column made fixed")
        << results << entry(7, 15) << QByteArray("\x03", 1) << -1 << QByteArray() << v4
        << "its variable-length columns do not add up";
    QTest::newRow("a Double made variable")
        << results << entry(6, 15) << QByteArray("\x02", 1) << -1 << QByteArray() << v4
        << "two variable-length columns have the same place";
    QTest::newRow("variable-length places twice")
        << results << entry(2, 7) << QByteArray(1, '\0') << -1 << QByteArray() << v4
        << "two variable-length columns have the same place";
    QTest::newRow("more variable-length columns counted than there are")
        << results << 43 << QByteArray("\x06", 1) << -1 << QByteArray() << v4
        << "its variable-length columns do not add up";
    // With a count of 0 no place is valid, not even the first, so the range rule answers here and
    // not the sum rule of the row above.
    QTest::newRow("none counted") << results << 43 << QByteArray(1, '\0') << -1 << QByteArray()
                                  << v4 << "a variable-length column's place is out of range";
    // The name's length is in bytes of UTF-16: 4 instead of 8 keeps two characters, and the four
    // bytes of "te" are left over where the names should have ended.
    QTest::newRow("the last name cut short (Note as \"No\")")
        << results << 389 << QByteArray("\x04", 1) << -1 << QByteArray() << v4
        << "it does not end where it should";
    QTest::newRow("a name with a full stop")
        << results << 297 << QByteArray(".", 1) << -1 << QByteArray() << v4
        << "a column name is no name Jet allows";
    QTest::newRow("a name with a control character")
        << results << 297 << QByteArray("\x07", 1) << -1 << QByteArray() << v4
        << "a column name is no name Jet allows";
    QTest::newRow("a name starting with a space")
        << results << 271 << QByteArray(" ", 1) << -1 << QByteArray() << v4
        << "a column name is no name Jet allows";
    // Little-endian U+D800, the first half of a surrogate pair, with no second half after it.
    QTest::newRow("a lone surrogate")
        << results << 297 << QByteArray("\x00\xd8", 2) << -1 << QByteArray() << v4
        << "a column name is no name Jet allows";
    // Overwrites the four characters of Note and leaves its length of 8 bytes alone, so the clash
    // of names is the one thing wrong.
    QTest::newRow("two names alike but for case")
        << results << 391 << QByteArray("n\0a\0m\0e\0", 8) << -1 << QByteArray() << v4
        << "two columns have the same name";
    QTest::newRow("a Double compressed as text")
        << results << entry(5, 16) << QByteArray("\x01", 1) << -1 << QByteArray() << v4
        << "a column that holds no text is compressed as text";
    // The same flag byte as in the row above: 0xc0 marks the column as calculated, and the low bit
    // keeps the text compression that a Text column may have.
    QTest::newRow("a calculated column in an .mdb")
        << results << entry(1, 16) << QByteArray("\xc1", 1) << -1 << QByteArray() << v4
        << "a column is calculated in a file before calculated columns";
    QTest::newRow("a Yes/No column at an offset")
        << every << entry(2, 21) << QByteArray("\x05", 1) << -1 << QByteArray() << v4
        << "a Yes/No column is kept as a field of its own";
    // Y made a variable-length field of 39 bytes, the third counted, as a calculated column's
    // stored result is kept.
    const auto yesNoField = [](char extraFlags) {
        QByteArray bytes("\x02\x00\x03\x00\x09\x04\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x27\x00",
                         18);
        // Index 9 of the patch is offset 7 + 9 = 16 of the entry, the byte that tells a calculated
        // column from a plain one.
        bytes[9] = extraFlags;
        return bytes;
    };
    const int ace = DefinitionCheck::kFirstAce;
    // The same layout three times: it is accepted only when the column is calculated and the file
    // version allows that, and each of the next two rows takes away one of the two conditions.
    QTest::newRow("a calculated Yes/No as a field of its own")
        << every << entry(2, 7) << yesNoField('\xc0') << 43 << QByteArray("\x03", 1) << ace
        << QString();
    QTest::newRow("a calculated Yes/No as a field of its own, in an .mdb")
        << every << entry(2, 7) << yesNoField('\xc0') << 43 << QByteArray("\x03", 1) << v4
        << "a column is calculated in a file before calculated columns";
    QTest::newRow("a plain Yes/No as a field of its own, in an .accdb")
        << every << entry(2, 7) << yesNoField('\0') << 43 << QByteArray("\x03", 1) << ace
        << "a Yes/No column is kept as a field of its own";
    // The reverse case: Y stays in its ordinary place and just gains the calculated flag, which is
    // refused even in a version that has calculated columns.
    QTest::newRow("a calculated Yes/No in the null mask")
        << every << entry(2, 16) << QByteArray("\xc0", 1) << -1 << QByteArray() << ace
        << "a calculated Yes/No column is kept in the null mask";
    QTest::newRow("a Memo column with a length")
        << every << entry(9, 23) << QByteArray("\x0a", 1) << -1 << QByteArray() << v4
        << "a Memo or OLE column has a length";
    // M's type byte changes but the list of long-value columns does not, so the two no longer
    // agree.
    QTest::newRow("a Memo column left out of the long-value list")
        << every << entry(9, 0) << QByteArray("\x0a", 1) << -1 << QByteArray() << v4
        << "its list of long-value columns does not fit its columns";
}

void tst_DefinitionCheck::refused() {
    QFETCH(QString, seed);
    QFETCH(int, at);
    QFETCH(QByteArray, bytes);
    QFETCH(int, at2);
    QFETCH(QByteArray, bytes2);
    QFETCH(int, version);
    QFETCH(QString, problem);
    QByteArray definition = Seed(seed);
    // Keeps the first patch inside the seed, with at least one byte after it. The second patch is
    // not checked: where there is one it is at 43, below `at` in those rows.
    QVERIFY2(definition.size() > at + bytes.size(), qPrintable(seed));
    definition.replace(at, bytes.size(), bytes);
    if (at2 >= 0) {
        definition.replace(at2, bytes2.size(), bytes2);
    }
    const char* found =
        DefinitionCheck::problem(reinterpret_cast<const unsigned char*>(definition.constData()),
                                 std::size_t(definition.size()), version);
    // fromLatin1 turns a null pointer into a null QString, which compares equal to an empty one,
    // so a row with an empty problem passes on either.
    QCOMPARE(QString::fromLatin1(found), problem);
}

void tst_DefinitionCheck::madeByAccess_data() {
    QTest::addColumn<QString>("path");
    int files = 0;
    // Either folder may be missing and the other still gives its rows. The folder is part of the
    // row name, which keeps files of the same name apart.
    for (const QString folder : {"interop", "interop-ace"}) {
        const QString dir = SharedFiles::existing(folder);
        if (dir.isEmpty()) {
            continue;
        }
        for (const QString& name : QDir(dir).entryList(
                 {QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files)) {
            QTest::newRow(qPrintable(folder + u'/' + name)) << QDir(dir).filePath(name);
            ++files;
        }
    }
    // A table without rows would leave the test without data.
    if (files == 0) {
        // QSKIP in a data function skips the whole test, so a checkout without these files reports
        // a skip and not a pass.
        QSKIP("no Access-made file under " KESTRIX_SHARED_DIR
              "/interop or interop-ace; "
              "this test needs them");
    }
}

// Every table definition Access wrote passes: the files open.
void tst_DefinitionCheck::madeByAccess() {
    QFETCH(QString, path);
    try {
        // A refused definition arrives as a DbError, and the catch below makes its message the
        // failure text. The loop adds that no table came out without columns; a file that lists no
        // tables passes.
        const JetFile file(path.toStdString());
        for (const JetTableInfo& table : file.tables()) {
            QVERIFY(!table.columns.empty());
        }
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DefinitionCheck)
#include "tst_DefinitionCheck.moc"
