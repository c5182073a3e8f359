// Damaged database files: mutated copies of a packed database and the inputs that once
// crashed the reader. Each one reads or gives an error naming the file; none crashes or
// hangs the library, kestrix-search or the desktop program.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <random>

#include "GuiTestBase.h"
#include "RecordingPrompts.h"
#include "ToolRun.h"
#include "db/DbError.h"
#include "db/FileIdentity.h"
#include "db/Snapshot.h"
#include "search/SearchWindow.h"
#include "shell/DatabaseSelectionWindow.h"

using kestrix::DatabaseSelectionWindow;
using kestrix::DbError;
using kestrix::MessageIcon;
using kestrix::SearchWindow;

namespace {

constexpr qsizetype kPage = 4096;
const QStringList kTables = {"Results",   "Class-Indicator",   "Class Names",
                             "Statistic", "Sequence Identity", "Kestrix Display"};

enum class Region { Header, Catalog, Definition, Data, Truncation };

struct Mutant {
    QString name;
    QString path;
    Region region;
    QString owner;  // for Data: the table whose page was changed
};

int Le16(const QByteArray& bytes, qsizetype at) {
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8;
}

quint32 Le32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Every table read as text; an error instead of a table's rows is kept as its message.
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

}  // namespace

class tst_damagedfiles : public GuiTestBase {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { KESTRIX_VERIFY_NO_WINDOW_LEFT(); }

    void mutatedCopies();
    void definitionMutants();
    void crashInputs_data();
    void crashInputs();
    void commandLine();
    void desktop();

private:
    QTemporaryDir dir_;
    QString original_;
    QMap<QString, QString> originalTables_;
    QList<Mutant> mutants_;
    QByteArray bytes_;
    QMap<qsizetype, QString> definitions_;  // definition page -> user table
};

