#include "db/JetFile.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ templates in glib reject.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/DefinitionCheck.h"
#include "db/JetHeader.h"
#include "db/LongValueReader.h"
#include "db/ReadOnlyFd.h"
#include "db/RowDecoder.h"
#include "format/JetPage.h"
#include "format/LittleEndian.h"

namespace kestrix {

namespace {

// libmdb reports problems with fprintf(stderr, ...). While it works, stdio's stderr points
// at a stream that drops everything; our own errors carry the message instead.
class LibraryQuiet {
public:
    LibraryQuiet() {
        if (depth_++ == 0) {
            cookie_io_functions_t io{};
            io.write = [](void*, const char*, size_t size) -> ssize_t { return ssize_t(size); };
            sink_ = fopencookie(nullptr, "w", io);
            if (sink_ != nullptr) {
                saved_ = stderr;
                stderr = sink_;
            }
        }
    }
    ~LibraryQuiet() {
        if (--depth_ == 0 && sink_ != nullptr) {
            stderr = saved_;
            std::fclose(sink_);
            sink_ = nullptr;
        }
    }
    LibraryQuiet(const LibraryQuiet&) = delete;
    LibraryQuiet& operator=(const LibraryQuiet&) = delete;

private:
    static inline int depth_ = 0;
    static inline FILE* sink_ = nullptr;
    static inline FILE* saved_ = nullptr;
};

struct MdbHandleCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct MdbTableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// The type codes libmdb names are the ones the facts table holds.
static_assert(jetTypeFromCode(MDB_BOOL) == JetType::Boolean &&
              jetTypeFromCode(MDB_BYTE) == JetType::Byte &&
              jetTypeFromCode(MDB_INT) == JetType::Integer &&
              jetTypeFromCode(MDB_LONGINT) == JetType::LongInteger &&
              jetTypeFromCode(MDB_MONEY) == JetType::Currency &&
              jetTypeFromCode(MDB_FLOAT) == JetType::Single &&
              jetTypeFromCode(MDB_DOUBLE) == JetType::Double &&
              jetTypeFromCode(MDB_DATETIME) == JetType::DateTime &&
              jetTypeFromCode(MDB_BINARY) == JetType::Binary &&
              jetTypeFromCode(MDB_TEXT) == JetType::Text &&
              jetTypeFromCode(MDB_OLE) == JetType::Ole &&
              jetTypeFromCode(MDB_MEMO) == JetType::Memo &&
              jetTypeFromCode(MDB_REPID) == JetType::Guid &&
              jetTypeFromCode(MDB_NUMERIC) == JetType::Decimal &&
              jetTypeFromCode(MDB_COMPLEX) == JetType::Complex);

// The columns libmdb read for `def`, in stored order, with the types the rows are decoded by;
// `stored` are the same columns as the definition keeps them.
std::vector<JetColumn> columnsOf(const MdbTableDef& def, const std::vector<StoredColumn>& stored) {
    std::vector<JetColumn> columns;
    for (unsigned c = 0; c < def.num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def.columns, c));
        JetColumn column;
        column.name = col->name;
        column.type = col->col_type >= 0 && col->col_type <= 0xFF
                          ? jetTypeFromCode(std::uint8_t(col->col_type))
                          : JetType::Unknown;
        // libmdb 1.0 reads a Decimal column's two bytes the other way round: its
        // col_prec holds the scale.
        column.scale = col->col_prec;
        // A complex column (attachments, multi-value list, version history) holds a Long
        // key into a hidden table; that key is its value.
        if (column.type == JetType::Complex) {
            column.type = JetType::LongInteger;
        }
        // An expression column, as its definition marks it, keeps its stored result of the
        // type its ResultType property names (Access writes a calculated Yes/No with the type
        // byte of an Integer); without that property the type byte names the result.
        column.calculated = stored.at(c).calculated;
        if (const char* result = mdb_col_get_prop(col, "ResultType");
            result != nullptr && column.calculated) {
            const long code = std::strtol(result, nullptr, 10);
            if (code > 0) {
                column.type = code <= 0xFF ? jetTypeFromCode(std::uint8_t(code)) : JetType::Unknown;
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// What the catalog's rows hold together: each row's parent is another row (or the root,
// which is none), and no name has a control character. libmdb takes the rows at their word,
// so a damaged one could hide a table or move it out of the tables.
class CatalogRows {
public:
    explicit CatalogRows(const std::vector<JetColumn>& columns) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string& name = columns[c].name;
            if (name == "Id") {
                id_ = int(c);
            } else if (name == "ParentId") {
                parent_ = int(c);
            } else if (name == "Name") {
                name_ = int(c);
            }
        }
    }

    void take(const std::vector<JetCell>& row) {
        const auto at = [&row](int c) -> const JetCell& { return row[std::size_t(c)]; };
        if (id_ < 0 || parent_ < 0 || name_ < 0) {
            return;
        }
        if (at(id_).kind == JetCell::Kind::Integer) {
            ids_.push_back(at(id_).integer);
        }
        if (at(parent_).kind == JetCell::Kind::Integer) {
            parents_.push_back(at(parent_).integer);
        }
        const std::string_view name = at(name_).bytes;
        controlInName_ = controlInName_ || std::any_of(name.begin(), name.end(), [](char ch) {
                             return static_cast<unsigned char>(ch) < 0x20;
                         });
    }

    // What is wrong, or null.
    const char* problem() {
        if (id_ < 0 || parent_ < 0 || name_ < 0) {
            return "it lacks a column of the catalog";
        }
        if (controlInName_) {
            return "a name has a control character";
        }
        std::sort(ids_.begin(), ids_.end());
        for (const std::int64_t parent : parents_) {
            if (parent != kRoot && !std::binary_search(ids_.begin(), ids_.end(), parent)) {
                return "a row's parent is no row of it";
            }
        }
        return nullptr;
    }

private:
    static constexpr std::int64_t kRoot = 0x0F000000;  // the parent of the top containers
    int id_ = -1;
    int parent_ = -1;
    int name_ = -1;
    std::vector<std::int64_t> ids_;
    std::vector<std::int64_t> parents_;
    bool controlInName_ = false;
};

}  // namespace

struct JetFile::Impl {
    std::string path;
    std::int64_t pageSize = 0;
    std::int64_t pageCount = 0;
    std::unique_ptr<MdbHandle, MdbHandleCloser> mdb;
    // Long-value pages are read here, not through libmdb's page buffers.
    std::unique_ptr<ReadOnlyFd> fd;
    std::unique_ptr<LongValueReader> longValues;
    std::vector<std::unique_ptr<MdbTableDef, MdbTableFreer>> defs;
    std::vector<JetTableInfo> tables;
    // Each table's row count as its definition states it; tables[i].rowCount is it bounded by
    // what the file's pages can hold, so that nothing is sized by a damaged count.
    std::vector<std::int64_t> claimedRows;

