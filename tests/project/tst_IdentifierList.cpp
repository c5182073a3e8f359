// Lists of identifiers as users paste them or keep them in text files, and how they match the
// values of an identifier column.

#include <QTemporaryDir>
#include <QTest>

#include "project/IdentifierList.h"

using namespace kestrix;

// Lets the nested list pass through QVariant, which is how a data table hands its cells to QFETCH.
Q_DECLARE_METATYPE(QList<QStringList>)

class tst_IdentifierList : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void match_data();
    void match();
    void firstLine_data();
    void firstLine();
    void read_data();
    void read();
    void spreadsheetGuesses_data();
    void spreadsheetGuesses();
    void summary_data();
    void summary();
    void decode_data();
    void decode();
    void readFile();
};

// Each row pairs raw text with the fields expected from each line; a line that yields no field has
// no entry in the outer list.
void tst_IdentifierList::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QStringList>>("lines");
    QTest::newRow("one a line, CRLF") << "TP53\r\nBRCA1\r\n"
                                      << QList<QStringList>{{"TP53"}, {"BRCA1"}};
    // A lone \r ends a line just as \n and \r\n do.
    QTest::newRow("old Mac line ends") << "TP53\rBRCA1" << QList<QStringList>{{"TP53"}, {"BRCA1"}};
    // The mark is a character of the text here, not bytes. Left in place, it would become part of
    // the first identifier, which would then equal no value.
    QTest::newRow("byte-order mark") << "\uFEFFTP53\nMYC" << QList<QStringList>{{"TP53"}, {"MYC"}};
    // All three separators split, and they may be mixed in one line: "MYC, EGFR;VEGFA" gives three
    // fields, the blank after the comma dropped.
    QTest::newRow("tabs, commas, semicolons")
        << "TP53\tBRCA1\nMYC, EGFR;VEGFA"
        << QList<QStringList>{{"TP53", "BRCA1"}, {"MYC", "EGFR", "VEGFA"}};
    // Trimming covers the no-break space U+00A0 as well. The line " \t ,;" holds nothing but empty
    // fields, so it disappears altogether instead of leaving an empty entry.
    QTest::newRow("blanks trimmed, empty fields and lines left out")
        << "  TP53 \n\n \t ,;\n\u00A0MYC\u00A0\n"
        << QList<QStringList>{{"TP53"}, {"MYC"}};
    // Quotes protect what they enclose: a separator, a line break or padding inside them stays,
    // and a doubled quote stands for one. Blanks outside the quotes still go, as around
    // "two\r\nlines", which remains one field although it spans two lines of text.
    QTest::newRow("quoted, with separators, quotes and a line break inside")
        << "\"A,B\";\"say \"\"hi\"\"\"\n \"two\r\nlines\" \n\"  padded  \""
        << QList<QStringList>{{"A,B", "say \"hi\""}, {"two\r\nlines"}, {"  padded  "}};
    // A quote opens a quoted field only at the field's start; further in, it is plain text.
    QTest::newRow("quote inside an identifier is a character")
        << "5\"x\nO'Brien" << QList<QStringList>{{"5\"x"}, {"O'Brien"}};
    // With no closing quote the opening one falls back to plain text. Otherwise it would swallow
    // the line break and MYC would be lost as a line of its own.
    QTest::newRow("unclosed quote is a character")
        << "\"TP53\nMYC" << QList<QStringList>{{"\"TP53"}, {"MYC"}};
    // The parser reports what was written; folding spellings together is left to matchIdentifiers,
    // whose rows below count such repeats once.
    QTest::newRow("duplicates kept by the parser")
        << "TP53\ntp53" << QList<QStringList>{{"TP53"}, {"tp53"}};
    QTest::newRow("nothing") << " \r\n\t" << QList<QStringList>{};
}

void tst_IdentifierList::parse() {
    QFETCH(QString, text);
    QFETCH(QList<QStringList>, lines);
    QCOMPARE(parseIdentifierLines(text), lines);
}

