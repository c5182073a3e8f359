// kestrix-pack's CSV reader and type inference: the input taken as a CSV file, every record
// read, each column's type inferred and every value parsed as that type; then the whole file
// packed and the database read back, with the row count it must have.
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTempFile.h"
#include "db/DbError.h"
#include "db/JetFile.h"
#include "pack/CsvReader.h"
#include "pack/FieldParser.h"
#include "pack/PackCommand.h"
#include "pack/PackError.h"
#include "pack/TypeInference.h"

namespace {

using kestrix::pack::CsvReader;
using kestrix::pack::CsvRecord;
using kestrix::pack::FieldParser;
using kestrix::pack::TypeInference;

[[noreturn]] void fail(const char* what, const std::string& value) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, value.c_str());
    std::abort();
}

// Reads every record; the number of data rows, or -1 when the reader refuses the file.
long readAndInfer(const std::string& path) {
    std::vector<TypeInference> inference;
    std::vector<std::vector<std::string>> values;
    long rows = 0;
    try {
        CsvReader reader(path);
        // As kestrix-pack reads a .csv file whose first line holds tabs and no comma.
        if (reader.firstLineLooksTabSeparated()) {
            reader.setSeparator('\t');
        }
        CsvRecord record;
        bool header = true;
        while (reader.next(record)) {
            if (record.size() > record.fields.size() || record.size() > record.quoted.size()) {
                fail("a record counts more fields than it holds", std::to_string(record.size()));
            }
            if (header) {
                inference.resize(record.size());
                values.resize(record.size());
                header = false;
                continue;
            }
            ++rows;
            for (std::size_t i = 0; i < record.size() && i < inference.size(); ++i) {
                const std::string& v = record.fields[i];
                if (v.empty() && !record.quoted[i]) {
                    continue;  // Null
                }
                inference[i].add(v);
                if (values[i].size() < 64) {
                    values[i].push_back(v);
                }
            }
        }
    } catch (const kestrix::pack::PackError&) {
        return -1;
    }
    for (std::size_t i = 0; i < inference.size(); ++i) {
        const kestrix::JetType type = inference[i].type();
        for (const std::string& v : values[i]) {
            if (type == kestrix::JetType::LongInteger) {
                const auto n = FieldParser::wholeNumber(v);
                if (!n || *n < INT32_MIN || *n > INT32_MAX) {
                    fail("a value of a Long column is no 32-bit whole number", v);
                }
            } else if (type == kestrix::JetType::Double && !FieldParser::number(v)) {
                fail("a value of a Double column is no number", v);
            }
        }
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzTempFile csv(".csv", data, size);
    const long rows = readAndInfer(csv.path());

    const std::string mdb = fuzzScratchPath(".mdb");
    std::ostringstream out, err;
    const int status = kestrix::pack::PackCommand::run({mdb, "Results=" + csv.path()}, out, err);
    if (status != 0) {
        std::remove(mdb.c_str());
        // Status 2 is taken as a refusal of the input and ends the run quietly; any other failure
        // aborts. The output is removed first, because nothing after the abort would do it.
        if (status != 2) {
            fail("packing failed other than for its input", err.str());
        }
        return 0;
    }
    if (rows < 0) {
        fail("a file the reader refuses was packed", csv.path());
    }
    try {
        kestrix::JetFile file(mdb);
        long read = 0;
        // The rows of all tables are summed. Only Results was packed, so the sum must equal the
        // records counted in the separate reading of the same CSV.
        for (std::size_t i = 0; i < file.tables().size(); ++i) {
            file.readRows(i, [&read](const std::vector<kestrix::JetCell>&) { ++read; });
        }
        if (read != rows) {
            fail("the packed table does not hold every record", std::to_string(read));
        }
    } catch (const kestrix::DbError& e) {
        fail("a packed file cannot be read back", e.message().toStdString());
    }
    std::remove(mdb.c_str());
    return 0;
}