    [[noreturn]] void damaged(const JetTableInfo& table, const char* what) const {
        throw DbError("The database file \"" + path + "\" is damaged: table \"" + table.name +
                      "\" cannot be read (" + what + ").");
    }

    // Hands every live row of `table` to `handler`; the rows handed. DamagedData when a page
    // or a row breaks the format.
    std::int64_t walkRows(const std::vector<JetColumn>& columns, MdbTableDef* table,
                          const RowHandler& handler);
    // What is wrong with a table whose definition counts `claimed` rows, at most `bounded`
    // of which the file's pages can hold, when `delivered` were read (-1: none yet); empty
    // when nothing.
    static std::string countProblem(std::int64_t claimed, std::int64_t bounded,
                                    std::int64_t delivered);
};

JetFile::JetFile(const std::string& path) : d_(std::make_unique<Impl>()) {
    d_->path = path;
    d_->pageSize = JetHeader::checkedPageSize(path);
    LibraryQuiet quiet;
    d_->mdb.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
    const auto damaged = [&path]() {
        return DbError("The database file \"" + path +
                       "\" is damaged or truncated: its table catalog cannot be read.");
    };
    d_->fd = std::make_unique<ReadOnlyFd>(path.c_str());
    if (!d_->mdb || d_->mdb->fmt->pg_size != d_->pageSize || d_->fd->get() < 0) {
        throw damaged();
    }
    struct stat st {};
    if (::fstat(d_->fd->get(), &st) == 0) {
        d_->pageCount = std::int64_t(st.st_size) / d_->pageSize;
    }
    MdbHandle* mdb = d_->mdb.get();
    const int pageSize = int(d_->pageSize);
    d_->longValues = std::make_unique<LongValueReader>(
        pageSize, d_->pageCount, mdb->fmt->row_count_offset,
        [fd = d_->fd->get(), pageSize](std::int64_t page, unsigned char* into) {
            return ::pread(fd, into, std::size_t(pageSize), page * pageSize) == ssize_t(pageSize);
        });
    // Even were every page but the header one of a table's data pages, full to the last slot.
    const std::int64_t mostRows = std::max<std::int64_t>(d_->pageCount - 1, 0) * JetPage::kMostRows;
    // The catalog is itself a table (on page 2); libmdb scans it without checking that its
    // page map could be read, and skips a row it cannot read, so that a table whose row is
    // damaged would be missing. Its definition and rows are read first as any table's.
    {
        MdbCatalogEntry catalog{};
        catalog.mdb = mdb;
        catalog.object_type = MDB_TABLE;
        catalog.table_pg = 2;
        std::strcpy(catalog.object_name, "MSysObjects");
        std::unique_ptr<MdbTableDef, MdbTableFreer> def(mdb_read_table(&catalog));
        std::vector<StoredColumn> stored;
        if (!def || def->usage_map == nullptr || def->map_sz == 0 ||
            !DefinitionCheck::readColumns(*def, d_->fd->get(), d_->pageCount, &stored) ||
            def->num_cols > MDB_MAX_COLS) {
            throw damaged();
        }
        const std::int64_t claimed = std::int64_t(def->num_rows);
        std::string problem = Impl::countProblem(claimed, mostRows, -1);
        if (problem.empty()) {
            const std::vector<JetColumn> columns = columnsOf(*def, stored);
            CatalogRows rows(columns);
            try {
                problem = Impl::countProblem(
                    claimed, mostRows,
                    d_->walkRows(columns, def.get(),
                                 [&rows](const std::vector<JetCell>& row) { rows.take(row); }));
            } catch (const DamagedData& e) {
                problem = e.what();
            }
            if (problem.empty() && rows.problem() != nullptr) {
                problem = rows.problem();
            }
        }
        if (!problem.empty()) {
            throw DbError("The database file \"" + path +
                          "\" is damaged: its table catalog cannot be read (" + problem + ").");
        }
    }
    if (mdb_read_catalog(mdb, MDB_TABLE) == nullptr) {
        throw damaged();
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry == nullptr || !mdb_is_user_table(entry)) {
            continue;
        }
        JetTableInfo info;
        info.name = entry->object_name;
        std::unique_ptr<MdbTableDef, MdbTableFreer> def(mdb_read_table(entry));
        std::vector<StoredColumn> stored;
        // A table without its page map cannot be scanned (libmdb would follow a null map).
        // A definition that cannot be read leaves its table listed without columns, refused
        // when its rows are asked for, so that the file's other tables still read.
        if (!def || def->usage_map == nullptr || def->map_sz == 0 ||
            !DefinitionCheck::readColumns(*def, d_->fd->get(), d_->pageCount, &stored) ||
            def->num_cols > MDB_MAX_COLS) {
            def.reset();
        }
        d_->claimedRows.push_back(def ? std::int64_t(def->num_rows) : 0);
        if (def) {
            info.rowCount = std::min<std::int64_t>(def->num_rows, mostRows);
            info.columns = columnsOf(*def, stored);
        }
        d_->tables.push_back(std::move(info));
        d_->defs.push_back(std::move(def));
    }
}

