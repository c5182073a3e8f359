// Table definitions: the input taken as the bytes of one table definition (TDEF), as libmdb
// reads them. The check runs on them as Jet 3, Jet 4 and ACE; then they replace the definition
// of the one user table of a small packed database, which is opened and read in full.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTempFile.h"
#include "db/DbError.h"
#include "db/DefinitionCheck.h"
#include "db/JetFile.h"
#include "format/JetType.h"
#include "pack/PackCommand.h"

namespace {

constexpr std::size_t kPage = 4096;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// A table with a column of each type kestrix-pack writes, a Null in each, packed once. The
// seeds in corpus/definition are its definition and ones like it.
struct Base {
    std::vector<std::uint8_t> bytes;
    std::size_t definition = 0;  // the user table's definition page
};

const Base& base() {
    static const Base b = [] {
        const std::string csv =
            "ID,B,Y,I,C,D,S,X,T,M\n"
            "1,7,true,-3,2.5,2003-01-31,0.5,-0.25,text,a memo\n"
            "2,,false,,,,,,,\n"
            "3,255,true,32767,-1,1899-12-30 14:05:09,1E-05,6.614E-13,\"it's\",\"\"\n";
        const FuzzTempFile input(".csv", reinterpret_cast<const std::uint8_t*>(csv.data()),
                                 csv.size());
        const std::string mdb = fuzzScratchPath(".mdb");
        std::ostringstream out, err;
        const std::vector<std::string> args = {
            "--type", "Results.B=Byte",     "--type", "Results.Y=Boolean",
            "--type", "Results.I=Integer",  "--type", "Results.C=Currency",
            "--type", "Results.D=DateTime", "--type", "Results.S=Single",
            "--type", "Results.M=Memo",     mdb,      "Results=" + input.path()};
        if (kestrix::pack::PackCommand::run(args, out, err) != 0) {
            fail(err.str().c_str());
        }
        Base made;
        std::ifstream file(mdb, std::ios::binary);
        made.bytes.assign(std::istreambuf_iterator<char>(file), {});
        std::remove(mdb.c_str());
        for (std::size_t p = 3; p < made.bytes.size() / kPage; ++p) {
            if (made.bytes[p * kPage] == 0x02 && made.bytes[p * kPage + 40] == 0x4E) {
                made.definition = p;
            }
        }
        if (made.definition == 0) {
            fail("the packed database has no user table");
        }
        return made;
    }();
    return b;
}

// What an accepted definition promises the reader, checked apart from how the check works.
void verifyAccepted(const std::vector<kestrix::StoredColumn>& columns, int pageSize) {
    std::set<int> numbers;
    std::set<int> places;
    for (const kestrix::StoredColumn& c : columns) {
        if (c.name.empty() || c.name.size() > 4 * 64 || !numbers.insert(c.number).second ||
            c.number > 255) {
            fail("an accepted column has no name, a long one, or a number used twice");
        }
        if (!c.fixed && !places.insert(c.varIndex).second) {
            fail("two accepted variable-length columns share a place");
        }
        if (c.fixed && c.fixedOffset + c.length > pageSize) {
            fail("an accepted fixed-length column lies outside a page");
        }
        const kestrix::JetType type = kestrix::jetTypeFromCode(c.type);
        if (kestrix::isLongValue(type) && c.fixed) {
            fail("an accepted Memo or OLE column is fixed");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrix::DefinitionCheck;
    for (const int version : {kJet3, kJet4, kFirstAce}) {
        std::vector<kestrix::StoredColumn> columns;
        if (problem(data, size, version, &columns) == nullptr) {
            verifyAccepted(columns, version == kJet3 ? 2048 : 4096);
        }
    }
    // As the definition of a real table: what passes the check must read without a fault.
    const Base& b = base();
    if (size > kPage) {
        return 0;
    }
    std::vector<std::uint8_t> file = b.bytes;
    std::fill_n(file.begin() + std::ptrdiff_t(b.definition * kPage), kPage, 0);
    std::copy(data, data + size, file.begin() + std::ptrdiff_t(b.definition * kPage));
    const FuzzTempFile mdb(".mdb", file.data(), file.size());
    try {
        kestrix::JetFile jet(mdb.path());
        for (std::size_t i = 0; i < jet.tables().size(); ++i) {
            try {
                std::size_t cells = 0;
                jet.readRows(
                    i, [&cells](const std::vector<kestrix::JetCell>& row) { cells += row.size(); });
            } catch (const kestrix::DbError&) {
                continue;  // damaged rows: a good outcome
            }
        }
    } catch (const kestrix::DbError&) {
        // A refused file is a good outcome; only crashes, hangs and leaks are faults.
    }
    return 0;
}