// Matched positions are expected in ascending order whatever the order of the text, unmatched
// values in the order given. The identifier count takes each one once, ignoring case, and leaves
// out a header line.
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
    // FOO1 and foo1 are one identifier, reported in its first spelling, so TP53, FOO1 and Bar2
    // make three.
    QTest::newRow("unknown values reported as given, once")
        << "TP53\nFOO1\nfoo1\nBar2" << QList<qsizetype>{0} << QStringList{"FOO1", "Bar2"} << 3
        << QStringList{};
    QTest::newRow("duplicates counted once")
        << "TP53\ntp53\nTP53" << QList<qsizetype>{0} << QStringList{} << 1 << QStringList{};
    // The first line matches nothing while a later one does, so it is taken as a header and is
    // neither counted nor reported as unmatched.
    QTest::newRow("header line") << "Gene Symbol\nBRCA1\nO'BRIEN" << QList<qsizetype>{1, 2}
                                 << QStringList{} << 2 << QStringList{"Gene Symbol"};
    QTest::newRow("header of a table") << "Symbol\tFold\nMYC\t2.5" << QList<qsizetype>{5}
                                       << QStringList{"2.5"} << 2 << QStringList{"Symbol", "Fold"};
    // One matching field makes the whole first line data, so Fold beside it is reported as not
    // found and the count is three.
    QTest::newRow("first line matching is no header")
        << "TP53\tFold\nMYC" << QList<qsizetype>{0, 5} << QStringList{"Fold"} << 3 << QStringList{};
    QTest::newRow("one line unknown is no header")
        << "FOO1, BAR2" << QList<qsizetype>{} << QStringList{"FOO1", "BAR2"} << 2 << QStringList{};
    // A header is assumed only when a later line matches. Here none does, so dropping the first
    // line would hide a value the user gave.
    QTest::newRow("nothing matched: no header")
        << "FOO1\nFOO2" << QList<qsizetype>{} << QStringList{"FOO1", "FOO2"} << 2 << QStringList{};
    QTest::newRow("quoted value with a comma")
        << "\"a,b\"" << QList<qsizetype>{4} << QStringList{} << 1 << QStringList{};
    QTest::newRow("empty") << "" << QList<qsizetype>{} << QStringList{} << 0 << QStringList{};
}

// Calls matchIdentifiers without a reading, so it decides by itself whether the first line is a
// header.
void tst_IdentifierList::match() {
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, matched);
    QFETCH(QStringList, unmatched);
    QFETCH(int, identifiers);
    QFETCH(QStringList, header);
    const QStringList values{"TP53", "BRCA1", "O'Brien", "Müller", "A,B", "MYC"};
    const IdentifierMatch m = matchIdentifiers(text, values);
    // The result holds a std::vector; it is copied to a QList so that both sides of the comparison
    // have the type of the data column.
    QCOMPARE(QList<qsizetype>(m.matched.begin(), m.matched.end()), matched);
    QCOMPARE(m.unmatched, unmatched);
    QCOMPARE(m.identifiers, qsizetype(identifiers));
    QCOMPARE(m.header, header);
}

// The last column is the zero-based place of the field that names the wanted column, or -1 when
// none does.
void tst_IdentifierList::firstLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("named");
    QTest::newRow("csv header, blanks and case ignored")
        << "\uFEFFProbe,Gene Symbol,\"Name, long\"\r\n1,KRT5,x\r\n"
        << "GeneSymbol" << QStringList{"Probe", "Gene Symbol", "Name, long"} << 1;
    // A tab in the line makes tabs the only separator. The second field keeps its comma and so is
    // not equal to "Gene Symbol", which gives -1.
    QTest::newRow("tab table: commas stay in a field")
        << "ID\tgene symbol, HGNC\nx"
        << "Gene Symbol" << QStringList{"ID", "gene symbol, HGNC"} << -1;
    // Empty fields are kept here, unlike in parseIdentifierLines: dropping them would move Symbol
    // from place 2 to place 0, and the wrong column would be read.
    QTest::newRow("empty fields keep their places")
        << ";;Symbol\n"
        << "symbol" << QStringList{"", "", "Symbol"} << 2;
    QTest::newRow("one identifier") << "2-Sep\nTP53"
                                    << "Symbol" << QStringList{"2-Sep"} << -1;
    QTest::newRow("nothing") << "\r\n"
                             << "Symbol" << QStringList{} << -1;
}

