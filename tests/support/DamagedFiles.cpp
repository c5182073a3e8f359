#include "DamagedFiles.h"

#include "PackedFixture.h"

#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ToolRun.h"
#include "db/DbError.h"
#include "db/FileIdentity.h"
#include "db/Snapshot.h"

using kestrix::DbError;

namespace damaged {

const QStringList kTables = {"Results",   "Class-Indicator",   "Class Names",
                             "Statistic", "Sequence Identity", "Kestrix Display"};

namespace {

int Le16(const QByteArray& bytes, qsizetype at) {
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
}

quint32 Le32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

}  // namespace

QMap<QString, QString> ReadAll(const QString& path) {
    QMap<QString, QString> out;
    try {
        kestrix::Snapshot snapshot(path, kestrix::FileIdentity::of(path));
        for (const QString& table : kTables) {
            try {
                const auto result = snapshot.run(QStringLiteral("SELECT * FROM [%1]").arg(table));
                QString text = result->names.join(u',');
                for (qsizetype r = 0; r < result->rows.rowCount(); ++r) {
                    for (int c = 0; c < result->rows.columnCount(); ++c) {
                        text += (c == 0 ? u'\n' : u',') + result->rows.cellText(r, c);
                    }
                }
                out.insert(table, text);
            } catch (const DbError& e) {
                out.insert(table, QStringLiteral("error: ") + e.message());
            }
        }
    } catch (const DbError& e) {
        out.insert(QString(), QStringLiteral("error: ") + e.message());
    }
    return out;
}

void ReadOriginal(Original& original, const QString& mutantDir) {
    QFile file(original.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() % kPage == 0);
    original.tables = ReadAll(original.path);
    QCOMPARE(original.tables.size(), kTables.size());
    for (const QString& text : std::as_const(original.tables)) {
        QVERIFY2(!text.startsWith(QStringLiteral("error: ")), qPrintable(text));
    }

    // Page kinds: 0x02 starts a table definition (0x4E at offset 40 for a user table, its
    // column count at 45), 0x01 is a data page whose owner's definition page is at offset 4.
    // The catalog's definition is page 2.
    QMap<quint32, QString> definitionOwner;  // definition page -> user table
    QList<qsizetype> catalogPages{2}, definitionPages, dataPages;
    const qsizetype pages = bytes.size() / kPage;
    for (qsizetype p = 3; p < pages; ++p) {
        if (bytes[p * kPage] == 0x02 && bytes[p * kPage + 40] == 0x4E) {
            definitionPages.append(p);
        }
    }
    // User tables are packed in the order of their file names.
    const QStringList packed = {"Class Names", "Class-Indicator",   "Kestrix Display",
                                "Results",     "Sequence Identity", "Statistic"};
    QCOMPARE(definitionPages.size(), packed.size());
    for (qsizetype i = 0; i < packed.size(); ++i) {
        const qsizetype at = definitionPages[i] * kPage + 45;
        const int columns = quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
        QCOMPARE(columns,
                 int(original.tables.value(packed[i]).section(u'\n', 0, 0).count(u',')) + 1);
        definitionOwner.insert(quint32(definitionPages[i]), packed[i]);
        original.definitions.insert(definitionPages[i], packed[i]);
    }
    original.bytes = bytes;
    QMap<qsizetype, QString> dataOwner;
    for (qsizetype p = 3; p < pages; ++p) {
        if (bytes[p * kPage] != 0x01) {
            continue;
        }
        const quint32 owner = Le32(bytes, p * kPage + 4);
        if (owner == 2) {
            catalogPages.append(p);
        } else if (definitionOwner.contains(owner)) {
            dataPages.append(p);
            dataOwner.insert(p, definitionOwner.value(owner));
        }
    }
    QVERIFY(catalogPages.size() >= 2);
    QVERIFY(!dataPages.isEmpty());
    if (mutantDir.isEmpty()) {
        return;
    }

    std::mt19937 random(20061218);
    const auto pick = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
    int serial = 0;
    const auto save = [&](const QByteArray& data, Region region, const QString& kind,
                          const QString& owner) {
        const QString name = QStringLiteral("%1-%2").arg(kind).arg(++serial, 3, 10, QChar(u'0'));
        const QString path = mutantDir + u'/' + name + QStringLiteral(".mdb");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(data) == data.size());
        original.mutants.append({name, path, region, owner});
    };
    // Flips 1 to 4 bytes of a page where it holds something: for a data page the header with
    // its row offsets and the rows at the end, for a definition its first `used` bytes.
    const auto flip = [&](QByteArray data, qsizetype page, qsizetype used) {
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i) {
            const qsizetype at = page * kPage + pick(used);
            data[at] = char(data[at] ^ char(1 + random() % 255));
        }
        return data;
    };
    const auto flipRows = [&](const QByteArray& data, qsizetype page) {
        const qsizetype base = page * kPage;
        const int rows = quint8(data[base + 12]) | quint8(data[base + 13]) << 8;
        const qsizetype head = 14 + 2 * rows;
        const int first = (quint8(data[base + 14]) | quint8(data[base + 15]) << 8) & 0x1FFF;
        const qsizetype lowest = rows > 0 ? qMin<qsizetype>(first, kPage - 1) : head;
        QByteArray out = data;
        const int count = 1 + int(random() % 4);
        for (int i = 0; i < count; ++i) {
            const qsizetype at = random() % 2 ? pick(head) : lowest + pick(kPage - lowest);
            out[base + at] = char(out[base + at] ^ char(1 + random() % 255));
        }
        return out;
    };
    const auto definitionSize = [&bytes](qsizetype page) {
        return qBound<qsizetype>(64, Le32(bytes, page * kPage + 8), kPage);
    };
    for (int i = 0; i < 60; ++i) {
        // The header's fields and its masked area lie in its first 0x100 bytes.
        save(flip(bytes, 0, 0x100), Region::Header, QStringLiteral("header"), QString());
        const qsizetype catalog = catalogPages[pick(catalogPages.size())];
        save(catalog == 2 ? flip(bytes, 2, definitionSize(2)) : flipRows(bytes, catalog),
             Region::Catalog, QStringLiteral("catalog"), QString());
        const qsizetype definition = definitionPages[pick(definitionPages.size())];
        save(flip(bytes, definition, definitionSize(definition)), Region::Definition,
             QStringLiteral("definition"), QString());
        const qsizetype data = dataPages[pick(dataPages.size())];
        save(flipRows(bytes, data), Region::Data, QStringLiteral("data"), dataOwner.value(data));
        // Half the cuts fall between pages, so that the reader meets missing pages.
        const qsizetype cut = i % 2 ? kPage * (1 + pick(pages - 1)) : 1 + pick(bytes.size() - 1);
        save(bytes.left(cut), Region::Truncation, QStringLiteral("truncated"), QString());
    }
}

