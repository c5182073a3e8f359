/*
 * Checks how CSV bytes become records of fields and how unreadable input is refused. A table row
 * gives the raw bytes and the expected records as text, so a wrong field count, a lost Null or a
 * wrong starting line shows up as a difference between strings. The record and error tables are
 * read twice, from a file in the temporary directory and from memory, and both ways must agree.
 * Refusals arrive as PackError, whose kind and message are checked.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "pack/CsvReader.h"
#include "pack/PackError.h"

using kestrix::pack::CsvReader;
using kestrix::pack::CsvRecord;
using kestrix::pack::PackError;

// Records as text: fields joined by '|', a Null field shown as <null>, each record prefixed with
// the line it starts on.
static QStringList readAll(CsvReader& reader) {
    CsvRecord r;
    QStringList out;
    // The same record is filled again by each call, so its fields are copied into strings before
    // the next one.
    while (reader.next(r)) {
        QStringList fields;
        for (size_t i = 0; i < r.size(); ++i) {
            // Empty text alone does not make a Null: the quoted flag decides. The line ,"",x comes
            // out as <null>||x.
            fields << ((r.fields[i].empty() && !r.quoted[i]) ? QStringLiteral("<null>")
                                                             : QString::fromStdString(r.fields[i]));
        }
        out << QString::number(r.line) + ":" + fields.join('|');
    }
    return out;
}

static QStringList readAll(const QString& path) {
    CsvReader reader(path.toStdString());
    return readAll(reader);
}

static QStringList readAllFromMemory(const QByteArray& bytes) {
    // The caller's array stays alive until the last record is read, so the reader may work
    // straight from its memory. The name given here stands where a path would at the start of an
    // error message.
    const auto reader = CsvReader::fromMemory(bytes.constData(), size_t(bytes.size()), "memory");
    return readAll(*reader);
}

class TestCsvReader : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Each call overwrites the same in.csv, so a path returned earlier then leads to the newest
    // bytes. A reader must be done with the file before the next call.
    QString write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

private slots:
    void records_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("lf") << QByteArray("a,b\n1,2\n") << QStringList{"1:a|b", "2:1|2"};
        QTest::newRow("crlf, no final line end")
            << QByteArray("a,b\r\n1,2") << QStringList{"1:a|b", "2:1|2"};
        QTest::newRow("byte-order mark skipped")
            << QByteArray("\xEF\xBB\xBFid\n7\n") << QStringList{"1:id", "2:7"};
        QTest::newRow("empty unquoted is null, quoted empty is text")
            << QByteArray("a,b,c\n,\"\",x\n") << QStringList{"1:a|b|c", "2:<null>||x"};
        QTest::newRow("trailing comma adds a null field")
            << QByteArray("a,b\n1,\n") << QStringList{"1:a|b", "2:1|<null>"};
        QTest::newRow("quoted comma and doubled quotes")
            << QByteArray("t\n\"x, \"\"y\"\"\"\n") << QStringList{"1:t", "2:x, \"y\""};
        QTest::newRow("quoted line breaks keep their bytes and count lines")
            << QByteArray("t,u\n\"one\r\ntwo\nthree\",z\nlast,1\n")
            << QStringList{"1:t|u", "2:one\r\ntwo\nthree|z", "5:last|1"};
        QTest::newRow("quote inside an unquoted field is kept")
            << QByteArray("t\n5\"\n") << QStringList{"1:t", "2:5\""};
        QTest::newRow("utf-8 text") << QByteArray("t\n\xCE\xB1\xE6\xBC\xA2\xF0\x9F\x98\x80\n")
                                    << QStringList{"1:t", QString::fromUtf8("2:α漢😀")};
        QTest::newRow("blank line is one null field")
            << QByteArray("t\n\nx\n") << QStringList{"1:t", "2:<null>", "3:x"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // 254 commas bound 255 empty fields, the most a record may have; the errors table has the
        // case one past it.
        QTest::newRow("255 fields, as many as a table has columns")
            << QByteArray(254, ',') + "\n"
            << QStringList{"1:" + QStringList(255, "<null>").join('|')};
    }
    void records() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);
        QCOMPARE(readAll(write(input)), expected);
        QCOMPARE(readAllFromMemory(input), expected);
    }

    // Another separator: it alone ends an unquoted field, and a comma is text.
    void separators_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("looksTabSeparated");  // by its first line
        QTest::newRow("tab") << QByteArray("a\tb\n1,5\t\"x\ty\"\n") << '\t'
                             << QStringList{"1:a|b", "2:1,5|x\ty"} << true;
        QTest::newRow("tab, empty fields are null")
            << QByteArray("a\tb\tc\n\t\"\"\t\r\n") << '\t'
            << QStringList{"1:a|b|c", "2:<null>||<null>"} << true;
        QTest::newRow("semicolon")
            << QByteArray("a;b\n1,5;2\n") << ';' << QStringList{"1:a|b", "2:1,5|2"} << false;
        // With tabs as separators the comma after the closing quote is ordinary text, and text may
        // not follow a closing quote. The empty list stands for a refusal.
        QTest::newRow("text after a closing quote is still refused at the separator")
            << QByteArray("a\tb\n\"x\",\ty\n") << '\t' << QStringList{} << true;
        QTest::newRow("a first line with tabs and a comma is not taken for tabs")
            << QByteArray("a\tb,c\n") << '\t' << QStringList{"1:a|b,c"} << false;
        QTest::newRow("only the first line counts")
            << QByteArray("a\n\tb\n") << ',' << QStringList{"1:a", "2:\tb"} << false;
    }
    void separators() {
        QFETCH(QByteArray, input);
        QFETCH(char, separator);
        QFETCH(QStringList, expected);
        QFETCH(bool, looksTabSeparated);
        const auto reader =
            CsvReader::fromMemory(input.constData(), size_t(input.size()), "memory");
        QCOMPARE(reader->firstLineLooksTabSeparated(), looksTabSeparated);
        reader->setSeparator(separator);
        if (expected.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(PackError, readAll(*reader));
        } else {
            QCOMPARE(readAll(*reader), expected);
        }
    }

    void longFieldsAcrossBufferRefills() {
        // Fields larger than the reader's buffer, quoted and not, must come back whole.
        const QByteArray big(3 * 1024 * 1024 + 17, 'q');
        // The same 3145745 bytes stand in one record unquoted and then quoted, so both ways of
        // collecting a field have to carry it over several refills.
        const QByteArray input = "a,b\n" + big + ",\"" + big + "\"\n";
        const QStringList records = readAll(write(input));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[1], QStringLiteral("2:") + big + "|" + big);
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("unterminated quote names its first line")
            << QByteArray("a\nok\n\"open\nstill\n") << "line 3: unterminated quoted field";
        QTest::newRow("text after closing quote")
            << QByteArray("a\n\"x\"y\n") << "line 2: unexpected text after a closing quote";
        QTest::newRow("invalid byte")
            << QByteArray("a\n\xFF\n") << "line 2: invalid UTF-8 byte 0xFF";
        // E6 opens a sequence of three bytes and the line ends after two. C3 followed by a
        // parenthesis, further down, is a bad continuation byte instead.
        QTest::newRow("truncated sequence")
            << QByteArray("a\nok\n\xE6\xBC\n") << "line 3: invalid UTF-8: truncated";
        // These three bytes would spell U+002F, the slash, which takes a single byte in UTF-8.
        QTest::newRow("overlong form")
            << QByteArray("a\n\xE0\x80\xAF\n") << "line 2: invalid UTF-8: overlong";
        // ED A0 80 would spell U+D800, the first surrogate, which UTF-8 does not allow.
        QTest::newRow("surrogate") << QByteArray("a\n\xED\xA0\x80\n")
                                   << "line 2: invalid UTF-8: overlong form or surrogate";
        QTest::newRow("bad continuation")
            << QByteArray("a\n\xC3(\n") << "line 2: invalid UTF-8: bad continuation byte";
        QTest::newRow("256 fields") << "a\n" + QByteArray(255, ',') + "\n"
                                    << "line 2: more than 255 fields";
    }
    void errors() {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const QString path = write(input);
        try {
            // The faults sit in the second or third record, so the reading has to go through the
            // good records before it throws.
            readAll(path);
            QFAIL("no error raised");
        } catch (const PackError& e) {
            QCOMPARE(e.kind(), PackError::Kind::Input);
            const QString text = QString::fromStdString(e.what());
            QVERIFY2(text.startsWith(path + ": "), qPrintable(text));
            QVERIFY2(text.contains(message), qPrintable(text));
        }
        try {
            readAllFromMemory(input);
            QFAIL("no error raised from memory");
        } catch (const PackError& e) {
            QVERIFY(QString::fromStdString(e.what()).startsWith("memory: " + message.left(6)));
        }
    }

    void missingFileIsAnIoError() {
        try {
            // The constructor itself must throw: no record is asked for here.
            CsvReader reader(dir_.filePath(QStringLiteral("absent.csv")).toStdString());
            QFAIL("no error raised");
        } catch (const PackError& e) {
            // A file that cannot be opened is of kind Io, while bad content is of kind Input, so
            // callers can tell the two apart.
            QCOMPARE(e.kind(), PackError::Kind::Io);
            QVERIFY(QString::fromStdString(e.what()).contains(
                QStringLiteral("absent.csv: cannot open")));
        }
    }
};

QTEST_APPLESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
