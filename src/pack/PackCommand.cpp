/*
 * Turns command-line arguments and CSV files into one database file, reading each input twice. run
 * parses the options, inputsFrom settles paths and table names, and writeDatabase drives the rest:
 * survey reads the inputs to fix column names and types, then writeRows reads them again and feeds
 * a JetWriter. Input carries the first pass's results to the second, which refuses a file that no
 * longer matches. The database grows in a temporary file that is committed at the very end. Errors
 * travel as exceptions up to run, which turns them into messages and exit statuses.
 */
#include "pack/PackCommand.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>

#include "db/WriteTarget.h"
#include "format/JetDate.h"
#include "format/Version.h"
#include "pack/BlockReading.h"
#include "pack/CsvBlock.h"
#include "pack/CsvReader.h"
#include "pack/CsvSource.h"
#include "pack/FieldError.h"
#include "pack/FieldParser.h"
#include "pack/IndexKey.h"
#include "pack/InputPass.h"
#include "pack/JetWriter.h"
#include "pack/NullMarkers.h"
#include "pack/PackError.h"
#include "pack/PackInterrupt.h"
#include "pack/PackOptions.h"
#include "pack/PageFile.h"
#include "pack/TypeInference.h"

namespace kestrix::pack {

namespace {

// inputsFrom fills the names, source, key and null markers; survey adds the columns, the header's
// names and what it read; writeRows relies on them. `columns` and `given` run in parallel: index i
// is the same column in both.
struct Input {
    std::string table;
    std::string path;
    CsvSource source;
    std::vector<ColumnDeclaration> columns;
    std::vector<uint8_t> nameKey;  // the table's place in the catalog index
    InputPass surveyed;            // what the first pass read
    NullMarkers nulls = NullMarkers::standard();
    std::ostream* notes = nullptr;   // where renamed columns are told
    std::vector<std::string> given;  // each column's name as the header gives it
    size_t headerFields = 0;         // without the row names' column when the header leaves it out
};

struct Options {
    bool force = false;
    std::vector<std::string> types;
    std::string output;
    std::vector<Input> inputs;
};

// The name a column takes when the header gives it none: R writes the row names so.
constexpr const char* kRowNames = "row_names";

// Going through QString makes the comparison ignore case beyond ASCII too.
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Why Access would refuse `name` for a table or column, or nothing when it is fine.
std::optional<std::string> nameProblem(const std::string& name) {
    if (name.empty()) {
        return "the name is empty";
    }
    // The size counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as
    // two.
    if (QString::fromUtf8(name).size() > 64) {
        return "the name is longer than 64 characters";
    }
    if (name[0] == ' ') {
        return "the name starts with a blank";
    }
    // Stored, the name would start FF FE, which readers take for the compressed form.
    if (name.rfind("\xEF\xBB\xBF", 0) == 0) {
        return "the name starts with U+FEFF (a byte-order mark)";
    }
    for (char c : name) {
        if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']') {
            return std::string("the name holds the character ") + c +
                   " (. ! ` [ ] are not allowed)";
        }
        // Tested ahead of the control characters, of which tab is one, so that the message with
        // the hint wins.
        if (c == '\t') {
            return "the name holds a tab (for a tab-separated file, give --separator tab)";
        }
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative; without the cast they
        // would pass for control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return "the name holds a control character";
        }
    }
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Sales.CSV becomes Sales. The size test keeps a file called just ".csv" from ending up with
    // an empty name.
    if (name.size() > 4 &&
        (sameName(name.substr(name.size() - 4), ".csv") || CsvSource::namedTabSeparated(name))) {
        name.resize(name.size() - 4);
    }
    return name;
}

bool isFile(const std::string& path) {
    struct stat st {};
    // True for whatever exists at the path, folders and pipes included.
    return ::stat(path.c_str(), &st) == 0;
}