void tst_IdentifierList::firstLine() {
    QFETCH(QString, text);
    QFETCH(QString, column);
    QFETCH(QStringList, fields);
    QFETCH(int, named);
    QCOMPARE(firstIdentifierLine(text), fields);
    // The expected fields can stand in for the parsed ones, since the comparison above has already
    // ended the test if they differ.
    QCOMPARE(namedField(fields, column), named);
    const IdentifierReading reading = readingFor(text, column);
    // readingFor must agree with namedField: the first line counts as a header exactly when one of
    // its fields names the column, and that field is then the one to read.
    QCOMPARE(reading.header, named >= 0);
    QCOMPARE(reading.field, named);
}

// The header flag and field number are given outright, so nothing is guessed from the text. Field
// -1 reads every field; other numbers are zero-based places in a line.
void tst_IdentifierList::read_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("header");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<qsizetype>>("matched");
    QTest::addColumn<QStringList>("unmatched");
    QTest::addColumn<QStringList>("shownHeader");
    // Matched against: 0 TP53, 1 " BRCA1 ", 2 KRT5, 3 "A,B", 4 MYC
    QTest::newRow("a first line that matches nothing is an identifier")
        << "2-Sep\nTP53\nMYC" << false << -1 << QList<qsizetype>{0, 4} << QStringList{"2-Sep"}
        << QStringList{};
    QTest::newRow("header ticked") << "Symbol\nTP53" << true << -1 << QList<qsizetype>{0}
                                   << QStringList{} << QStringList{"Symbol"};
    // Blanks are ignored on both sides when matching: brca1 finds the stored " BRCA1 ", and the
    // quoted "  TP53  " finds TP53 although the parser keeps its padding.
    QTest::newRow("blanks around stored and given values")
        << "brca1\n\"  TP53  \"" << false << -1 << QList<qsizetype>{0, 1} << QStringList{}
        << QStringList{};
    // Only field 1 of each line is looked at, so the TP53 in the name field of the last line is
    // not matched. The quoted commas must not shift the places.
    QTest::newRow("one field of a csv table, quoted commas kept")
        << "ID,Gene Symbol,Name\r\n7,KRT5,\"keratin 5, type II\"\r\n8,\"A,B\",x\r\n9,NOPE,"
           "TP53\r\n"
        << true << 1 << QList<qsizetype>{2, 3} << QStringList{"NOPE"}
        << QStringList{"ID", "Gene Symbol", "Name"};
    // Place 2 holds MYC in the first line and KRT5 in the second. The line "short" has no such
    // place and adds nothing, not even an unmatched value.
    QTest::newRow("one field: an empty field keeps the column")
        << "a;;MYC\nTP53;x;KRT5\nshort" << false << 2 << QList<qsizetype>{2, 4} << QStringList{}
        << QStringList{};
    // TP53 and KRT5 are both values, but the field is compared whole, so it matches neither.
    QTest::newRow("one field of a tab table: commas are text")
        << "MYC\tTP53, KRT5\n"
        << false << 1 << QList<qsizetype>{} << QStringList{"TP53, KRT5"} << QStringList{};
    QTest::newRow("every field") << "ID,Gene Symbol\n7,KRT5" << false << -1 << QList<qsizetype>{2}
                                 << QStringList{"ID", "Gene Symbol", "7"} << QStringList{};
}

