#include "pack/PackCommand.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>

#include "db/WriteTarget.h"
#include "format/JetDate.h"
#include "pack/CsvReader.h"
#include "pack/CsvSource.h"
#include "pack/FieldError.h"
#include "pack/FieldParser.h"
#include "pack/IndexKey.h"
#include "pack/JetWriter.h"
#include "pack/PackError.h"
#include "pack/PackOptions.h"
#include "pack/PageFile.h"
#include "pack/TypeInference.h"

namespace kestrix::pack {

namespace {

struct Input {
    std::string table;
    std::string path;
    CsvSource source;
    std::vector<ColumnDeclaration> columns;
    std::vector<uint8_t> nameKey;  // the table's place in the catalog index
};

struct Options {
    bool force = false;
    std::vector<std::string> types;
    std::string output;
    std::vector<Input> inputs;
};

bool sameName(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Why Access would refuse `name` for a table or column, or nothing when it is fine.
std::optional<std::string> nameProblem(const std::string& name) {
    if (name.empty()) {
        return "the name is empty";
    }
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
        if (static_cast<unsigned char>(c) < 0x20) {
            return "the name holds a control character";
        }
    }
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && sameName(name.substr(name.size() - 4), ".csv")) {
        name.resize(name.size() - 4);
    }
    return name;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The folder of a file path: where the output's temporary files go.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The inputs and the output named by the positional arguments, with their table names checked.
Options inputsFrom(const PackOptions& given) {
    Options o;
    o.force = given.force;
    o.types = given.types;
    const std::vector<std::string>& positional = given.positional;
    if (positional.size() < 2) {
        throw PackError::input(positional.empty() ? "missing OUT.mdb and the CSV files"
                                                  : "missing the CSV files");
    }
    o.output = positional[0];
    for (size_t i = 1; i < positional.size(); ++i) {
        const std::string& a = positional[i];
        const auto eq = a.find('=');
        const bool named =
            eq != std::string::npos && !isFile(a) && a.substr(0, eq).find('/') == std::string::npos;
        const std::string path = named ? a.substr(eq + 1) : a;
        Input in{named ? a.substr(0, eq) : baseName(a),
                 path,
                 CsvSource(path, folderOf(o.output)),
                 {},
                 {}};
        // The catalog index sorts table names, so each character needs its place in the order.
        auto problem = nameProblem(in.table);
        if (!problem) {
            problem = IndexKey::unsortable(in.table);
        }
        if (problem) {
            throw PackError::input(in.path + ": table name \"" + in.table + "\": " + *problem);
        }
        if (in.table.size() >= 4 && sameName(in.table.substr(0, 4), "MSys")) {
            throw PackError::input(in.path + ": table name \"" + in.table +
                                   "\": names starting with MSys are kept for system tables");
        }
        IndexKey::appendText(in.nameKey, in.table);
        for (const Input& other : o.inputs) {
            if (sameName(other.table, in.table)) {
                throw PackError::input(in.path + ": table name \"" + in.table +
                                       "\" is already used by " + other.path);
            }
            // The index holds each name once; Access takes such names for the same one.
            if (other.nameKey == in.nameKey) {
                throw PackError::input(in.path + ": table name \"" + in.table +
                                       "\" sorts as the same name as \"" + other.table + "\" of " +
                                       other.path + " in Access's General sort order");
            }
        }
        o.inputs.push_back(std::move(in));
    }
    return o;
}

// First pass over a file: checks its shape and settles each column's type.
void survey(Input& in, const std::map<std::string, JetType>& forced) {
    const std::unique_ptr<CsvReader> reader = in.source.open();
    CsvRecord record;
    if (!reader->next(record)) {
        throw PackError::input(in.path +
                               ": line 1: the file is empty; the first line must name the columns");
    }
    std::vector<TypeInference> inference(record.size());
    std::vector<bool> isForced(record.size(), false);
    for (size_t i = 0; i < record.size(); ++i) {
        const std::string& name = record.fields[i];
        if (const auto problem = nameProblem(name)) {
            throw PackError::input(in.path + ": line 1: column " + std::to_string(i + 1) + " \"" +
                                   name + "\": " + *problem);
        }
        for (const ColumnDeclaration& c : in.columns) {
            if (sameName(c.name, name)) {
                throw PackError::input(in.path + ": line 1: column " + std::to_string(i + 1) +
                                       " \"" + name + "\" repeats the column \"" + c.name + "\"");
            }
        }
        ColumnDeclaration column{name, JetType::Text};
        for (const auto& [key, type] : forced) {
            const auto dot = key.find('.');
            if (sameName(key.substr(0, dot), in.table) && sameName(key.substr(dot + 1), name)) {
                column.type = type;
                isForced[i] = true;
            }
        }
        in.columns.push_back(column);
    }
    const size_t width = record.size();
    while (reader->next(record)) {
        if (record.size() != width) {
            throw PackError::input(in.path + ": line " + std::to_string(record.line) + ": " +
                                   std::to_string(record.size()) + " fields, but the header has " +
                                   std::to_string(width));
        }
        for (size_t i = 0; i < width; ++i) {
            if (!isForced[i] && (record.quoted[i] || !record.fields[i].empty())) {
                inference[i].add(record.fields[i]);
            }
        }
    }
    for (size_t i = 0; i < width; ++i) {
        if (!isForced[i]) {
            in.columns[i].type = inference[i].type();
        }
    }
}

std::map<std::string, JetType> parseTypes(const Options& o) {
    std::map<std::string, JetType> forced;
    for (const std::string& t : o.types) {
        const auto eq = t.rfind('=');
        const auto dot = t.find('.');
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
        forced[t.substr(0, eq)] = *type;
    }
    return forced;
}

void checkTypesUsed(const std::map<std::string, JetType>& forced,
                    const std::vector<Input>& inputs) {
    for (const auto& [key, type] : forced) {
        const auto dot = key.find('.');
        bool found = false;
        for (const Input& in : inputs) {
            for (const ColumnDeclaration& c : in.columns) {
                found = found || (sameName(key.substr(0, dot), in.table) &&
                                  sameName(key.substr(dot + 1), c.name));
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
    const sys_seconds localNow = now + seconds(local.tm_gmtoff);
    const days clockEpoch = sys_days{} - kJetDayZero;
    return (clockEpoch + JetDays(localNow.time_since_epoch())).count();
}

void writeDatabase(Options& o) {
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
    if (!o.force && ::lstat(o.output.c_str(), &named) == 0) {
        throw PackError::input(o.output + " already exists; use --force to replace it");
    }
    for (Input& in : o.inputs) {
        survey(in, forced);
    }
    checkTypesUsed(forced, o.inputs);
    if (target.begin(inputs, {.replaceReadOnly = true}) != WriteTarget::Step::Done) {
        throw PackError::io(o.output + ": cannot create a temporary file in " +
                            std::string(QFile::encodeName(target.folder())) + ": " +
                            std::strerror(target.error()));
    }
    PageFile file(std::string(QFile::encodeName(target.contentPath())));
    JetWriter writer(file, jetNow());
    CsvRecord record;
    for (Input& in : o.inputs) {
        const std::unique_ptr<CsvReader> reader = in.source.open();
        reader->next(record);
        writer.beginTable(in.table, in.columns);
        while (reader->next(record)) {
            if (record.size() != in.columns.size()) {
                throw PackError::input(in.path + ": line " + std::to_string(record.line) +
                                       ": the file changed while it was being read");
            }
            try {
                writer.addRow(record);
            } catch (const FieldError& e) {
                std::string where = in.path + ": line " + std::to_string(record.line) + ": ";
                if (e.column() >= 0) {
                    where += "column " + std::to_string(e.column() + 1) + " \"" +
                             in.columns[size_t(e.column())].name + "\" (" +
                             FieldParser::typeName(in.columns[size_t(e.column())].type) + "): ";
                }
                throw PackError::input(where + e.what());
            } catch (const PackError& e) {
                // The size limit, reached while this row was added.
                throw PackError(
                    e.kind(), in.path + ": line " + std::to_string(record.line) + ": " + e.what());
            }
        }
        writer.endTable();
    }
    writer.finish();
    file.close();
    switch (target.commit(o.force)) {
        case WriteTarget::Step::Done:
            return;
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

}  // namespace

std::string PackCommand::usage() {
    return "Usage: kestrix-pack [--force] [--type TABLE.COLUMN=TYPE]... OUT.mdb FILE.csv...\n"
           "\n"
           "Writes a Jet 4 (Access 2000) database with one table per CSV file. A table takes\n"
           "the file's name without .csv; NAME=FILE.csv names it explicitly. A file may\n"
           "also be a pipe or FIFO, read once (T=/dev/stdin).\n"
           "\n"
           "  --force        replace OUT.mdb when it exists\n"
           "  --type T.C=TY  store column C of table T as TY: Byte, Integer, Long, Single,\n"
           "                 Double, Currency, Boolean, DateTime, Text or Memo\n"
           "  --help         show this help\n"
           "  --version      show the version\n"
           "\n"
           "Column types are inferred unless given: Long when every value is a whole number\n"
           "within 32 bits, Double when every value is a number, else Text (255) or Memo.\n"
           "An empty unquoted field is Null; \"\" is the empty text.\n"
           "Exit status: 0 success, 2 bad usage or input, 1 read or write failure.\n";
}

int PackCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const PackOptions given = PackOptions::parse(args);
        if (given.action == PackOptions::Action::Help) {
            out << usage();
            return 0;
        }
        if (given.action == PackOptions::Action::Version) {
            out << "kestrix-pack " << KESTRIX_VERSION << "\n";
            return 0;
        }
        Options o = inputsFrom(given);
        writeDatabase(o);
        return 0;
    } catch (const PackError& e) {
        err << "kestrix-pack: " << e.what() << "\n";
        if (e.kind() == PackError::Kind::Input && args.size() < 2) {
            err << "Try 'kestrix-pack --help'.\n";
        }
        return e.exitStatus();
    } catch (const std::bad_alloc&) {
        err << "kestrix-pack: out of memory\n";
        return 1;
    }
}

}  // namespace kestrix::pack