// The folder of a file path: where the output's temporary files go.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "a.mdb" gives ".", "/a.mdb" gives "/" and "/data/a.mdb" gives "/data".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The inputs and the output named by the positional arguments, with their table names checked.
Options inputsFrom(const PackOptions& given, std::ostream& notes) {
    Options o;
    o.force = given.force;
    o.types = given.types;
    const std::vector<std::string>& positional = given.positional;
    if (positional.size() < 2) {
        throw PackError::input(positional.empty() ? "missing OUT.mdb and the CSV files"
                                                  : "missing the CSV files");
    }
    o.output = positional[0];
    if (o.output == "-") {
        throw PackError::input(
            "- as OUT.mdb: a database is written at random places, not to "
            "standard output; name a file");
    }
    bool stdinTaken = false;
    for (size_t i = 1; i < positional.size(); ++i) {
        const std::string& a = positional[i];
        // Splits at the first '=': "Sales=/tmp/a=b.csv" gives the name Sales and the path
        // /tmp/a=b.csv. An argument that exists under its full text, or has a slash before the '='
        // as in "./a=b.csv", is a path as a whole.
        const auto eq = a.find('=');
        const bool named =
            eq != std::string::npos && !isFile(a) && a.substr(0, eq).find('/') == std::string::npos;
        std::string path = named ? a.substr(eq + 1) : a;
        // - is standard input, read once like any pipe; the table needs a name then.
        if (path == "-") {
            if (!named) {
                throw PackError::input("- (standard input) needs a table name: NAME=-");
            }
            if (stdinTaken) {
                throw PackError::input(a + ": standard input is read once, by one table");
            }
            stdinTaken = true;
            path = "/dev/stdin";
        }
        // The values follow the order of Input's fields, so a field added in the middle there
        // needs its place here too. Null words from the command line replace the standard NA
        // instead of adding to it.
        Input in{named ? a.substr(0, eq) : baseName(a),
                 path,
                 CsvSource(path, folderOf(o.output), given.separator),
                 {},
                 {},
                 {},
                 given.nulls ? NullMarkers(*given.nulls) : NullMarkers::standard(),
                 &notes,
                 {},
                 0};
        // The catalog index sorts table names, so each character needs its place in the order.
        auto problem = nameProblem(in.table);
        if (!problem) {
            // Asked here although appendText below would throw for the same names, because this
            // way the message can name the input.
            problem = IndexKey::unsortable(in.table);
        }
        if (problem) {
            throw PackError::input(in.path + ": table name \"" + in.table + "\": " + *problem);
        }
        // Compared without case, so msysData is refused as well.
        if (in.table.size() >= 4 && sameName(in.table.substr(0, 4), "MSys")) {
            throw PackError::input(in.path + ": table name \"" + in.table +
                                   "\": names starting with MSys are kept for system tables");
        }
        IndexKey::appendText(in.nameKey, in.table);
        // Compares with the inputs accepted so far, so the message can name the earlier file.
        for (const Input& other : o.inputs) {
            if (sameName(other.table, in.table)) {
                throw PackError::input(in.path + ": table name \"" + in.table +
                                       "\" is already used by " + other.path);
            }
            // The index holds each name once; Access takes such names for the same one.
            if (other.nameKey == in.nameKey) {
                // Characters of kind Ignored add nothing to a key, so two names can differ for
                // sameName and still have equal keys.
                throw PackError::input(in.path + ": table name \"" + in.table +
                                       "\" sorts as the same name as \"" + other.table + "\" of " +
                                       other.path + " in Access's General sort order");
            }
        }
        o.inputs.push_back(std::move(in));
    }
    return o;
}

PackError changedWhileRead(const Input& in) {
    return PackError::input(in.path + ": the file changed while it was read; nothing was written");
}

std::string columnLabel(size_t i, const std::string& name) {
    return "column " + std::to_string(i + 1) + " \"" + name + "\"";
}