// A list read as the user says: a header or not, every field or one.
void tst_IdentifierList::read() {
    QFETCH(QString, text);
    QFETCH(bool, header);
    QFETCH(int, field);
    QFETCH(QList<qsizetype>, matched);
    QFETCH(QStringList, unmatched);
    QFETCH(QStringList, shownHeader);
    const QStringList values{"TP53", " BRCA1 ", "KRT5", "A,B", "MYC"};
    const IdentifierMatch m = matchIdentifiers(text, values, IdentifierReading{header, field});
    QCOMPARE(QList<qsizetype>(m.matched.begin(), m.matched.end()), matched);
    QCOMPARE(m.unmatched, unmatched);
    // The sum holds because no row repeats an identifier and no two values differ merely in case
    // or blanks. New rows must keep to that.
    QCOMPARE(m.identifiers, qsizetype(matched.size() + unmatched.size()));
    QCOMPARE(m.header, shownHeader);
}

// Here guessed says whether the identifier is recognised at all, date tells a date from a number,
// and symbols lists the values that may have been meant, in the order of the value list.
void tst_IdentifierList::spreadsheetGuesses_data() {
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("guessed");
    QTest::addColumn<bool>("date");
    QTest::addColumn<QStringList>("symbols");
    QTest::newRow("2-Sep") << "2-Sep" << true << true << QStringList{"SEPT2", "Septin2"};
    QTest::newRow("Sep-02") << "Sep-02" << true << true << QStringList{"SEPT2", "Septin2"};
    // The year plays no part: day 2 and month September lead to the same symbols as in the two
    // rows above.
    QTest::newRow("02-Sep-2021") << "02-Sep-2021" << true << true
                                 << QStringList{"SEPT2", "Septin2"};
    // The number must fit exactly and the name must be one the month stands for, so neither MAR11
    // nor MARK2 is offered.
    QTest::newRow("1-Mar") << "1-Mar" << true << true << QStringList{"MARCH1", "MARC1"};
    QTest::newRow("Mar-01") << "Mar-01" << true << true << QStringList{"MARCH1", "MARC1"};
    QTest::newRow("1-Dec") << "1-Dec" << true << true << QStringList{"DEC1"};
    // Recognising a date does not depend on finding a symbol for it: guessed stays true with an
    // empty list.
    QTest::newRow("a date with no symbol") << "7-Oct" << true << true << QStringList{};
    // 2310009E13 is 2.310009E+19 and 2310010E13 is 2.310010E+19; both shorten to 2.31E+19.
    // 2310009E07 is 2.310009E+13, another power of ten, and is left out.
    QTest::newRow("2.31E+19: both fit")
        << "2.31E+19" << true << false << QStringList{"2310009E13", "2310010E13"};
    QTest::newRow("2.31E+13") << "2.31E+13" << true << false << QStringList{"2310009E07"};
    // With all seven digits present, 2310010E13 no longer fits.
    QTest::newRow("more digits") << "2.310009E+19" << true << false << QStringList{"2310009E13"};
    QTest::newRow("a number with no symbol") << "5.1E+10" << true << false << QStringList{};
    QTest::newRow("not a date: 32-Sep") << "32-Sep" << false << false << QStringList{};
    QTest::newRow("not a month") << "2-Sap" << false << false << QStringList{};
    QTest::newRow("a plain symbol") << "NOPE1" << false << false << QStringList{};
}

// What a spreadsheet makes of symbols is recognised and offered back, never matched.
void tst_IdentifierList::spreadsheetGuesses() {
    QFETCH(QString, identifier);
    QFETCH(bool, guessed);
    QFETCH(bool, date);
    QFETCH(QStringList, symbols);
    // Holds near misses beside the right answers: SEPT12 and DEC10 share a beginning with wanted
    // symbols, and sept2 repeats SEPT2 in another case and must not be offered twice.
    const QStringList values{"SEPT2", "TP53",       "MARCH1",     "Septin2",   "MARC1",
                             "DEC1",  "MARK2",      "sept2",      "SEPT12",    "MAR11",
                             "DEC10", "2310009E13", "2310009E07", "2310010E13"};
    // The reading must be passed. The tested identifier stands in the first line and matches
    // nothing while TP53 below it does, so the call without a reading would take it for a header.
    const IdentifierMatch m =
        matchIdentifiers(identifier + QStringLiteral("\nTP53"), values, IdentifierReading{});
    QCOMPARE(m.matched, std::vector<qsizetype>{1});
    QCOMPARE(m.unmatched, QStringList{identifier});
    QCOMPARE(m.mangled.size(), size_t(guessed ? 1 : 0));
    // There is no guess to look at, and front() on an empty list is undefined.
    if (!guessed)
        return;
    QCOMPARE(m.mangled.front().identifier, identifier);
    QCOMPARE(m.mangled.front().date, date);
    QCOMPARE(m.mangled.front().symbols, symbols);
}