namespace {

// One change of a definition: bytes written over the file's.
struct DefinitionMutant {
    QString table;
    qsizetype at = 0;  // in the file
    QByteArray now;
    bool inName = false;
    QString description;
};

// What reading one copy gave.
struct Reading {
    QString path;
    bool written = false;
    QMap<QString, QString> tables;
    bool searched = false;
    ToolOutcome search;
};

// kestrix-search with `args`, its address space (and its reader's, which inherits the limit)
// at most `memoryLimit` bytes when above 0. An end by a signal has exit code -1, as RunTool's.
ToolOutcome RunSearch(const QStringList& args, qint64 memoryLimit) {
    if (memoryLimit <= 0) {
        return RunTool(QStringLiteral("kestrix-search"), args);
    }
    QProcess p;
    p.setChildProcessModifier([memoryLimit] {
        const rlimit limit{rlim_t(memoryLimit), rlim_t(memoryLimit)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    p.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-search"), args);
    ToolOutcome o;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        o.err = "kestrix-search did not finish normally: " + p.errorString().toUtf8() + ' ' +
                p.readAllStandardError();
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

// Reads each copy (several at once, each worker thread writing a file of its own), runs
// kestrix-search on one in `searchEvery` (its address space limited to `memoryLimit` bytes
// when above 0), then checks the readings in order.
void ReadMutants(const Original& original, const QList<DefinitionMutant>& mutants,
                 const QString& dir, int searchEvery, qint64 memoryLimit) {
    const QByteArray& bytes = original.bytes;
    QVERIFY(!mutants.isEmpty());

    // kestrix-search runs on one copy in `searchEvery`: it writes what it writes for the original,
    // or ends with status 3 and the message when the damage is in a table it reads (or a renamed
    // column stops its statement).
    const QStringList search = {QStringLiteral("--class"), QStringLiteral("Up"),
                                QStringLiteral("--encoding"), QStringLiteral("utf-8")};
    const ToolOutcome expected = RunSearch(search + QStringList{original.path}, memoryLimit);
    QCOMPARE(expected.exitCode, 0);

    std::vector<Reading> readings(std::size_t(mutants.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&](int worker) {
        const QString path = dir + QStringLiteral("/definition-mutant-%1.mdb").arg(worker);
        for (qsizetype i = next++; i < mutants.size(); i = next++) {
            Reading& reading = readings[std::size_t(i)];
            reading.path = path;
            QByteArray copy = bytes;
            copy.replace(mutants[i].at, mutants[i].now.size(), mutants[i].now);
            QFile out(path);
            reading.written = out.open(QIODevice::WriteOnly) && out.write(copy) == copy.size();
            out.close();
            if (!reading.written) {
                continue;
            }
            reading.tables = ReadAll(path);
            if (i % searchEvery == 0) {
                reading.searched = true;
                reading.search = RunSearch(search + QStringList{path}, memoryLimit);
            }
        }
    };
    const int workers = qBound(1, QThread::idealThreadCount(), 4);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back(work, w);
    }
    for (std::thread& t : threads) {
        t.join();
    }

    int refused = 0;
    int read = 0;
    for (qsizetype i = 0; i < mutants.size(); ++i) {
        const DefinitionMutant& m = mutants[i];
        const Reading& reading = readings[std::size_t(i)];
        const QString damagedText =
            QStringLiteral("The database file \"%1\" is damaged").arg(reading.path);
        QVERIFY2(reading.written, qPrintable(m.description + QStringLiteral(": not written")));
        const QMap<QString, QString>& tables = reading.tables;
        const bool failed = std::any_of(tables.cbegin(), tables.cend(), [](const QString& t) {
            return t.startsWith(QStringLiteral("error: "));
        });
        if (reading.searched) {
            const ToolOutcome& o = reading.search;
            const QString detail = m.description +
                                   QStringLiteral(": kestrix-search exit %1 ").arg(o.exitCode) +
                                   QString::fromUtf8(o.err);
            if (o.exitCode == 0) {
                const qsizetype header = m.inName ? o.out.indexOf('\n') : -1;
                QVERIFY2(o.out.mid(header + 1) ==
                             expected.out.mid(m.inName ? expected.out.indexOf('\n') + 1 : 0),
                         qPrintable(detail));
            } else {
                QVERIFY2(
                    o.exitCode == 3 && (failed ? o.err.contains(damagedText.toUtf8()) : m.inName),
                    qPrintable(detail));
            }
        }
        if (failed) {
            ++refused;
            for (const QString& text : tables) {
                QVERIFY2(!text.startsWith(QStringLiteral("error: ")) || text.contains(damagedText),
                         qPrintable(m.description + u' ' + text));
            }
            continue;
        }
        ++read;
        for (auto t = tables.cbegin(); t != tables.cend(); ++t) {
            const QString originalText = original.tables.value(t.key());
            if (t.key() == m.table && m.inName) {
                QVERIFY2(t.value().section(u'\n', 1) == originalText.section(u'\n', 1),
                         qPrintable(m.description + QStringLiteral(" changed the rows")));
            } else {
                QVERIFY2(t.value() == originalText,
                         qPrintable(m.description + QStringLiteral(" changed table ") + t.key() +
                                    u'\n' + t.value()));
            }
        }
    }
    qInfo("%d definition mutants reported damaged, %d read as the original", refused, read);
    QVERIFY(refused > 0 && read > 0);
}

}  // namespace

// libmdb takes a definition's bytes at their word and reads the rows wrong, so each copy is
// reported damaged or reads every table as the original does. A changed character of a column
// name may make another name Jet allows; then only that name differs. Each copy is read in a
// reader process of its own, so several are read at once, each thread writing its own file;
// the checks then go through the readings in order.
void DefinitionMutants(const Original& original, DefinitionPart part, const QString& dir) {
    const QByteArray& bytes = original.bytes;
    QList<DefinitionMutant> mutants;
    for (auto it = original.definitions.cbegin(); it != original.definitions.cend(); ++it) {
        const qsizetype base = it.key() * kPage;
        // The column names follow the column entries, each after its length in bytes.
        const int columns = Le16(bytes, base + 45);
        const qsizetype entries = 63 + 12 * qsizetype(Le32(bytes, base + 51));
        qsizetype at = entries + 25 * qsizetype(columns);
        const qsizetype namesFrom = at;
        QList<QPair<qsizetype, qsizetype>> names;
        for (int c = 0; c < columns; ++c) {
            const int n = Le16(bytes, base + at);
            names.append({at + 2, at + 2 + n});
            at += 2 + n;
        }
        const qsizetype length = Le32(bytes, base + 8);
        const qsizetype from = part == DefinitionPart::Fields    ? 0
                               : part == DefinitionPart::Columns ? entries
                                                                 : namesFrom;
        const qsizetype to = part == DefinitionPart::Fields    ? entries
                             : part == DefinitionPart::Columns ? namesFrom
                                                               : length;
        for (qsizetype offset = from; offset < to; ++offset) {
            const quint8 was = quint8(bytes[base + offset]);
            const bool inName = std::any_of(names.cbegin(), names.cend(), [offset](const auto& n) {
                return offset >= n.first && offset < n.second;
            });
            for (const quint8 now :
                 {quint8(was ^ 0x01), quint8(was ^ 0x80), quint8(0), quint8(0xFF)}) {
                if (now == was) {
                    continue;
                }
                mutants.append({it.value(), base + offset, QByteArray(1, char(now)), inName,
                                QStringLiteral("%1: byte %2 set to %3")
                                    .arg(it.value())
                                    .arg(offset)
                                    .arg(now, 2, 16, QChar(u'0'))});
            }
        }
    }
    ReadMutants(original, mutants, dir, 40, 0);
}

const QList<quint32> kExtremes = {0, 1, 0x7fff, 0xffff, 0x7fffffff, 0xffffffff};

qint64 MemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    return qint64(256) << 20;
#endif
}

void CountMutants(const Original& original, const QString& dir) {
    const QByteArray& bytes = original.bytes;
    // Where a Jet 4 definition keeps its counts, and how wide each is.
    struct Count {
        const char* name;
        qsizetype offset;
        int width;
    };
    static const Count kCounts[] = {
        {"length", 8, 4},
        {"rows", 16, 4},
        {"next AutoNumber", 20, 4},
        {"most columns", 41, 2},
        {"variable columns", 43, 2},
        {"columns", 45, 2},
        {"indexes", 47, 4},
        {"real indexes", 51, 4},
        {"used-page map", 55, 4},
        {"free-page map", 59, 4},
    };
    QList<DefinitionMutant> mutants;
    const auto add = [&](const QString& table, qsizetype at, int width, const QString& what) {
        for (const quint32 extreme : kExtremes) {
            const quint32 value = width == 2 ? extreme & 0xffff : extreme;
            QByteArray now(width, '\0');
            for (int b = 0; b < width; ++b) {
                now[b] = char(value >> (8 * b));
            }
            if (now == bytes.mid(at, width) || (width == 2 && extreme > 0xffff)) {
                continue;
            }
            mutants.append(
                {table, at, now, false,
                 QStringLiteral("%1: %2 set to 0x%3").arg(table, what).arg(value, 0, 16)});
        }
    };
    for (auto it = original.definitions.cbegin(); it != original.definitions.cend(); ++it) {
        const qsizetype base = it.key() * kPage;
        for (const Count& count : kCounts) {
            add(it.value(), base + count.offset, count.width, QString::fromLatin1(count.name));
        }
        // Each column's entry keeps its length 23 bytes in.
        const int columns = Le16(bytes, base + 45);
        const qsizetype entries = 63 + 12 * qsizetype(Le32(bytes, base + 51));
        for (int c = 0; c < columns; ++c) {
            add(it.value(), base + entries + 25 * c + 23, 2,
                QStringLiteral("the length of column %1").arg(c));
        }
    }
    if (MemoryLimit() == 0) {
        qInfo("a sanitizer build: kestrix-search runs without a memory limit");
    }
    ReadMutants(original, mutants, dir, 1, MemoryLimit());
}

void DefinitionTest::initTestCase() {
    original_.path = PackedFixture(QStringLiteral("small"));
    if (original_.path.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    ReadOriginal(original_);
}

}  // namespace damaged