// The columns' names as stored: an empty first name (R's row names) becomes row_names, and each
// '.', which Access refuses in a column name, becomes '_' (adj.P.Val becomes adj_P_Val). Every
// renamed column is told to `in.notes`. Throws PackError for a name Access refuses, and for two
// columns whose names are the same or would become the same.
void nameColumns(Input& in) {
    // The notes wait until the whole header has passed, so a refused file prints its error without
    // them.
    std::vector<std::string> notes;
    for (size_t i = 0; i < in.given.size(); ++i) {
        const std::string& given = in.given[i];
        std::string name = given;
        // A lone column without a name gets no substitute, and neither does an empty name further
        // along; nameProblem refuses both as empty.
        if (i == 0 && given.empty() && in.given.size() > 1) {
            name = kRowNames;
            notes.push_back("column 1 has no name (as R writes the row names); it is named \"" +
                            name + "\"");
        } else if (given.find('.') != std::string::npos) {
            std::replace(name.begin(), name.end(), '.', '_');
            notes.push_back(columnLabel(i, given) + " is named \"" + name +
                            "\" (Access allows no . in a column name)");
        }
        // The name is checked after renaming, so a '.' in the header has already become '_' and
        // does not count against it.
        if (const auto problem = nameProblem(name)) {
            throw PackError::input(in.path + ": line 1: " + columnLabel(i, given) + ": " +
                                   *problem);
        }
        // in.columns holds the columns accepted so far, in the header's order, so k indexes
        // in.given as well.
        for (size_t k = 0; k < in.columns.size(); ++k) {
            const ColumnDeclaration& c = in.columns[k];
            if (!sameName(c.name, name)) {
                continue;
            }
            // Neither column was renamed, so the header itself repeats the name, perhaps in
            // different case. Otherwise a renaming caused the clash: a.b and a_b would both be
            // stored as a_b.
            if (c.name == in.given[k] && name == given) {
                throw PackError::input(in.path + ": line 1: " + columnLabel(i, given) +
                                       " repeats the column \"" + c.name + "\"");
            }
            throw PackError::input(in.path + ": line 1: " + columnLabel(k, in.given[k]) + " and " +
                                   columnLabel(i, given) + " would both be named \"" + name +
                                   "\"; rename one of them in the file");
        }
        // Text holds the place until survey settles the type.
        ColumnDeclaration column{name, JetType::Text};
        in.columns.push_back(column);
    }
    for (const std::string& note : notes) {
        *in.notes << "kestrix-pack: " << in.path << ": " << note << "\n";
    }
}

// The --type given for a column, under its stored name or the name the header gives it.
std::optional<JetType> forcedType(const std::map<std::string, JetType>& forced, const Input& in,
                                  size_t column) {
    std::optional<JetType> type;
    for (const auto& [key, t] : forced) {
        // The first dot ends the table name, which nameProblem keeps free of dots. The rest may
        // hold more of them: T.adj.P.Val means the column adj.P.Val of T.
        const auto dot = key.find('.');
        const std::string name = key.substr(dot + 1);
        if (sameName(key.substr(0, dot), in.table) &&
            (sameName(name, in.columns[column].name) || sameName(name, in.given[column]))) {
            // The loop goes on after a match: when several keys fit one column, such as T.a and
            // t.A, the last in map order decides, here t.A.
            type = t;
        }
    }
    return type;
}