// Covers the singular and plural wording and the part in brackets, which appears only when
// something was recognised. FOO counts as not found but gets no note.
void tst_IdentifierList::summary_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("one")
        << "2-Sep\nTP53\nFOO"
        << "1 of 3 identifiers matched, 2 not found (1 looks like a symbol a spreadsheet turned "
           "into a date or number):"
        << QStringList{
               "2-Sep looks like a symbol a spreadsheet turned into a date; it may have "
               "been SEPT2 or SEPTIN2."};
    // The value list has no DEC symbol, so the first note says that nothing fits; the date still
    // counts among the two recognised.
    QTest::newRow("two")
        << "1-Dec\n2.31E+19"
        << "0 of 2 identifiers matched, 2 not found (2 look like symbols a spreadsheet turned "
           "into dates or numbers):"
        << QStringList{
               "1-Dec looks like a symbol a spreadsheet turned into a date; no value of "
               "the column fits it.",
               "2.31E+19 looks like a symbol a spreadsheet turned into a number; it may "
               "have been 2310009E13."};
    QTest::newRow("none") << "TP53\nFOO"
                          << "1 of 2 identifiers matched, 1 not found:" << QStringList{};
}

void tst_IdentifierList::summary() {
    QFETCH(QString, text);
    QFETCH(QString, summary);
    QFETCH(QStringList, notes);
    const QStringList values{"TP53", "SEPT2", "SEPTIN2", "2310009E13"};
    const IdentifierMatch m = matchIdentifiers(text, values, IdentifierReading{});
    QCOMPARE(matchSummary(m), summary);
    QStringList shown;
    for (const SpreadsheetGuess& guess : m.mangled)
        shown << spreadsheetNote(guess);
    // Comparing the whole list also fixes the number and order of the notes.
    QCOMPARE(shown, notes);
}

void tst_IdentifierList::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("M\xC3\xBCller\n") << QString::fromUtf8("Müller\n");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBFMYC") << "MYC";
    // The length is given because the text contains zero bytes, at which the constructor would
    // otherwise stop: two bytes of mark and three characters of two bytes make 8.
    QTest::newRow("UTF-16LE with mark") << QByteArray("\xFF\xFEM\0Y\0C\0", 8) << "MYC";
    QTest::newRow("UTF-16BE with mark") << QByteArray("\xFE\xFF\0M\0Y\0C", 8) << "MYC";
    // The byte FC cannot occur in UTF-8, so the text is read as Windows-1252. There 80 is the euro
    // sign and 96 the en dash; Latin-1 would give control characters.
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
    // Closing flushes the buffered bytes, so that the read below finds them on disk.
    file.close();
    const IdentifierFile read = readIdentifierFile(path);
    QCOMPARE(read.error, QString());
    // The mark is gone but the CRLF line ends are intact, since splitting lines is the parser's
    // work.
    QCOMPARE(read.text, QStringLiteral("Symbol\r\nTP53\r\n"));

    // Failure comes back in the error field, with the text empty and the file's name in the
    // message.
    const IdentifierFile missing = readIdentifierFile(dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(missing.text.isEmpty());
    QVERIFY2(missing.error.contains(QStringLiteral("none.txt")), qPrintable(missing.error));
    // A folder gets a message of its own kind, so that the user learns the path is not a file.
    const IdentifierFile folder = readIdentifierFile(dir.path());
    QVERIFY2(folder.error.contains(QStringLiteral("folder")), qPrintable(folder.error));
}

QTEST_APPLESS_MAIN(tst_IdentifierList)
#include "tst_IdentifierList.moc"
