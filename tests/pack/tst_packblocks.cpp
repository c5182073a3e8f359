/*
 * Holds the reading of CSV in blocks to the result of reading one record at a time. Each
 * comparison takes the plain reading as its reference and then sends the same input through
 * blocks: first the reader and the block parser, with their records as text, and at the end the
 * whole pack command, with its status, messages and file bytes. Between them the scan that finds
 * where a block may end and the merging of partly inferred types are checked apart. Random inputs
 * come from fixed seeds, so a failing round comes back when the same build runs again.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pack/CsvBlock.h"
#include "pack/CsvReader.h"
#include "pack/PackCommand.h"
#include "pack/PackError.h"
#include "pack/TypeInference.h"

using kestrix::JetType;
using kestrix::pack::BlockReading;
using kestrix::pack::CsvBlock;
using kestrix::pack::CsvBlockParser;
using kestrix::pack::CsvFields;
using kestrix::pack::CsvReader;
using kestrix::pack::CsvRecord;
using kestrix::pack::PackCommand;
using kestrix::pack::PackError;
using kestrix::pack::PackTuning;
using kestrix::pack::TypeInference;

namespace {

// Taking a view lets both record types share this function. A view need not end in a zero byte, so
// its size is passed along.
QString shown(const std::string_view field, bool quoted) {
    return field.empty() && !quoted ? QStringLiteral("<null>")
                                    : QString::fromUtf8(field.data(), qsizetype(field.size()));
}

// One record as "line:field|field".
template <class Record>
QString shownRecord(const Record& r) {
    QStringList fields;
    for (size_t i = 0; i < r.size(); ++i) {
        fields << shown(r.fields[i], r.quoted[i]);
    }
    // The line belongs to the text compared, so a block that starts counting at the wrong line
    // fails even if its fields are right.
    return QString::number(r.line) + ":" + fields.join('|');
}

// Reads one record into `out`, or the message that refuses it; false at the end and after a
// refusal.
bool readRecord(CsvReader& reader, QStringList& out) {
    // The end and a refusal both return false; a refusal also leaves its message as the last
    // entry, by which refused tells them apart.
    try {
        CsvRecord r;
        if (!reader.next(r)) {
            return false;
        }
        out << shownRecord(r);
        return true;
    } catch (const PackError& e) {
        out << QStringLiteral("error: ") + e.what();
        return false;
    }
}

// Entries for records begin with a line number, so no field content can be mistaken for a refusal.
bool refused(const QStringList& out) {
    return !out.isEmpty() && out.last().startsWith(QStringLiteral("error: "));
}

// Every record, then the message that ended the reading, if any.
QStringList readRecordByRecord(CsvReader& reader) {
    QStringList out;
    // The body is empty because readRecord does the appending itself.
    while (readRecord(reader, out)) {
    }
    return out;
}

// The same through blocks of about `target` bytes, as kestrix-pack reads them: a block the
// parser stops in is read again record by record, and so is a record that the blocks cannot cut,
// with a block's size of records after it.
QStringList readByBlocks(CsvReader& reader, char separator, size_t target) {
    QStringList out;
    CsvBlock block;
    for (;;) {
        CsvReader::BlockStep step;
        try {
            step = reader.nextBlock(block, target);
        } catch (const PackError& e) {
            // A refusal raised while a block is being cut comes after the records of earlier
            // blocks, as it would when reading one by one.
            return out << QStringLiteral("error: ") + e.what();
        }
        if (step == CsvReader::BlockStep::End) {
            return out;
        }
        if (step == CsvReader::BlockStep::Record) {
            // At the start the offset is below this bound even for a target of 1, so at least one
            // record is tried. After about a block's size the loop goes back to cutting blocks.
            const uint64_t until = reader.offset() + target;
            bool more = true;
            while (more && reader.offset() < until) {
                more = readRecord(reader, out);
            }
            // Both the end of the input and a refusal end the whole reading here; the message, if
            // there is one, is already in out.
            if (!more) {
                return out;
            }
            continue;
        }
        CsvBlockParser parser(block, separator);
        CsvFields r;
        // The block's records are held back until the parser is through. If it stops, the block is
        // read again from its start, and records already passed on would then appear twice.
        QStringList records;
        while (parser.next(r)) {
            records << shownRecord(r);
        }
        if (parser.failed()) {
            // The second reading gets the same path and separator, so that its records and its
            // message match those of reading the file directly.
            const auto again = CsvReader::ofBlock(block, reader.path(), separator);
            while (readRecord(*again, out)) {
            }
            // A parser that stops is not yet an error. If the second reading gets through the
            // block, its records count and the next block follows.
            if (refused(out)) {
                return out;
            }
        } else {
            out << records;
        }
    }
}

}  // namespace

// Records read in blocks on several threads must be the records, lines and messages of reading
// record by record, and the database the same bytes.
class TestPackBlocks : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A missing file gives a text of its own, so two runs that both wrote nothing compare as
    // equal, while a missing file and an empty one differ.
    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not written)");
    }

    struct Packed {
        int status;
        std::string err;
        QByteArray bytes;
    };

    // Runs the command within the test's process and collects what two runs are compared by. The
    // arguments go in the order options, database, then the table t with its CSV file; the options
    // name columns as t.c0 for that reason.
    Packed pack(const QString& csv, const QStringList& options, const BlockReading& reading,
                const QString& name) {
        const QString out = dir_.filePath(name);
        std::vector<std::string> args;
        for (const QString& o : options) {
            args.push_back(o.toStdString());
        }
        args.push_back(out.toStdString());
        args.push_back("t=" + csv.toStdString());
        std::ostringstream sout, serr;
        PackTuning tuning;
        tuning.reading = reading;
        // Both runs of a comparison get the same value, so it cannot make their bytes differ.
        tuning.created = 45000.5;
        const int status = PackCommand::run(args, sout, serr, tuning);
        Packed p{status, serr.str(), readFile(out)};
        // Removed once its bytes are read. Otherwise a later run that fails before writing would
        // be judged by the file an earlier run left under this name.
        QFile::remove(out);
        return p;
    }

    // There is one in.csv, replaced by each call, so all runs that are to be compared must be done
    // before the next input is written.
    QString write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("in.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Text that puts every rule of the reader to work: quotes, doubled quotes, separators and
    // line breaks inside quotes, CR, CRLF, empty lines, NA, non-ASCII and invalid UTF-8, and
    // sometimes a fault: an unterminated quote, text after a closing quote, a short record.
    static QByteArray randomCsv(std::mt19937& rng, int columns, int rows, bool faults) {
        static const char* const kPieces[] = {"1",
                                              "-7",
                                              "42",
                                              "2.5",
                                              "1e3",
                                              "0012",
                                              "NA",
                                              "",
                                              "abc",
                                              "x y",
                                              "\xC3\xA9t\xC3\xA9",
                                              "\xE2\x82\xAC",
                                              "a\"b",
                                              "9007199254740993",
                                              "TRUE",
                                              "2003-01-31",
                                              "12:30:00",
                                              "\xF0\x9F\x98\x80"};
        std::uniform_int_distribution<int> piece(0, int(std::size(kPieces)) - 1);
        std::uniform_int_distribution<int> percent(0, 99);
        auto field = [&]() {
            QByteArray f = kPieces[piece(rng)];
            const int kind = percent(rng);
            // Three fields in a hundred are one letter repeated 300 to 300 + 99 * 60 = 6240 times.
            // That is longer than any block of randomBlocksReadAsRecords, which has at most 200
            // bytes.
            if (kind < 3) {
                f = QByteArray(300 + percent(rng) * 60, char('a' + percent(rng) % 26));
            }
            if (kind >= 3 && kind < 30) {
                QByteArray inner = f;
                if (percent(rng) < 30) {
                    inner += percent(rng) < 50 ? ",\n\"\"" : "\r\n,";
                }
                // The doubling comes after the additions above, so the quotes they bring are
                // doubled as well and the field stays well formed: a"b becomes "a""b".
                f = "\"" + inner.replace("\"", "\"\"") + "\"";
            } else if (f.startsWith('"')) {
                f.remove(0, 1);  // a quote within an unquoted field is text
            }
            // A fault replaces the finished field, whatever was built before, in about two fields
            // of a hundred.
            if (faults && percent(rng) < 2) {
                static const char* const kFaults[] = {"\"open", "\"x\"y", "\xFF", "\xC3"};
                f = kFaults[percent(rng) % 4];
            }
            return f;
        };
        QByteArray csv;
        for (int c = 0; c < columns; ++c) {
            csv += (c ? "," : "") + QByteArray("c") + QByteArray::number(c);
        }
        csv += "\n";
        for (int r = 0; r < rows; ++r) {
            // About two rows in a hundred of a faulty input are one field wider than the header.
            const int width = faults && percent(rng) < 2 ? columns + 1 : columns;
            for (int c = 0; c < width; ++c) {
                csv += (c ? "," : "") + field();
            }
            const int end = percent(rng);
            // Of a hundred rows about 60 end in LF, 30 in CRLF and 10 in a lone CR. A lone CR
            // before an empty one-field row that ends in LF forms a CRLF with it, which does no
            // harm, as both readings get the same bytes.
            csv += end < 60 ? "\n" : end < 90 ? "\r\n" : "\r";
        }
        if (percent(rng) < 30) {
            // A CRLF goes as a pair, so no lone CR is left behind. With no rows it is the header
            // that loses its line end.
            csv.chop(csv.endsWith("\r\n") ? 2 : 1);
        }
        return csv;
    }

private slots:
    void blocksReadAsRecords_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<char>("separator");
        QTest::newRow("plain") << QByteArray("a,b\n1,2\n3,4\n") << ',';
        QTest::newRow("no final line end") << QByteArray("a,b\r\n1,2") << ',';
        QTest::newRow("final CR") << QByteArray("a,b\n1,2\r") << ',';
        QTest::newRow("lone CRs") << QByteArray("a\r1\r\r2\r") << ',';
        QTest::newRow("empty lines") << QByteArray("a\n\n\n1\n") << ',';
        QTest::newRow("last field empty") << QByteArray("a,b\n1,") << ',';
        QTest::newRow("quoted line breaks")
            << QByteArray("a,b\n\"x\ny\r\nz\",\"\"\"q\"\"\"\n\"\",\"\n\"\n") << ',';
        // A scan that took each quote for an opening or closing one would go wrong here: 5'10" has
        // a single quote, and the line break after it would seem to lie inside quotes.
        QTest::newRow("quote within an unquoted field")
            << QByteArray("a,b\nx\"y,z\"\n1,2\n3,4\n5'10\",6\n7,8\n") << ',';
        QTest::newRow("closing quote at the end") << QByteArray("a\n\"x\"") << ',';
        QTest::newRow("doubled quote at the end") << QByteArray("a\n\"x\"\"\"") << ',';
        // A block may begin at the second mark. It must then be treated as the plain reader treats
        // it there, not as the start of a file.
        QTest::newRow("byte-order mark") << QByteArray(
                                                "\xEF\xBB\xBF"
                                                "a\n\xEF\xBB\xBFx\n")
                                         << ',';
        QTest::newRow("non-ASCII") << QByteArray("a\n\xC3\xA9\n\"\xE2\x82\xAC\"\n") << ',';
        QTest::newRow("tabs") << QByteArray("a\tb\n1,5\t\"x\ty\"\n") << '\t';
        QTest::newRow("unterminated quote") << QByteArray("a\n1\n\"open\n2\n") << ',';
        QTest::newRow("text after a closing quote") << QByteArray("a\n1\n\"x\"y\n2\n") << ',';
        QTest::newRow("invalid UTF-8") << QByteArray("a\n1\n\xFF\n2\n") << ',';
        QTest::newRow("truncated UTF-8 in quotes") << QByteArray("a\n1\n\"\xC3\"\n2\n") << ',';
        QTest::newRow("256 fields") << QByteArray("a\n1\n" + QByteArray(255, ',') + "\n2\n") << ',';
        QTest::newRow("255 fields") << QByteArray("a\n" + QByteArray(254, ',') + "\n") << ',';
        QTest::newRow("empty") << QByteArray() << ',';
        // These records exceed the four smaller block sizes, so the reader has to hand them over
        // one by one, while the largest size holds the whole input in one block.
        QTest::newRow("one record longer than a block")
            << QByteArray("a,b\n1," + QByteArray(5000, 'x') + "\n\"" + QByteArray(3000, 'y') +
                          "\",2\n")
            << ',';
    }
    void blocksReadAsRecords() {
        QFETCH(QByteArray, input);
        QFETCH(char, separator);
        const QString path = write(input);
        CsvReader whole(path.toStdString());
        whole.setSeparator(separator);
        const QStringList expected = readRecordByRecord(whole);
        // The small sizes make cuts fall near each record, quote and line end; the last one, 1
        // MiB, is larger than any input of the table.
        for (const size_t target : {size_t(1), size_t(2), size_t(5), size_t(64), size_t(1) << 20}) {
            CsvReader reader(path.toStdString());
            reader.setSeparator(separator);
            QCOMPARE(readByBlocks(reader, separator, target), expected);
            QCOMPARE(reader.bytesRead(), uint64_t(input.size()));
        }
    }

    // The scan's cut where what matters falls on either side of a 64-byte step: the records
    // before stay whole, and the record that the reader must read itself is left to it.
    void scanAcrossSteps_data() {
        QTest::addColumn<QByteArray>("record");  // after records that fill `pad` bytes
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<bool>("whole");   // the record is taken; otherwise the cut is before it
        QTest::addColumn<bool>("unsure");  // left to the reader
        QTest::addColumn<long>("lines");   // the lines the record takes when it is taken
        QTest::newRow("quote within an unquoted field")
            << QByteArray("ab\"c\nd\"\n") << true << false << true << 0L;
        QTest::newRow("text after a closing quote")
            << QByteArray("\"a\"b\n1\n") << true << false << true << 0L;
        QTest::newRow("doubled quotes")
            << QByteArray("\"a\"\"b\"\"\"\n") << false << true << false << 1L;
        // Three lines are counted: the LF and the CRLF inside the first field and the CRLF that
        // ends the record. The lone CR inside the second field's quotes does not count.
        QTest::newRow("quoted line breaks")
            << QByteArray("\"a\n\r\nb\",\"\r\"\r\n") << false << true << false << 3L;
        QTest::newRow("CRLF") << QByteArray("abc\r\n") << false << true << false << 1L;
        // Two records in fact: the CR ends abc, and d ends with the file. Since d has no line end,
        // one line is counted.
        QTest::newRow("lone CR") << QByteArray("abc\rd") << true << true << false << 1L;
        // The next byte could be an LF that belongs to this CR, so the cut stays before the record
        // until more is read. At the end of the file, in the next row but one, the CR stands alone
        // and the record is taken.
        QTest::newRow("CR at the end of what is read")
            << QByteArray("abc\r") << false << false << false << 0L;
        QTest::newRow("CR at the end of the file")
            << QByteArray("abc\r") << true << true << false << 1L;
        // This quote could close the field or be the first of a doubled pair; the byte after it
        // decides, so the record has to wait.
        QTest::newRow("quote at the end of what is read")
            << QByteArray("\"abc\"") << false << false << false << 0L;
        QTest::newRow("unterminated quote") << QByteArray("\"abc\n") << true << false << true << 0L;
        QTest::newRow("255 fields") << QByteArray(254, ',') + "\n" << false << true << false << 1L;
        // 255 commas already mean 256 fields, so the record is left to the reader without waiting
        // for its line end.
        QTest::newRow("256 fields, line not ended")
            << QByteArray(255, ',') << false << false << true << 0L;
    }
    void scanAcrossSteps() {
        QFETCH(QByteArray, record);
        QFETCH(bool, atEnd);
        QFETCH(bool, whole);
        QFETCH(bool, unsure);
        QFETCH(long, lines);
        // 140 goes past two steps of 64 bytes, so the start of the record falls before, on and
        // after both boundaries.
        for (int pad = 1; pad <= 140; ++pad) {
            // Records of one field: pad - 1 bytes, split in lines of up to 20.
            QByteArray before;
            long padLines = 0;
            while (before.size() < pad) {
                // The last line takes what remains, so the filler has exactly pad bytes: 45 gives
                // lines of 20, 20 and 5. Where one byte remains, the line is a bare LF.
                const qsizetype n = std::min<qsizetype>(20, pad - before.size());
                before += QByteArray(n - 1, 'x') + "\n";
                ++padLines;
            }
            const QByteArray data = before + record;
            const auto scan =
                kestrix::pack::scanRecords(data.constData(), size_t(data.size()), atEnd, ',');
            const QString at = QStringLiteral("after %1 bytes").arg(pad);
            // The end is either behind the whole record or right behind the filler; a cut inside
            // the record would split it between two blocks.
            QVERIFY2(scan.end == size_t(whole ? data.size() : before.size()), qPrintable(at));
            QVERIFY2(scan.lines == padLines + (whole ? lines : 0), qPrintable(at));
            QVERIFY2(scan.unsure == unsure, qPrintable(at));
        }
    }

    void randomBlocksReadAsRecords() {
        std::mt19937 rng(7);
        for (int round = 0; round < 300; ++round) {
            // One to five columns and 0 to 39 rows, with faults in one round of three. Small
            // inputs let blocks of 1 to 200 bytes make many cuts.
            const QByteArray input = randomCsv(rng, 1 + round % 5, round % 40, round % 3 == 0);
            const QString path = write(input);
            CsvReader whole(path.toStdString());
            const QStringList expected = readRecordByRecord(whole);
            CsvReader reader(path.toStdString());
            const size_t target = 1 + size_t(rng() % 200);
            QVERIFY2(readByBlocks(reader, ',', target) == expected,
                     qPrintable(QStringLiteral("round %1, blocks of %2: ").arg(round).arg(target) +
                                QString::fromUtf8(input)));
        }
    }

    void inferenceMerged_data() {
        QTest::addColumn<QStringList>("values");  // a leading ' marks a quoted value
        QTest::addColumn<JetType>("type");
        QTest::newRow("whole") << QStringList{"1", "-2", "+3"} << JetType::LongInteger;
        QTest::newRow("whole then decimal") << QStringList{"1", "2", "2.5"} << JetType::Double;
        QTest::newRow("decimal then whole") << QStringList{"2.5", "1", "2"} << JetType::Double;
        QTest::newRow("beyond 32 bits") << QStringList{"1", "4294967296"} << JetType::Double;
        QTest::newRow("not held by a Double")
            << QStringList{"1", "2.5", "9007199254740993"} << JetType::Text;
        QTest::newRow("leading zero") << QStringList{"1", "007", "2"} << JetType::Text;
        QTest::newRow("quoted number") << QStringList{"1", "'2", "3"} << JetType::Text;
        QTest::newRow("text") << QStringList{"1", "x"} << JetType::Text;
        QTest::newRow("long text") << QStringList{"x", QString(256, 'y'), "z"} << JetType::Memo;
        QTest::newRow("none") << QStringList{} << JetType::Text;
    }
    void inferenceMerged() {
        QFETCH(QStringList, values);
        QFETCH(JetType, type);
        std::vector<std::string> texts;
        std::vector<bool> quoted;
        for (const QString& v : values) {
            // The mark is taken off before the value is stored, so '2 is added as the text 2 with
            // the quoted flag set.
            quoted.push_back(v.startsWith('\''));
            texts.push_back((quoted.back() ? v.mid(1) : v).toStdString());
        }
        // Every cut into two parts, inferred apart and merged, gives the type of all at once.
        for (size_t cut = 0; cut <= texts.size(); ++cut) {
            // The first and the last cut leave one side without values, and merging with an empty
            // side must not change the type. With no values at all the loop still runs once and
            // expects Text.
            TypeInference first, second;
            for (size_t i = 0; i < texts.size(); ++i) {
                (i < cut ? first : second).add(texts[i], quoted[i]);
            }
            // The merge has to weigh both sides: with 1, 2 and 2.5 cut before the last, whole
            // numbers meet a decimal and the result must be Double.
            first.merge(second);
            QCOMPARE(first.type(), type);
        }
    }

    // The whole command, record by record against several threads and small blocks: the same
    // status, messages and bytes, for files with faults too.
    void packedTheSame() {
        std::mt19937 rng(11);
        // Zero threads asks for the plain reading record by record, the reference for the rounds
        // below.
        const BlockReading recordByRecord{0, 1 << 20};
        for (int round = 0; round < 120; ++round) {
            const bool faults = round % 4 == 0;
            const QByteArray input = randomCsv(rng, 1 + round % 6, 20 + round % 90, faults);
            const QString path = write(input);
            QStringList options;
            if (round % 5 == 1) {
                // A value that does not fit its column is refused with its line.
                options << "--type"
                        << "t.c0=Long";
            }
            // Round 16 meets both conditions and gives the column c0 two types. Whatever the
            // command makes of that, both ways of reading must end alike.
            if (round % 7 == 2) {
                options << "--type"
                        << "t.c0=Memo";
            }
            // Both runs read the same path, since the reader's messages begin with it and are
            // compared as they are.
            const Packed expected = pack(path, options, recordByRecord, "a.mdb");
            // One to four threads and blocks of 1 to 3000 bytes, so cuts fall within records in
            // some rounds and many records share a block in others.
            const BlockReading blocks{1 + unsigned(round % 4), 1 + size_t(rng() % 3000)};
            const Packed packed = pack(path, options, blocks, "b.mdb");
            const QString what = QStringLiteral("round %1 (%2 threads, blocks of %3): %4")
                                     .arg(round)
                                     .arg(blocks.threads)
                                     .arg(blocks.blockBytes)
                                     .arg(QString::fromStdString(expected.err));
            QVERIFY2(packed.status == expected.status, qPrintable(what));
            QVERIFY2(packed.err == expected.err, qPrintable(what));
            QVERIFY2(packed.bytes == expected.bytes, qPrintable(what));
        }
    }

    void longValuesTheSame() {
        // Memo values inline, on shared long-value pages and over chains of their own, between
        // the data pages of many rows.
        std::mt19937 rng(5);
        QByteArray csv = "id,note,value\n";
        for (int id = 1; id <= 3000; ++id) {
            const int kind = int(rng() % 20);
            // One row in twenty or so gets 5000 to 13999 characters and four in twenty get 300,
            // past the 255 that Text holds, so the column becomes Memo. The others have 20.
            const int length = kind == 0 ? 5000 + int(rng() % 9000) : kind < 5 ? 300 : 20;
            // The letter changes from row to row, so a value stored with a neighbouring row would
            // change the bytes.
            csv += QByteArray::number(id) + ",\"" + QByteArray(length, char('a' + id % 26)) +
                   "\"," + QByteArray::number(id) + ".5\n";
        }
        const QString path = write(csv);
        const Packed expected = pack(path, {}, BlockReading{0, 1 << 20}, "a.mdb");
        // Checked first, because two runs that failed in the same way would also compare as equal.
        QCOMPARE(expected.status, 0);
        // Blocks of 4096 bytes are shorter than the longest notes, which forces some records to be
        // read singly. Blocks of 30000 bytes hold any one record, and four threads work on them.
        for (const BlockReading& blocks : {BlockReading{1, 4096}, BlockReading{4, 30000}}) {
            const Packed packed = pack(path, {}, blocks, "b.mdb");
            QCOMPARE(packed.status, 0);
            QVERIFY(packed.bytes == expected.bytes);
        }
    }
};

QTEST_APPLESS_MAIN(TestPackBlocks)
#include "tst_packblocks.moc"