// First pass over a file: checks its shape and settles each column's type.
void survey(Input& in, const std::map<std::string, JetType>& forced, const BlockReading& reading) {
    const std::unique_ptr<CsvReader> reader = in.source.open();
    // Taken before the first read, to be compared with the identity at the end of the pass.
    in.surveyed.opened = reader->identity();
    CsvRecord record;
    if (!reader->next(record)) {
        throw PackError::input(in.path +
                               ": line 1: the file is empty; the first line must name the columns");
    }
    in.headerFields = record.size();
    // Copied out before the next read reuses `record`, and cut at record.size(), the number of
    // fields in this record.
    in.given.assign(record.fields.begin(), record.fields.begin() + long(record.size()));
    // The second record is read ahead because its width tells whether the header leaves a name
    // out.
    bool more = reader->next(record);
    // R's write.table leaves the row names' column out of the header: every row has one field
    // more than the header. R reads such a file with the first column as the row names.
    if (more && record.size() == in.headerFields + 1 && !in.given[0].empty()) {
        // The header "a,b" over the row "r1,1,2" gives the names "", a and b, and nameColumns
        // turns the first into row_names. headerFields stays 2, because writeRows compares it with
        // the header as it stands in the file.
        in.given.insert(in.given.begin(), std::string());
    }
    nameColumns(in);
    const size_t width = in.columns.size();
    std::vector<TypeInference> inference(width);
    std::vector<bool> isForced(width, false);
    for (size_t i = 0; i < width; ++i) {
        // A forced column takes no part in the inference. Its values are not tested in this pass;
        // one that does not fit is refused when the rows are written.
        if (const auto type = forcedType(forced, in, i)) {
            in.columns[i].type = *type;
            isForced[i] = true;
        }
    }
    // Starts at one for the header, as pass.records does in writeRows, so that the two counts can
    // be compared.
    long records = 1;
    // Takes one record with full checks and messages. It serves the second record, read ahead
    // above, and the records that the last callback below reads singly.
    const auto surveyRecord = [&](const CsvRecord& r) {
        PackInterrupt::check();
        ++records;
        if (r.size() != width) {
            const std::string expected = width == in.headerFields
                                             ? "the header has " + std::to_string(width)
                                             : "line 2 has " + std::to_string(width) +
                                                   " (the row names and the header's " +
                                                   std::to_string(in.headerFields) + ")";
            throw PackError::input(in.path + ": line " + std::to_string(r.line) + ": " +
                                   std::to_string(r.size()) + " fields, but " + expected);
        }
        for (size_t i = 0; i < width; ++i) {
            if (!isForced[i] && !in.nulls.isNull(r.fields[i], r.quoted[i])) {
                inference[i].add(r.fields[i], r.quoted[i]);
            }
        }
    };
    if (more) {
        surveyRecord(record);
        // What one block contributes, kept apart from the totals until it is merged.
        struct Seen {
            std::vector<TypeInference> inference;
            long records = 0;
        };
        // Asked for after the first records have been read, since the choice can depend on the
        // file's first line.
        const char separator = *in.source.separator();
        readInBlocks<Seen>(
            *reader, separator, reading,
            [&](const CsvBlock& block, Seen& seen) {
                // Starts from scratch, whatever the object held before.
                seen.inference.assign(width, TypeInference());
                seen.records = 0;
                CsvBlockParser parser(block, separator);
                CsvFields fields;
                while (parser.next(fields)) {
                    if (fields.size() != width) {
                        // No message is built here: the callback just reports false. The line and
                        // the two widths are named in surveyRecord, which the last callback goes
                        // through.
                        return false;
                    }
                    ++seen.records;
                    for (size_t i = 0; i < width; ++i) {
                        if (!isForced[i] && !in.nulls.isNull(fields.fields[i], fields.quoted[i])) {
                            seen.inference[i].add(fields.fields[i], fields.quoted[i]);
                        }
                    }
                }
                return !parser.failed();
            },
            [&](const Seen& seen) {
                // The totals change here and in surveyRecord, not in the block callback, which
                // writes to its own Seen alone. Keep it so, or blocks handled at the same time
                // would disturb each other.
                records += seen.records;
                for (size_t i = 0; i < width; ++i) {
                    inference[i].merge(seen.inference[i]);
                }
            },
            [&](CsvReader& from) {
                if (!from.next(record)) {
                    return false;
                }
                surveyRecord(record);
                return true;
            });
    }
    // Null fields were not added above, so they have no say in the type.
    for (size_t i = 0; i < width; ++i) {
        if (!isForced[i]) {
            in.columns[i].type = inference[i].type();
        }
    }
    // Taken after the last read: a change during the pass then shows as a difference from
    // `opened`, or as a byte count that is not the file's size.
    in.surveyed.finished = reader->identity();
    in.surveyed.records = records;
    in.surveyed.bytes = reader->bytesRead();
}

// The message of a value the writer refuses, with the file, line and column.
PackError refusedValue(const Input& in, const CsvRecord& record, const FieldError& e) {
    std::string where = in.path + ": line " + std::to_string(record.line) + ": ";
    // The column counts from zero in the error and from one in the message. When it is negative,
    // the message names just the file and line.
    if (e.column() >= 0) {
        where += "column " + std::to_string(e.column() + 1) + " \"" +
                 in.columns[size_t(e.column())].name + "\" (" +
                 FieldParser::typeName(in.columns[size_t(e.column())].type) + "): ";
    }
    return PackError::input(where + e.what());
}

