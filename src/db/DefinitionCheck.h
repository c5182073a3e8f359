#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct S_MdbTableDef;

namespace kestrix {

// One column as a table definition stores it.
struct StoredColumn {
    std::string name;       // UTF-8
    std::uint8_t type = 0;  // the type byte
    int number = 0;         // the column's number, deleted columns counted
    int varIndex = 0;       // its place among a row's variable-length fields
    bool fixed = false;     // kept at a fixed offset of the row
    bool calculated = false;
    int fixedOffset = 0;
    int length = 0;
};

// A table definition (TDEF) checked for what Access never writes: libmdb reads whatever the
// bytes say, so one damaged byte can rename a column, move it onto another column's bytes or
// onto another column's null bit, and the rows read silently wrong.
namespace DefinitionCheck {

// Fills `into` (one page) with page `page`; false when it cannot be read.
using PageReader = std::function<bool(std::int64_t page, unsigned char* into)>;

// The bytes of the definition that starts on `firstPage`, joined as libmdb reads them: the
// first page, then each further page it points to without that page's 8-byte header, up to
// the length the definition states. Empty when a page cannot be read, is no definition page
// or the pages run out.
std::vector<unsigned char> gather(std::int64_t firstPage, int pageSize, std::int64_t pageCount,
                                  const PageReader& readPage);

// The Jet versions a file's header names (mdbtools' MDB_VER_*): Jet 3 (2048-byte pages),
// Jet 4, and from 2 on the ACE formats of .accdb files.
inline constexpr int kJet3 = 0;
inline constexpr int kJet4 = 1;
inline constexpr int kFirstAce = 2;

// What the definition, in a file of Jet version `version`, holds that Access never writes (a
// short phrase), or null when nothing. `columns`, when given, receives the columns in stored
// order.
const char* problem(const unsigned char* bytes, std::size_t size, int version,
                    std::vector<StoredColumn>* columns = nullptr);

// For the definition libmdb read as `table` from the file open read-only at `fd`: checks its
// bytes, then has libmdb read the columns (mdb_read_columns), which must be the ones checked.
// False when the definition is unsound or libmdb reads it otherwise. `columns`, when given,
// receives the columns checked, in libmdb's order.
bool readColumns(S_MdbTableDef& table, int fd, std::int64_t pageCount,
                 std::vector<StoredColumn>* columns = nullptr);

}  // namespace DefinitionCheck

}  // namespace kestrix
