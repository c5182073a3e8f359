// Lists of identifiers as users paste them or keep them in text files, and how they match the
// values of an identifier column.

#include <QTemporaryDir>
#include <QTest>

#include "project/IdentifierList.h"

using namespace kestrix;

// Checks how pasted or stored text becomes lines of identifiers, how these match the values of a
// column, and how raw bytes become text. Three of the tests are table-driven: Qt Test runs the
// `_data` function first, then calls its partner for each row, which fetches the columns by name.
// Reading from disk is tested apart, with a real file in a temporary folder. The nested list type
// is declared here so that parsed lines can serve as a column of test data.
Q_DECLARE_METATYPE(QList<QStringList>)

class tst_IdentifierList : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void match_data();
    void match();
    void decode_data();
    void decode();
    void readFile();
};

void tst_IdentifierList::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::newRow("one a line, CRLF") << "TP53\r\nBRCA1\r\n"
                                      << QList<QStringList>{{"TP53"}, {"BRCA1"}};
    QTest::newRow("old Mac line ends") << "TP53\rBRCA1" << QList<QStringList>{{"TP53"}, {"BRCA1"}};
    QTest::newRow("byte-order mark") << "\uFEFFTP53\nMYC" << QList<QStringList>{{"TP53"}, {"MYC"}};
    // Tab, comma and semicolon separate alike and may be mixed in one line. The line structure is
    // kept as an outer list, which header detection in the match rows relies on.
    QTest::newRow("tabs, commas, semicolons")
        << "TP53\tBRCA1\nMYC, EGFR;VEGFA"
        << QList<QStringList>{{"TP53", "BRCA1"}, {"MYC", "EGFR", "VEGFA"}};
    // The third line holds nothing but blanks and separators, so it yields no entry at all rather
    // than an empty list. The no-break space counts as a blank here.
    QTest::newRow("blanks trimmed, empty fields and lines left out")
        << "  TP53 \n\n \t ,;\n\u00A0MYC\u00A0\n"
        << QList<QStringList>{{"TP53"}, {"MYC"}};
    // Quotes protect separators, line breaks and inner blanks, and a doubled quote stands for one.
    // Blanks outside the quotes are still dropped, as around the second line's value.
    QTest::newRow("quoted, with separators, quotes and a line break inside")
        << "\"A,B\";\"say \"\"hi\"\"\"\n \"two\r\nlines\" \n\"  padded  \""
        << QList<QStringList>{{"A,B", "say \"hi\""}, {"two\r\nlines"}, {"  padded  "}};
    QTest::newRow("quote inside an identifier is a character")
        << "5\"x\nO'Brien" << QList<QStringList>{{"5\"x"}, {"O'Brien"}};
    // Without this rule one stray quote would swallow every line after it; here the line break
    // still separates the two identifiers.
    QTest::newRow("unclosed quote is a character")
        << "\"TP53\nMYC" << QList<QStringList>{{"\"TP53"}, {"MYC"}};
    // Both spellings must survive parsing; folding them into one is the matcher's work.
    QTest::newRow("duplicates kept by the parser")
        << "TP53\ntp53" << QList<QStringList>{{"TP53"}, {"tp53"}};
    QTest::newRow("nothing") << " \r\n\t" << QList<QStringList>{};
}

void tst_IdentifierList::parse() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, lines);
    QCOMPARE(parseIdentifierLines(text), lines);
}