JetFile::~JetFile() {
    LibraryQuiet quiet;
    d_->defs.clear();
    d_->mdb.reset();
}

const std::string& JetFile::path() const {
    return d_->path;
}

const std::vector<JetTableInfo>& JetFile::tables() const {
    return d_->tables;
}

void JetFile::readRows(std::size_t index, const RowHandler& handler) {
    LibraryQuiet quiet;
    const JetTableInfo& info = d_->tables.at(index);
    MdbTableDef* table = d_->defs.at(index).get();
    if (table == nullptr) {
        throw DbError("The database file \"" + d_->path +
                      "\" is damaged: the definition of table \"" + info.name +
                      "\" cannot be read.");
    }
    const std::int64_t claimed = d_->claimedRows.at(index);
    std::string problem = Impl::countProblem(claimed, info.rowCount, -1);
    if (problem.empty()) {
        try {
            problem = Impl::countProblem(claimed, info.rowCount,
                                         d_->walkRows(info.columns, table, handler));
        } catch (const DamagedData& e) {
            d_->damaged(info, e.what());
        }
    }
    if (!problem.empty()) {
        d_->damaged(info, problem.c_str());
    }
}

std::string JetFile::Impl::countProblem(std::int64_t claimed, std::int64_t bounded,
                                        std::int64_t delivered) {
    // Even were every page but the header one of its data pages, full to the last slot.
    if (claimed > bounded) {
        return "its definition counts " + std::to_string(claimed) +
               " rows, more than the file's pages can hold";
    }
    // A table definition counts its rows; a page that can no longer be read as one of the
    // table's data pages is skipped by libmdb, and the count tells. More rows than counted
    // (a count not brought up to date) lose nothing and pass.
    if (delivered >= 0 && delivered < claimed) {
        return std::to_string(delivered) + " rows found where its definition counts " +
               std::to_string(claimed);
    }
    return {};
}