// Second pass over a file: its rows into the table. The first pass settled the types, so the
// file must give the same bytes again: one that changed in between is refused as a whole.
void writeRows(Input& in, JetWriter& writer, const BlockReading& reading) {
    const std::unique_ptr<CsvReader> reader = in.source.open();
    InputPass pass;
    pass.opened = reader->identity();
    CsvRecord record;
    try {
        // The header must have as many fields as in the survey, so an emptied or reshaped file
        // stops here, before its table is begun.
        if (!reader->next(record) || record.size() != in.headerFields) {
            throw changedWhileRead(in);
        }
        writer.beginTable(in.table, in.columns, in.nulls);
        pass.records = 1;
        // A record's line in the message of the size limit, reached while it was added.
        const auto sizeLimit = [&](const PackError& e, long line) {
            // Keeps the kind, so that run treats the error as it would the one without a line.
            return PackError(e.kind(),
                             in.path + ": line " + std::to_string(line) + ": " + e.what());
        };
        const auto writeRecord = [&](const CsvRecord& r) {
            PackInterrupt::check();
            // Stops at the first record beyond the survey's count. Too few records are found by
            // agree() at the end.
            if (++pass.records > in.surveyed.records || r.size() != in.columns.size()) {
                throw changedWhileRead(in);
            }
            try {
                writer.addRow(r);
            } catch (const FieldError& e) {
                throw refusedValue(in, r, e);
            } catch (const PackError& e) {
                throw sizeLimit(e, r.line);
            }
        };
        // The result of one block: `lines` has one entry for each row in `rows`, in the same
        // order, and `cells` is room reused from row to row.
        struct Encoded {
            EncodedRows rows;
            std::vector<long> lines;
            std::vector<Cell> cells;
        };
        // The table as the threads see it: its layout does not change while rows are added.
        const TableLayout table = writer.table();
        // A reference will do here, because the writer replaces its markers in beginTable, which
        // does not run again before this table ends.
        const NullMarkers& nulls = writer.nulls();
        const uint32_t longValueLimit = writer.longValueLimit();
        const char separator = *in.source.separator();
        readInBlocks<Encoded>(
            *reader, separator, reading,
            [&](const CsvBlock& block, Encoded& encoded) {
                encoded.rows.clear();
                encoded.lines.clear();
                CsvBlockParser parser(block, separator);
                CsvFields fields;
                while (parser.next(fields)) {
                    if (fields.size() != table.columns.size()) {
                        // The width is not judged here; writeRecord is where a wrong one is
                        // refused as a changed file.
                        return false;
                    }
                    // Reads the copied layout, the markers and the limit, and writes into
                    // `encoded` alone, so it does not depend on how far the writer has come.
                    JetWriter::encodeRow(table, nulls, longValueLimit, fields, encoded.cells,
                                         encoded.rows);
                    encoded.lines.push_back(fields.line);
                }
                return !parser.failed();
            },
            [&](Encoded& encoded) {
                // Each turn writes the next row of `rows`, so the line at hand is that row's line,
                // and a size limit is reported where it was reached.
                for (const long line : encoded.lines) {
                    if (++pass.records > in.surveyed.records) {
                        throw changedWhileRead(in);
                    }
                    try {
                        writer.addEncoded(encoded.rows);
                    } catch (const PackError& e) {
                        throw sizeLimit(e, line);
                    }
                }
            },
            [&](CsvReader& from) {
                if (!from.next(record)) {
                    return false;
                }
                writeRecord(record);
                return true;
            });
    } catch (const PackError&) {
        // A file that changed can fail in any way; say what happened to it instead.
        if (reader->identity() != in.surveyed.opened) {
            throw changedWhileRead(in);
        }
        // An unchanged file keeps its original error.
        throw;
    }
    writer.endTable();
    pass.finished = reader->identity();
    pass.bytes = reader->bytesRead();
    // Finds what the checks on the way could not: fewer records, another byte count or a changed
    // identity. The rows are in the temporary file by then, but this throw keeps it from being
    // committed.
    if (!InputPass::agree(in.surveyed, pass)) {
        throw changedWhileRead(in);
    }
}

std::map<std::string, JetType> parseTypes(const Options& o) {
    std::map<std::string, JetType> forced;
    for (const std::string& t : o.types) {
        // The last '=' and the first '.' separate the parts, so a column name may hold both:
        // T.a.b=c=Long gives the type Long to the column a.b=c of T.
        const auto eq = t.rfind('=');
        const auto dot = t.find('.');
        // Besides a missing sign, this refuses an empty table (".a=Long"), an empty column
        // ("T.=Long") and a first dot after the last '='.
        if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0 ||
            dot + 1 == eq) {
            throw PackError::input("--type " + t + ": expected TABLE.COLUMN=TYPE");
        }
        const auto type = FieldParser::typeFromName(t.substr(eq + 1));
        if (!type) {
            throw PackError::input("--type " + t + ": unknown type \"" + t.substr(eq + 1) +
                                   "\" (Byte, Integer, Long, Single, Double, Currency, Boolean, "
                                   "DateTime, Text or Memo)");
        }
        // When the same key is given twice, the later type replaces the earlier one.
        forced[t.substr(0, eq)] = *type;
    }
    return forced;
}