// Makes the mutated copies with a fixed seed: bytes flipped in the header, the catalog, the
// table definitions and the data pages, and truncations.
void tst_damagedfiles::initTestCase() {
    original_ = PackedFixture(QStringLiteral("small"));
    if (original_.isEmpty()) {
        QSKIP("the packed fixture small.mdb is not built");
    }
    QVERIFY(dir_.isValid());
    QFile file(original_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() % kPage == 0);
    originalTables_ = ReadAll(original_);
    QCOMPARE(originalTables_.size(), kTables.size());
    for (const QString& text : originalTables_) {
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
                 int(originalTables_.value(packed[i]).section(u'\n', 0, 0).count(u',')) + 1);
        definitionOwner.insert(quint32(definitionPages[i]), packed[i]);
        definitions_.insert(definitionPages[i], packed[i]);
    }
    bytes_ = bytes;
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

    std::mt19937 random(20061218);
    const auto pick = [&random](qsizetype n) { return qsizetype(random() % quint32(n)); };
    int serial = 0;
    const auto save = [&](const QByteArray& data, Region region, const QString& kind,
                          const QString& owner) {
        const QString name = QStringLiteral("%1-%2").arg(kind).arg(++serial, 3, 10, QChar(u'0'));
        const QString path = dir_.filePath(name + QStringLiteral(".mdb"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(data) == data.size());
        mutants_.append({name, path, region, owner});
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

// Each copy reads or gives errors that name the file; damage to one table's data page
// leaves every other table as it was.
void tst_damagedfiles::mutatedCopies() {
    int failed = 0;
    for (const Mutant& m : std::as_const(mutants_)) {
        const QMap<QString, QString> tables = ReadAll(m.path);
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            if (it.value().startsWith(QStringLiteral("error: "))) {
                ++failed;
                QVERIFY2(it.value().contains(m.path), qPrintable(m.name + u' ' + it.value()));
            } else if (m.region == Region::Data && it.key() != m.owner) {
                QVERIFY2(it.value() == originalTables_.value(it.key()),
                         qPrintable(m.name + QStringLiteral(" changed table ") + it.key()));
            }
        }
    }
    // The copies must reach the checks: a good share of them is refused.
    QVERIFY(failed > 0);
}

// Every byte of each user table's definition set to a few other values, one at a time:
// libmdb takes such bytes at their word and reads the rows wrong, so each copy is reported
// damaged or reads every table as the original does. A changed character of a column name
// may make another name Jet allows; then only that name differs.
void tst_damagedfiles::definitionMutants() {
    const QString path = dir_.filePath(QStringLiteral("definition-mutant.mdb"));
    const QString damaged = QStringLiteral("The database file \"%1\" is damaged").arg(path);
    int refused = 0;
    int read = 0;
    // kestrix-search runs on one copy in 40: it writes what it writes for the original, or ends
    // with status 3 and the message when the damage is in a table it reads (or a renamed
    // column stops its statement).
    const QStringList search = {QStringLiteral("--class"), QStringLiteral("Up"),
                                QStringLiteral("--encoding"), QStringLiteral("utf-8")};
    const ToolOutcome expected =
        RunTool(QStringLiteral("kestrix-search"), search + QStringList{original_});
    QCOMPARE(expected.exitCode, 0);
    for (auto it = definitions_.cbegin(); it != definitions_.cend(); ++it) {
        const qsizetype base = it.key() * kPage;
        // The column names follow the column entries, each after its length in bytes.
        const int columns = Le16(bytes_, base + 45);
        qsizetype at = 63 + 12 * qsizetype(Le32(bytes_, base + 51)) + 25 * qsizetype(columns);
        QList<QPair<qsizetype, qsizetype>> names;
        for (int c = 0; c < columns; ++c) {
            const int n = Le16(bytes_, base + at);
            names.append({at + 2, at + 2 + n});
            at += 2 + n;
        }
        const qsizetype length = Le32(bytes_, base + 8);
        for (qsizetype offset = 0; offset < length; ++offset) {
            const quint8 was = quint8(bytes_[base + offset]);
            const bool inName = std::any_of(names.cbegin(), names.cend(), [offset](const auto& n) {
                return offset >= n.first && offset < n.second;
            });
            for (const quint8 now :
                 {quint8(was ^ 0x01), quint8(was ^ 0x80), quint8(0), quint8(0xFF)}) {
                if (now == was) {
                    continue;
                }
                QByteArray copy = bytes_;
                copy[base + offset] = char(now);
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly) && out.write(copy) == copy.size());
                out.close();
                const QString mutant = QStringLiteral("%1: byte %2 set to %3")
                                           .arg(it.value())
                                           .arg(offset)
                                           .arg(now, 2, 16, QChar(u'0'));
                const QMap<QString, QString> tables = ReadAll(path);
                const bool failed = std::any_of(
                    tables.cbegin(), tables.cend(),
                    [](const QString& t) { return t.startsWith(QStringLiteral("error: ")); });
                if ((refused + read) % 40 == 0) {
                    const ToolOutcome o =
                        RunTool(QStringLiteral("kestrix-search"), search + QStringList{path});
                    const QString detail =
                        mutant + QStringLiteral(": kestrix-search exit %1 ").arg(o.exitCode) +
                        QString::fromUtf8(o.err);
                    if (o.exitCode == 0) {
                        const qsizetype header = inName ? o.out.indexOf('\n') : -1;
                        QVERIFY2(o.out.mid(header + 1) ==
                                     expected.out.mid(inName ? expected.out.indexOf('\n') + 1 : 0),
                                 qPrintable(detail));
                    } else {
                        QVERIFY2(
                            o.exitCode == 3 && (failed ? o.err.contains(damaged.toUtf8()) : inName),
                            qPrintable(detail));
                    }
                }
                if (failed) {
                    ++refused;
                    for (const QString& text : tables) {
                        QVERIFY2(
                            !text.startsWith(QStringLiteral("error: ")) || text.contains(damaged),
                            qPrintable(mutant + u' ' + text));
                    }
                    continue;
                }
                ++read;
                for (auto t = tables.cbegin(); t != tables.cend(); ++t) {
                    const QString original = originalTables_.value(t.key());
                    if (t.key() == it.value() && inName) {
                        QVERIFY2(t.value().section(u'\n', 1) == original.section(u'\n', 1),
                                 qPrintable(mutant + QStringLiteral(" changed the rows")));
                    } else {
                        QVERIFY2(t.value() == original,
                                 qPrintable(mutant + QStringLiteral(" changed table ") + t.key() +
                                            u'\n' + t.value()));
                    }
                }
            }
        }
    }
    qInfo("%d definition mutants reported damaged, %d read as the original", refused, read);
    QVERIFY(refused > 0 && read > 0);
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
    for (qsizetype i = 0; i < mutants_.size(); i += 7) {
        const Mutant& m = mutants_[i];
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

// The desktop program shows the error under "Kestrix" for each damaged file and opens a
// good one afterwards.
void tst_damagedfiles::desktop() {
    RecordingPrompts prompts;
    DatabaseSelectionWindow* selection = DatabaseSelectionWindow::load();
    int shown = 0;
    for (const Mutant& m : std::as_const(mutants_)) {
        if (m.region != Region::Header && m.region != Region::Truncation) {
            continue;
        }
        if (!ReadAll(m.path).contains(QString())) {
            continue;  // this copy opens
        }
        prompts.AnswerOpen(m.path);
        selection->cmdOK_Click();
        QCOMPARE(prompts.messages().size(), shown + 1);
        const RecordingPrompts::Shown& message = prompts.messages().constLast();
        QVERIFY2(message.text.contains(m.path), qPrintable(message.text));
        QCOMPARE(message.title, QStringLiteral("Kestrix"));
        QCOMPARE(message.icon, MessageIcon::Critical);
        QCOMPARE(DatabaseSelectionWindow::current(), selection);
        QVERIFY(selection->isVisible());
        if (++shown == 8) {
            break;
        }
    }
    QCOMPARE(shown, 8);

    prompts.AnswerOpen(original_);
    selection->cmdOK_Click();
    QVERIFY2(prompts.messages().size() == shown, qPrintable(prompts.describe()));
    SearchWindow* search = SearchWindow::current();
    QVERIFY(search);
    QVERIFY(search->isVisible());
    QCOMPARE(search->lblProject->text(), QStringLiteral("Small test project"));
    search->close();
}

QTEST_MAIN(tst_damagedfiles)
#include "tst_damagedfiles.moc"