std::int64_t JetFile::Impl::walkRows(const std::vector<JetColumn>& columns, MdbTableDef* table,
                                     const RowHandler& handler) {
    MdbHandle* handle = mdb.get();
    const int size = int(pageSize);
    const int rco = handle->fmt->row_count_offset;
    const std::size_t columnCount = columns.size();

    RowDecoder decoder(columns, IS_JET3(handle), *longValues);
    std::vector<MdbField> fields(std::max<std::size_t>(columnCount, 1));
    std::vector<FieldSlice> slices(columnCount);
    std::vector<unsigned char> savedPage(static_cast<std::size_t>(size));
    std::int64_t delivered = 0;

    const auto decodeRow = [&](int start, std::size_t rowSize) {
        if (start < 0 || rowSize == 0 || std::int64_t(start) + std::int64_t(rowSize) > size) {
            throw DamagedData("a row lies outside its page");
        }
        if (mdb_crack_row(table, start, rowSize, fields.data()) < 0) {
            throw DamagedData("a row cannot be decoded");
        }
        for (std::size_t c = 0; c < columnCount; ++c) {
            slices[c] = FieldSlice{fields[c].start, fields[c].siz, fields[c].is_null != 0};
        }
        handler(decoder.decode(handle->pg_buf, size, slices.data()));
        ++delivered;
    };

    mdb_rewind_table(table);
    std::int64_t pages = 0;
    while (mdb_read_next_dpg(table) != 0) {
        if (++pages > pageCount) {
            throw DamagedData("its page map loops");
        }
        const int rows = readLe16(handle->pg_buf + rco);
        if (rco + 2 + rows * 2 > size) {
            throw DamagedData("a data page lists more rows than it can hold");
        }
        for (int r = 0; r < rows; ++r) {
            const std::uint16_t slot = readLe16(handle->pg_buf + rco + 2 + r * 2);
            const std::uint16_t flags = slot & JetPage::kFlagMask;
            if (flags == JetPage::kDeletedRow || flags == JetPage::kMovedHere) {
                continue;
            }
            int start = 0;
            size_t rowSize = 0;
            if (mdb_find_row(handle, r, &start, &rowSize) != 0) {
                throw DamagedData("a row offset lies outside its page");
            }
            start &= JetPage::kOffsetMask;
            if (flags != JetPage::kMovedAway) {
                decodeRow(start, rowSize);
                continue;
            }
            // The row grew and moved: the slot holds its row number and page.
            if (rowSize < 4 || start + 4 > size) {
                throw DamagedData("a moved row's pointer is cut short");
            }
            const unsigned char* ptr = handle->pg_buf + start;
            const std::uint32_t pgRow =
                (std::uint32_t(ptr[1]) | std::uint32_t(ptr[2]) << 8 | std::uint32_t(ptr[3]) << 16)
                    << 8 |
                ptr[0];
            std::memcpy(savedPage.data(), handle->pg_buf, std::size_t(size));
            void* buf = nullptr;
            int movedStart = 0;
            size_t movedSize = 0;
            if (mdb_find_pg_row(handle, int(pgRow), &buf, &movedStart, &movedSize) != 0) {
                throw DamagedData("a moved row points outside the file");
            }
            mdb_swap_pgbuf(handle);
            // The scan goes on from the page it left, whatever happens to the moved row.
            struct Restore {
                MdbHandle* mdb;
                const std::vector<unsigned char>& page;
                ~Restore() { std::memcpy(mdb->pg_buf, page.data(), page.size()); }
            } restore{handle, savedPage};
            decodeRow(movedStart, movedSize);
        }
    }
    return delivered;
}

}  // namespace kestrix