// `matched` holds ascending positions in the value list of match(), whatever the order of the
// text. `identifiers` counts distinct entries, found or not, without the header.
void tst_IdentifierList::match_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("matched");
    QTest::addColumn<QStringList>("unmatched");
    QTest::addColumn<int>("identifiers");
    QTest::addColumn<QStringList>("header");
    // Matched against: 0 TP53, 1 BRCA1, 2 O'Brien, 3 Müller, 4 A,B, 5 MYC
    QTest::newRow("case ignored, in any order")
        << "myc\r\ntp53\r\nmüller" << QList<qsizetype>{0, 3, 5} << QStringList{} << 3
        << QStringList{};
    // FOO1 and foo1 differ in case alone, so the first spelling is reported and the count is 3:
    // TP53, FOO1 and Bar2.
    QTest::newRow("unknown values reported as given, once")
        << "TP53\nFOO1\nfoo1\nBar2" << QList<qsizetype>{0} << QStringList{"FOO1", "Bar2"} << 3
        << QStringList{};
    QTest::newRow("duplicates counted once")
        << "TP53\ntp53\nTP53" << QList<qsizetype>{0} << QStringList{} << 1 << QStringList{};
    // A first line without a match is taken as a header when a later line does match. It then goes
    // into neither the count nor the unmatched values.
    QTest::newRow("header line") << "Gene Symbol\nBRCA1\nO'BRIEN" << QList<qsizetype>{1, 2}
                                 << QStringList{} << 2 << QStringList{"Gene Symbol"};
    // The header takes both fields of the first line, while 2.5 in the second is an ordinary
    // unmatched identifier, giving a count of 2.
    QTest::newRow("header of a table") << "Symbol\tFold\nMYC\t2.5" << QList<qsizetype>{5}
                                       << QStringList{"2.5"} << 2 << QStringList{"Symbol", "Fold"};
    QTest::newRow("first line matching is no header")
        << "TP53\tFold\nMYC" << QList<qsizetype>{0, 5} << QStringList{"Fold"} << 3 << QStringList{};
    QTest::newRow("one line unknown is no header")
        << "FOO1, BAR2" << QList<qsizetype>{} << QStringList{"FOO1", "BAR2"} << 2 << QStringList{};
    // With no match anywhere, nothing tells a header from a misspelt identifier, so the first line
    // stays among the unmatched.
    QTest::newRow("nothing matched: no header")
        << "FOO1\nFOO2" << QList<qsizetype>{} << QStringList{"FOO1", "FOO2"} << 2 << QStringList{};
    QTest::newRow("quoted value with a comma")
        << "\"a,b\"" << QList<qsizetype>{4} << QStringList{} << 1 << QStringList{};
    QTest::newRow("empty") << "" << QList<qsizetype>{} << QStringList{} << 0 << QStringList{};
}

void tst_IdentifierList::match() {
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, matched);
    QFETCH(QStringList, unmatched);
    QFETCH(int, identifiers);
    QFETCH(QStringList, header);
    // The order matters: the expected positions in match_data() index this list.
    const QStringList values{"TP53", "BRCA1", "O'Brien", "Müller", "A,B", "MYC"};
    const IdentifierMatch m = matchIdentifiers(text, values);
    QCOMPARE(QList<qsizetype>(m.matched.begin(), m.matched.end()), matched);
    QCOMPARE(m.unmatched, unmatched);
    QCOMPARE(m.identifiers, qsizetype(identifiers));
    QCOMPARE(m.header, header);
}

void tst_IdentifierList::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("M\xC3\xBCller\n") << QString::fromUtf8("Müller\n");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFMYC") << "MYC";
    // The explicit length is needed because a QByteArray made from a plain C string ends at the
    // first zero byte, here after the M. Two mark bytes and three two-byte characters make 8.
    QTest::newRow("UTF-16LE with mark") << QByteArray("\xFF\xFEM\0Y\0C\0", 8) << "MYC";
    QTest::newRow("UTF-16BE with mark") << QByteArray("\xFE\xFF\0M\0Y\0C", 8) << "MYC";
    // The byte FC never occurs in UTF-8, so these bytes must be read another way. 80 and 96 give
    // the euro sign and the en dash in Windows-1252, but control characters in Latin-1.
    QTest::newRow("Windows-1252") << QByteArray("M\xFCller \x80\x96")
                                  << QString::fromUtf8("Müller €–");
}

void tst_IdentifierList::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(identifierText(bytes), text);
}

void tst_IdentifierList::readFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("genes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFSymbol\r\nTP53\r\n");
    // Closing flushes the buffered bytes, so the read below sees the whole file.
    file.close();
    const IdentifierFile read = readIdentifierFile(path);
    QCOMPARE(read.error, QString());
    // The byte-order mark is gone but the CRLF line ends stay, as splitting lines is left to the
    // parser.
    QCOMPARE(read.text, QStringLiteral("Symbol\r\nTP53\r\n"));

    const IdentifierFile missing = readIdentifierFile(dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(missing.text.isEmpty());
    QVERIFY2(missing.error.contains(QStringLiteral("none.txt")), qPrintable(missing.error));
    // A folder exists but cannot be read as a list, so it needs a message of its own.
    const IdentifierFile folder = readIdentifierFile(dir.path());
    QVERIFY2(folder.error.contains(QStringLiteral("folder")), qPrintable(folder.error));
}

QTEST_APPLESS_MAIN(tst_IdentifierList)
#include "tst_IdentifierList.moc"