// Has to run after survey, which fills `columns` and `given`. It matches names by the same rule as
// forcedType, so an option that took effect nowhere is reported here.
void checkTypesUsed(const std::map<std::string, JetType>& forced,
                    const std::vector<Input>& inputs) {
    for (const auto& [key, type] : forced) {
        const auto dot = key.find('.');
        bool found = false;
        for (const Input& in : inputs) {
            for (size_t i = 0; i < in.columns.size(); ++i) {
                found = found || (sameName(key.substr(0, dot), in.table) &&
                                  (sameName(key.substr(dot + 1), in.columns[i].name) ||
                                   sameName(key.substr(dot + 1), in.given[i])));
            }
        }
        if (!found) {
            throw PackError::input("--type " + key + ": no such table and column among the inputs");
        }
    }
}

// The current local time as a Jet date, to the second.
double jetNow() {
    using namespace std::chrono;
    const sys_seconds now = floor<seconds>(system_clock::now());
    // The offset from UTC in effect now, from the C library's time zone rules.
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // At 12:00 UTC in a zone two hours ahead, tm_gmtoff is 7200 and localNow reads 14:00: a
    // sys_seconds by type, but holding local time.
    const sys_seconds localNow = now + seconds(local.tm_gmtoff);
    // The days from 1899-12-30 to 1970-01-01, which are 25569. Noon on 1970-01-02 thus gives 25569
    // + 1.5 = 25570.5.
    const days clockEpoch = sys_days{} - kJetDayZero;
    return (clockEpoch + JetDays(localNow.time_since_epoch())).count();
}

void writeDatabase(Options& o, const PackTuning& tuning) {
    // Comes first, so that a malformed --type fails before an input is read.
    const auto forced = parseTypes(o);
    // OUT by the rule of every written file: never an input, never a FIFO or a device, and a
    // file is replaced only by the complete database.
    WriteTarget target(QFile::decodeName(o.output.c_str()));
    if (target.kind() == WriteTarget::Kind::Folder) {
        throw PackError::input(o.output + " is a folder; name the database file to write");
    }
    if (target.kind() == WriteTarget::Kind::Special) {
        throw PackError::input(o.output +
                               " is not a regular file (a FIFO, a device or a socket); name a "
                               "file for the database");
    }
    // The output may name an input through another name or a link; replacing it would lose it.
    QStringList inputs;
    for (const Input& in : o.inputs) {
        inputs << QFile::decodeName(in.path.c_str());
    }
    if (const QString input = target.protectedAmong(inputs); !input.isEmpty()) {
        throw PackError::input(o.output + " is the input " + std::string(QFile::encodeName(input)) +
                               "; name another file for the database");
    }
    struct stat named {};
    // Checked before the inputs are read, so that the refusal does not wait for them. lstat does
    // not follow links, so a link that leads nowhere also counts as existing.
    if (!o.force && ::lstat(o.output.c_str(), &named) == 0) {
        throw PackError::input(o.output + " already exists; use --force to replace it");
    }
    // The inputs are surveyed before the temporary file is created, so a fault found in the last
    // of them leaves no output to undo.
    for (Input& in : o.inputs) {
        survey(in, forced, tuning.reading);
    }
    checkTypesUsed(forced, o.inputs);
    if (target.begin(inputs, {.replaceReadOnly = true}) != WriteTarget::Step::Done) {
        throw PackError::io(o.output + ": cannot create a temporary file in " +
                            std::string(QFile::encodeName(target.folder())) + ": " +
                            std::strerror(target.error()));
    }
    PageFile file(std::string(QFile::encodeName(target.contentPath())));
    // A creation time in `tuning` takes the place of the clock.
    JetWriter writer(file, tuning.created ? *tuning.created : jetNow());
    for (Input& in : o.inputs) {
        writeRows(in, writer, tuning.reading);
    }
    PackInterrupt::check();
    // finish() needs the rows of all tables, and the file is closed before commit, so that what is
    // put into place is complete.
    writer.finish();
    file.close();
    // The last point at which a signal can still leave the output as it was; commit follows.
    PackInterrupt::check();
    switch (target.commit(o.force)) {
        case WriteTarget::Step::Done:
            return;
        // A file can appear at the path between the lstat check above and this point, so commit
        // has to look again.
        case WriteTarget::Step::Exists:
            throw PackError::input(o.output + " already exists; use --force to replace it");
        default:
            throw PackError::io(o.output +
                                (target.inPlace()
                                     ? ": cannot write the finished database over the file: "
                                     : ": cannot move the finished database into place: ") +
                                std::strerror(target.error()));
    }
}

