#include "db/DefinitionCheck.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ templates in glib reject.
#include <glib.h>
#include <mdbtools.h>

#include <unistd.h>
#include <algorithm>
#include <utility>

#include "format/JetTextCodec.h"
#include "format/JetType.h"
#include "format/LittleEndian.h"

namespace kestrix::DefinitionCheck {

namespace {

// Where a definition keeps what the check reads, in Jet 3 and in Jet 4 (and later) files.
struct Layout {
    int rowCountOffset;  // where a data page keeps its row count; its row slots follow
    int tableType, maxColumns, varColumns, columnCount, logicalIndexes, realIndexes;
    int columnsStart, realIndexEntry, columnEntry;
    // Within one column's entry; -1 where the version keeps no such byte.
    int number, varIndex, precision, scale, flags, extraFlags, fixedOffset, length;
    int nameLengthSize, realIndexDefinition, logicalIndexDefinition;
};
constexpr Layout kJet3Layout{8, 20, 21, 23, 25, 27, 31, 43, 8,  18, 1,
                             3, -1, -1, 13, -1, 14, 16, 1,  39, 20};
constexpr Layout kJet4Layout{12, 40, 41, 43, 45, 47, 51, 63, 12, 25, 5,
                             7,  11, 12, 15, 16, 21, 23, 2,  52, 28};

static_assert(kJet3 == MDB_VER_JET3 && kJet4 == MDB_VER_JET4 && kFirstAce == MDB_VER_ACCDB_2007);

constexpr std::uint8_t kFixedFlag = 0x01;
constexpr std::uint8_t kAutoNumberFlag = 0x04;
constexpr std::uint8_t kCompressedText = 0x01;  // extra flags: Unicode compression
constexpr std::uint8_t kCalculated = 0xC0;      // extra flags: a calculated column
constexpr int kMaxColumns = 255;
constexpr int kMaxNameLength = 64;
constexpr int kMaxDecimalPrecision = 28;

// Reads forward through the definition, never past its end.
class Cursor {
public:
    Cursor(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    // The next `n` bytes, or null when fewer are left.
    const unsigned char* take(std::uint64_t n) {
        if (n > size_ - pos_) {
            return nullptr;
        }
        const unsigned char* p = bytes_ + pos_;
        pos_ += std::size_t(n);
        return p;
    }
    std::size_t position() const { return pos_; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Type bytes of .accdb files only: a 64-bit whole number and an extended date.
constexpr std::uint8_t kLargeNumber = 0x13;
constexpr std::uint8_t kExtendedDate = 0x14;

// Whether a column of a user table can have the type byte: the types Kestrix decodes, the
// complex type and the two above only in .accdb files.
bool knownType(std::uint8_t code, bool ace) {
    if (code == kLargeNumber || code == kExtendedDate || code == jetTypeCode(JetType::Complex)) {
        return ace;
    }
    return jetTypeFromCode(code) != JetType::Unknown;
}

// The bytes a value of a fixed-size type takes; 0 for the others.
int sizeOfType(std::uint8_t code) {
    return code == kLargeNumber ? 8 : code == kExtendedDate ? 42 : fixedSize(jetTypeFromCode(code));
}

bool forbiddenInName(char32_t c) {
    return c < 0x20 || c == U'.' || c == U'!' || c == U'`' || c == U'[' || c == U']';
}

// Whether a column name's stored bytes make a name Jet allows: 1 to 64 characters, none a
// control character or one of . ! ` [ ], the first no space. Its UTF-8 goes to `utf8`.
bool validName(const unsigned char* p, std::size_t n, bool jet3, std::string& utf8) {
    utf8.clear();
    if (jet3) {
        if (n == 0 || n > std::size_t(kMaxNameLength) || p[0] == ' ') {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (forbiddenInName(p[i])) {
                return false;
            }
        }
        JetTextCodec::decodeJet3(utf8, p, n);
        return true;
    }
    // Two bytes a character; FF FE would be read as compressed text, which names never are.
    if (n == 0 || n % 2 != 0 || n > std::size_t(2 * kMaxNameLength) || readLe16(p) == ' ' ||
        readLe16(p) == 0xFEFF) {
        return false;
    }
    for (std::size_t i = 0; i < n; i += 2) {
        const char16_t unit = readLe16(p + i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= n || readLe16(p + i + 2) < 0xDC00 || readLe16(p + i + 2) > 0xDFFF) {
                return false;
            }
            i += 2;
        } else if ((unit >= 0xDC00 && unit <= 0xDFFF) || forbiddenInName(unit)) {
            return false;
        }
    }
    JetTextCodec::decodeJet4(utf8, p, n);
    return true;
}

bool sameNameAscii(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// What one column's entry holds that Access never writes; null when nothing.
const char* columnProblem(const unsigned char* e, const Layout& l, int version, int maxColumns,
                          int varColumns, StoredColumn& column) {
    const bool jet3 = version == kJet3;
    column.type = e[0];
    column.number = readLe16(e + l.number);
    column.varIndex = readLe16(e + l.varIndex);
    column.fixed = (e[l.flags] & kFixedFlag) != 0;
    column.fixedOffset = readLe16(e + l.fixedOffset);
    column.length = readLe16(e + l.length);
    const std::uint8_t extra = jet3 ? 0 : e[l.extraFlags];
    column.calculated = (extra & kCalculated) != 0;
    if (!knownType(column.type, version >= kFirstAce)) {
        return "a column has a type byte Jet does not have";
    }
    if (column.number >= maxColumns) {
        return "a column number is out of range";
    }
    const JetType type = jetTypeFromCode(column.type);
    if (column.calculated && version < kFirstAce) {
        return "a column is calculated in a file before calculated columns";
    }
    // A calculated Yes/No keeps its result in a field of its own, as every calculated column
    // does; only a plain one lives in the null mask.
    if (isInNullMask(type) && !column.calculated &&
        (!column.fixed || column.length != 1 || column.fixedOffset != 0)) {
        return "a Yes/No column is kept as a field of its own";
    }
    if (isInNullMask(type) && column.calculated && column.fixed) {
        return "a calculated Yes/No column is kept in the null mask";
    }
    // A complex column holds the number of its rows in another table, given by Access.
    if (type == JetType::Complex && (e[l.flags] & kAutoNumberFlag) == 0) {
        return "a complex column has no number of its own";
    }
    if (isLongValue(type) && (column.fixed || column.length != 0)) {
        return "a Memo or OLE column has a length";
    }
    if ((extra & kCompressedText) != 0 && type != JetType::Text && type != JetType::Memo) {
        return "a column that holds no text is compressed as text";
    }
    // A fixed-size type keeps its size, also stored as a variable-length field, except in a
    // calculated column and in the shorter Decimal of later Access versions.
    const int size = sizeOfType(column.type);
    if (size > 0 && !isInNullMask(type) && column.length != size &&
        (column.fixed || (!column.calculated && type != JetType::Decimal))) {
        return "a column's length does not fit its type";
    }
    if (column.fixed && !isInNullMask(type) && column.length == 0) {
        return "a fixed-length column has no length";
    }
    if (!column.fixed && column.varIndex >= varColumns) {
        return "a variable-length column's place is out of range";
    }
    if (type == JetType::Decimal && !jet3 && (extra & kCalculated) == 0 &&
        (e[l.precision] == 0 || e[l.precision] > kMaxDecimalPrecision ||
         e[l.scale] > e[l.precision])) {
        return "a Decimal column's precision or scale is out of range";
    }
    return nullptr;
}

// What the columns hold together that Access never writes: numbers or places given twice,
// fixed-length fields that overlap, leave gaps or run past a row; null when nothing.
const char* layoutProblem(const std::vector<StoredColumn>& columns, int deleted, int varColumns,
                          int maxRow) {
    std::vector<int> numbers;
    std::vector<int> places;
    std::vector<std::pair<int, int>> spans;
    for (const StoredColumn& c : columns) {
        numbers.push_back(c.number);
        if (!c.fixed) {
            places.push_back(c.varIndex);
        } else if (!isInNullMask(jetTypeFromCode(c.type))) {
            spans.emplace_back(c.fixedOffset, c.length);
        }
    }
    std::sort(numbers.begin(), numbers.end());
    if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) {
        return "two columns have the same number";
    }
    std::sort(places.begin(), places.end());
    if (std::adjacent_find(places.begin(), places.end()) != places.end()) {
        return "two variable-length columns have the same place";
    }
    // Every variable-length column counts, and a deleted one may still count.
    if (int(places.size()) > varColumns || varColumns > int(places.size()) + deleted) {
        return "its variable-length columns do not add up";
    }
    // Access lays the fixed-length fields end to end from the row's start; only a deleted
    // column leaves a gap.
    std::sort(spans.begin(), spans.end());
    int end = 0;
    for (const auto& [offset, length] : spans) {
        if (offset < end) {
            return "two fixed-length columns overlap";
        }
        if (offset > end && deleted == 0) {
            return "fixed-length columns leave a gap";
        }
        end = offset + length;
    }
    if (end > maxRow) {
        return "fixed-length columns run past the end of a row";
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        for (std::size_t j = i + 1; j < columns.size(); ++j) {
            if (sameNameAscii(columns[i].name, columns[j].name)) {
                return "two columns have the same name";
            }
        }
    }
    return nullptr;
}

}  // namespace

std::vector<unsigned char> gather(std::int64_t firstPage, int pageSize, std::int64_t pageCount,
                                  const PageReader& readPage) {
    if (pageSize < 64 || firstPage <= 0 || firstPage >= pageCount) {
        return {};
    }
    std::vector<unsigned char> page(static_cast<std::size_t>(pageSize));
    if (!readPage(firstPage, page.data()) || page[0] != 0x02) {
        return {};
    }
    const std::uint32_t length = readLe32(page.data() + 8);
    std::vector<unsigned char> bytes(page.begin(), page.end());
    // Each further page adds all but its 8-byte header; a chain longer than the file loops.
    for (std::int64_t pages = 1; bytes.size() < length; ++pages) {
        const std::int64_t next = readLe32(page.data() + 4);
        if (pages >= pageCount || next <= 0 || next >= pageCount || !readPage(next, page.data()) ||
            page[0] != 0x02) {
            return {};
        }
        bytes.insert(bytes.end(), page.begin() + 8, page.end());
    }
    bytes.resize(std::min<std::size_t>(bytes.size(), length));
    return bytes;
}

const char* problem(const unsigned char* bytes, std::size_t size, int version,
                    std::vector<StoredColumn>* columns) {
    const bool jet3 = version == kJet3;
    const Layout& l = jet3 ? kJet3Layout : kJet4Layout;
    const int pageSize = jet3 ? 2048 : 4096;
    if (size < std::size_t(l.columnsStart) || bytes[0] != 0x02) {
        return "it is cut short";
    }
    if (readLe32(bytes + 8) != size) {
        return "its length is not what it holds";
    }
    if (bytes[l.tableType] != 0x4E && bytes[l.tableType] != 0x53) {
        return "it is of no table type";
    }
    const int maxColumns = readLe16(bytes + l.maxColumns);
    const int varColumns = readLe16(bytes + l.varColumns);
    const int columnCount = readLe16(bytes + l.columnCount);
    const std::uint32_t logicalIndexes = readLe32(bytes + l.logicalIndexes);
    const std::uint32_t realIndexes = readLe32(bytes + l.realIndexes);
    if (columnCount == 0 || columnCount > maxColumns || maxColumns > kMaxColumns ||
        varColumns > maxColumns) {
        return "its column counts do not add up";
    }
    Cursor cursor(bytes, size);
    cursor.take(std::uint64_t(l.columnsStart) + std::uint64_t(realIndexes) * l.realIndexEntry);
    std::vector<StoredColumn> stored(static_cast<std::size_t>(columnCount));
    for (StoredColumn& column : stored) {
        const unsigned char* entry = cursor.take(std::uint64_t(l.columnEntry));
        if (entry == nullptr) {
            return "its columns run past its end";
        }
        if (const char* what = columnProblem(entry, l, version, maxColumns, varColumns, column)) {
            return what;
        }
    }
    for (StoredColumn& column : stored) {
        const unsigned char* length = cursor.take(std::uint64_t(l.nameLengthSize));
        if (length == nullptr) {
            return "its column names run past its end";
        }
        const std::size_t n = jet3 ? length[0] : readLe16(length);
        const unsigned char* name = cursor.take(n);
        if (name == nullptr) {
            return "its column names run past its end";
        }
        if (!validName(name, n, jet3, column.name)) {
            return "a column name is no name Jet allows";
        }
    }
    const int countSize = jet3 ? 1 : 2;
    const int maxRow = pageSize - l.rowCountOffset - 4 - countSize - (maxColumns + 7) / 8;
    if (const char* what = layoutProblem(stored, maxColumns - columnCount, varColumns, maxRow)) {
        return what;
    }
    // The indexes, their names, and the list of long-value columns that ends with FFFF.
    if (cursor.take(std::uint64_t(realIndexes) * l.realIndexDefinition +
                    std::uint64_t(logicalIndexes) * l.logicalIndexDefinition) == nullptr) {
        return "its indexes run past its end";
    }
    for (std::uint32_t i = 0; i < logicalIndexes; ++i) {
        const unsigned char* length = cursor.take(std::uint64_t(l.nameLengthSize));
        if (length == nullptr || cursor.take(jet3 ? length[0] : readLe16(length)) == nullptr) {
            return "its index names run past its end";
        }
    }
    // Each Memo or OLE column, and each calculated one, is listed there once with the pages
    // of its values.
    std::vector<int> listed;
    for (;;) {
        const unsigned char* entry = cursor.take(2);
        if (entry == nullptr) {
            return "it does not end where it should";
        }
        if (readLe16(entry) == 0xFFFF) {
            break;
        }
        listed.push_back(readLe16(entry));
        if (cursor.take(8) == nullptr) {
            return "it does not end where it should";
        }
    }
    for (const StoredColumn& c : stored) {
        const bool longValue = isLongValue(jetTypeFromCode(c.type));
        const auto n = std::count(listed.begin(), listed.end(), c.number);
        if (n > 1 || (n == 1 && !longValue && !c.calculated) || (n == 0 && longValue)) {
            return "its list of long-value columns does not fit its columns";
        }
    }
    for (const int number : listed) {
        if (std::none_of(stored.begin(), stored.end(),
                         [number](const StoredColumn& c) { return c.number == number; })) {
            return "its list of long-value columns does not fit its columns";
        }
    }
    if (cursor.position() != size) {
        return "its length is not what it holds";
    }
    if (columns != nullptr) {
        *columns = std::move(stored);
    }
    return nullptr;
}

bool readColumns(S_MdbTableDef& table, int fd, std::int64_t pageCount,
                 std::vector<StoredColumn>* columns) {
    MdbHandle* mdb = table.entry->mdb;
    const int pageSize = int(mdb->fmt->pg_size);
    const std::vector<unsigned char> bytes = gather(
        std::int64_t(table.entry->table_pg), pageSize, pageCount,
        [fd, pageSize](std::int64_t page, unsigned char* into) {
            return ::pread(fd, into, std::size_t(pageSize), page * pageSize) == ssize_t(pageSize);
        });
    std::vector<StoredColumn> stored;
    if (bytes.empty() ||
        problem(bytes.data(), bytes.size(), int(mdb->f->jet_version), &stored) != nullptr ||
        mdb_read_columns(&table) == nullptr || table.num_cols != stored.size()) {
        return false;
    }
    // libmdb orders the columns by number and reads each field where these say.
    std::sort(stored.begin(), stored.end(),
              [](const StoredColumn& a, const StoredColumn& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const StoredColumn& s = stored[i];
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table.columns, i));
        const bool sized = s.fixed && col->col_type != MDB_BOOL;
        if (col->col_type != s.type || col->col_num != s.number ||
            (col->is_fixed != 0) != s.fixed ||
            (sized && (col->fixed_offset != s.fixedOffset || col->col_size != s.length)) ||
            (!s.fixed && int(col->var_col_num) != s.varIndex)) {
            return false;
        }
    }
    if (columns != nullptr) {
        *columns = std::move(stored);
    }
    return true;
}

}  // namespace kestrix::DefinitionCheck