// Help or version text on `out`, or exit status 3 with a message when it could not be written
// (a pipe whose reader left, a full disk).
int printed(std::ostream& out, std::ostream& err, const std::string& text) {
    // Cleared so that an error left over from an earlier call is not given as the cause.
    errno = 0;
    out << text;
    // The text can sit in the stream's buffer, so without the flush a failed write could escape
    // the test below.
    out.flush();
    if (out) {
        return 0;
    }
    // A stream can fail without setting errno; EIO then stands for the unknown cause.
    const int e = errno != 0 ? errno : EIO;
    err << "kestrix-pack: standard output could not be written: " << std::strerror(e) << "\n";
    return PackError::kExitIo;
}

int interrupted(std::ostream& err) {
    err << "kestrix-pack: " << (PackInterrupt::noted() == SIGTERM ? "terminated" : "interrupted")
        << "; nothing was written\n";
    return PackInterrupt::exitStatus();
}

}  // namespace

// The type names are written out here and again in parseTypes' message, so a new type has to be
// added in both places.
std::string PackCommand::usage() {
    return "Usage: kestrix-pack [--force] [--type TABLE.COLUMN=TYPE]... OUT.mdb FILE.csv...\n"
           "\n"
           "Writes a Jet 4 (Access 2000) database with one table per CSV file. A table takes\n"
           "the file's name without .csv (.tsv, .txt); NAME=FILE.csv names it explicitly.\n"
           "A file may also be a pipe or FIFO, read once (T=/dev/stdin, or T=-).\n"
           "\n"
           "  --force        replace OUT.mdb when it exists\n"
           "  --type T.C=TY  store column C of table T as TY: Byte, Integer, Long, Single,\n"
           "                 Double, Currency, Boolean, DateTime, Text or Memo\n"
           "  --null TEXT    an unquoted TEXT is Null (repeatable; instead of NA)\n"
           "  --na TEXT      the same as --null TEXT\n"
           "  --separator S  fields are separated by S (one character, or tab)\n"
           "  --delimiter S  the same as --separator S\n"
           "  --help         show this help\n"
           "  --version      show the version\n"
           "\n"
           "Column types are inferred unless given: Long when every value is a whole number\n"
           "within 32 bits, Double when every value is a number, else Text (255) or Memo.\n"
           "Only unquoted values make a number: a column with a quoted value (\"00123\") or a\n"
           "number with a leading zero (00123, -007) is Text, which keeps it as written.\n"
           "A whole number that a Double cannot hold exactly (such as 9007199254740993)\n"
           "makes its column Text, so that no two values merge.\n"
           "An empty unquoted field is Null, and so is an unquoted NA; \"\" is the empty text.\n"
           "A file named .tsv or .txt, or whose first line holds tabs and no comma, is\n"
           "tab-separated. An empty first column name (R's row names) becomes row_names,\n"
           "and a '.' in a column name becomes '_' (adj.P.Val is stored as adj_P_Val).\n"
           "Exit status: 0 success, 2 bad usage or input (also a file that changed while\n"
           "it was read), 3 read or write failure, 130 interrupted (Ctrl+C).\n";
}

int PackCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const PackTuning& tuning) {
    try {
        const PackOptions given = PackOptions::parse(args);
        if (given.action == PackOptions::Action::Help) {
            return printed(out, err, usage());
        }
        if (given.action == PackOptions::Action::Version) {
            out << versionText("kestrix-pack");
            return 0;
        }
        // `err` also receives the notes about renamed columns, which keeps them apart from
        // standard output.
        Options o = inputsFrom(given, err);
        writeDatabase(o, tuning);
        return 0;
    } catch (const PackInterrupted&) {
        return interrupted(err);
    } catch (const PackError& e) {
        // A signal can also end a blocking read of a pipe with a failure.
        if (PackInterrupt::noted() != 0) {
            return interrupted(err);
        }
        err << "kestrix-pack: " << e.what() << "\n";
        // The hint goes with a nearly empty command line; with two or more arguments the message
        // stands alone.
        if (e.kind() == PackError::Kind::Input && args.size() < 2) {
            err << "Try 'kestrix-pack --help'.\n";
        }
        return e.exitStatus();
    } catch (const std::bad_alloc&) {
        err << "kestrix-pack: out of memory\n";
        // Running out of memory shares the exit status of read and write failures.
        return PackError::kExitIo;
    }
}

}  // namespace kestrix::pack
