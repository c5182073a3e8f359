#include "db/JetFile.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ templates in glib reject.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "db/DamagedData.h"
#include "db/DbError.h"
#include "db/DefinitionCheck.h"
#include "db/JetHeader.h"
#include "db/LongValueReader.h"
#include "db/ReadOnlyFd.h"
#include "db/ReadingThreads.h"
#include "db/RowBatch.h"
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

namespace {

// The file's pages, read with pread: alone, or a run of them at once.
class FilePages {
public:
    FilePages(int fd, int pageSize, std::int64_t pageCount)
        : fd_(fd), pageSize_(pageSize), pageCount_(pageCount) {}

    // The file's key: pages but the first are enciphered with it when it is not 0.
    void setKey(std::uint32_t key) { key_ = key; }

    int pageSize() const { return pageSize_; }
    std::int64_t pageCount() const { return pageCount_; }
    bool readable(std::int64_t page) const { return page >= 0 && page < pageCount_; }

    // Reads `count` pages from `first` into `into`, as stored; false when they are not all
    // there.
    bool readRaw(std::int64_t first, std::int64_t count, unsigned char* into) const {
        if (!readable(first) || count <= 0 || count > pageCount_ - first) {
            return false;
        }
        const auto bytes = std::size_t(count) * std::size_t(pageSize_);
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n =
                ::pread(fd_, into + got, bytes - got, off_t(first) * off_t(pageSize_) + off_t(got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            got += std::size_t(n);
        }
        return true;
    }
    // Reads pages as libmdb does: deciphered when the file has a key.
    bool read(std::int64_t first, std::int64_t count, unsigned char* into) const {
        if (!readRaw(first, count, into)) {
            return false;
        }
        for (std::int64_t i = 0; key_ != 0 && i < count; ++i) {
            if (first + i != 0) {
                decipher(first + i, into + std::size_t(i) * std::size_t(pageSize_));
            }
        }
        return true;
    }

private:
    void decipher(std::int64_t page, unsigned char* data) const {
        const std::uint32_t key = key_ ^ std::uint32_t(page);
        unsigned char k[sizeof key];
        std::memcpy(k, &key, sizeof key);
        // RC4 with the four bytes of the key.
        unsigned char s[256];
        for (int i = 0; i < 256; ++i) {
            s[i] = static_cast<unsigned char>(i);
        }
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + k[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        for (std::size_t n = 0, i = 0, j = 0; n < std::size_t(pageSize_); ++n) {
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            data[n] ^= s[(s[i] + s[j]) & 0xFF];
        }
    }

    int fd_;
    int pageSize_;
    std::int64_t pageCount_;
    std::uint32_t key_ = 0;
};

// What one batch of a table's pages gave besides its rows.
struct PageRun {
    std::int64_t dataPages = 0;  // the table's data pages among them
    bool ended = false;          // a page could not be read: the scan stops there
};

// One thread's means of decoding a table's rows: its own copies of libmdb's handle, catalog
// entry and table definition (whose page buffer the row functions read), its own long-value
// reader and decoder. The copies share everything else with the originals, read only.
class PageDecoder {
public:
    // Pages are read this many at a time where a batch's pages lie close together.
    static constexpr std::int64_t kRunPages = 128;

    PageDecoder(MdbTableDef* table, const std::vector<JetColumn>& columns, const FilePages& pages)
        : handle_(std::make_unique<MdbHandle>(*table->entry->mdb)),
          entry_(*table->entry),
          table_(*table),
          pages_(pages),
          pageSize_(pages.pageSize()),
          owner_(std::int64_t(table->entry->table_pg)),
          columnCount_(columns.size()),
          longValues_(pages.pageSize(), pages.pageCount(), handle_->fmt->row_count_offset,
                      [&pages](std::int64_t page, unsigned char* into) {
                          return pages.readRaw(page, 1, into);
                      }),
          decoder_(columns, IS_JET3(handle_.get()), longValues_),
          fields_(std::max<std::size_t>(columns.size(), 1)),
          slices_(columns.size()),
          run_(std::size_t(kRunPages) * std::size_t(pageSize_)) {
        entry_.mdb = handle_.get();
        table_.entry = &entry_;
    }

    // Decodes the live rows of those of `pages` (ascending but for repeats) that are data
    // pages of the table into `out`; DamagedData when a page or a row breaks the format.
    void decode(const std::int64_t* pages, std::size_t count, RowBatch::Writer& out, PageRun& run) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t page = pages[i];
            if (page < runFirst_ || page >= runFirst_ + runCount_) {
                // A run from here to the last of the batch's pages within reach.
                std::size_t last = i;
                while (last + 1 < count && pages[last + 1] > pages[last] &&
                       pages[last + 1] < page + kRunPages) {
                    ++last;
                }
                runFirst_ = page;
                runCount_ = std::min(pages[last] - page + 1, pages_.pageCount() - page);
                if (!pages_.read(page, runCount_, run_.data())) {
                    runCount_ = 0;
                    run.ended = true;
                    return;
                }
            }
            const unsigned char* p =
                run_.data() + std::size_t(page - runFirst_) * std::size_t(pageSize_);
            if (p[0] != MDB_PAGE_DATA || std::int64_t(std::int32_t(readLe32(p + 4))) != owner_) {
                continue;
            }
            ++run.dataPages;
            decodePage(p, out);
        }
    }

private:
    void decodeRow(int start, std::size_t rowSize, RowBatch::Writer& out) {
        if (start < 0 || rowSize == 0 || std::int64_t(start) + std::int64_t(rowSize) > pageSize_) {
            throw DamagedData("a row lies outside its page");
        }
        if (mdb_crack_row(&table_, start, rowSize, fields_.data()) < 0) {
            throw DamagedData("a row cannot be decoded");
        }
        for (std::size_t c = 0; c < columnCount_; ++c) {
            slices_[c] = FieldSlice{fields_[c].start, fields_[c].siz, fields_[c].is_null != 0};
        }
        out.add(decoder_.decode(handle_->pg_buf, pageSize_, slices_.data()));
    }

    void decodePage(const unsigned char* page, RowBatch::Writer& out) {
        MdbHandle* handle = handle_.get();
        const int size = pageSize_;
        const int rco = handle->fmt->row_count_offset;
        std::memcpy(handle->pg_buf, page, std::size_t(size));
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
                decodeRow(start, rowSize, out);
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
            // As libmdb finds a row by its page and number, on the page the pointer names.
            int movedStart = 0;
            size_t movedSize = 0;
            if (!pages_.read(pgRow >> 8, 1, handle->pg_buf) ||
                mdb_find_row(handle, int(pgRow & 0xFF), &movedStart, &movedSize) != 0) {
                throw DamagedData("a moved row points outside the file");
            }
            movedStart &= JetPage::kOffsetMask;
            decodeRow(movedStart, movedSize, out);
            // The scan goes on from the page it left.
            std::memcpy(handle->pg_buf, page, std::size_t(size));
        }
    }

    std::unique_ptr<MdbHandle> handle_;
    MdbCatalogEntry entry_;
    MdbTableDef table_;
    const FilePages& pages_;
    int pageSize_;
    std::int64_t owner_;
    std::size_t columnCount_;
    LongValueReader longValues_;
    RowDecoder decoder_;
    std::vector<MdbField> fields_;
    std::vector<FieldSlice> slices_;
    std::vector<unsigned char> run_;
    std::int64_t runFirst_ = 0;
    std::int64_t runCount_ = 0;
};

// The decoded rows of one run of pages, and what stopped them.
struct Chunk {
    std::string batch;
    std::size_t rows = 0;
    PageRun run;
    std::exception_ptr error;
    bool done = false;
};

// Runs `work` on chunks 0 to `count` - 1 on up to `threads` threads, the calling one among
// them, and hands each chunk to `deliver` in order on the calling thread. Each thread makes
// its own worker with `makeWorker`; a thread that cannot be started or cannot make one
// leaves its share to the others. The decoding runs at most a few chunks ahead of delivery.
template <typename MakeWorker, typename Deliver>
void inOrder(std::size_t count, unsigned threads, MakeWorker makeWorker, Deliver deliver) {
    std::vector<Chunk> chunks(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;       // the first chunk nobody took
    std::size_t delivered = 0;  // chunks handed on
    bool stop = false;
    const std::size_t window = std::size_t(threads) + 2;
    // Bytes decoded and not yet handed on: rows of long text make a chunk of megabytes, so the
    // decoding also waits once a few are held.
    constexpr std::size_t kMostHeld = std::size_t(8) << 20;
    std::size_t held = 0;
    const auto mayTake = [&] {
        return next < delivered + window && (next == delivered || held < kMostHeld);
    };

    const auto run = [&chunks](auto& worker, std::size_t i) {
        Chunk& chunk = chunks[i];
        try {
            worker(i, chunk);
        } catch (...) {
            chunk.error = std::current_exception();
        }
    };
    const auto serve = [&] {
        try {
            auto worker = makeWorker();
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return stop || next >= count || mayTake(); });
                if (stop || next >= count) {
                    return;
                }
                const std::size_t i = next++;
                lock.unlock();
                run(worker, i);
                lock.lock();
                chunks[i].done = true;
                held += chunks[i].batch.size();
                changed.notify_all();
            }
        } catch (...) {
            // No worker here: the others, the calling thread among them, take every chunk.
        }
    };

    std::vector<std::thread> pool;
    struct Join {
        std::vector<std::thread>& pool;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& t : pool) {
                t.join();
            }
        }
    } join{pool, mutex, changed, stop};
    for (unsigned t = 1; t < threads && t < count; ++t) {
        try {
            pool.emplace_back(serve);
        } catch (const std::system_error&) {
            break;
        }
    }
    auto worker = makeWorker();
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            while (!chunks[i].done) {
                if (next == i) {
                    ++next;
                    lock.unlock();
                    run(worker, i);
                    lock.lock();
                    chunks[i].done = true;
                    held += chunks[i].batch.size();
                    changed.notify_all();
                } else {
                    changed.wait(lock);
                }
            }
        }
        const std::size_t size = chunks[i].batch.size();
        deliver(chunks[i]);
        chunks[i] = Chunk();
        std::lock_guard lock(mutex);
        delivered = i + 1;
        held -= size;
        changed.notify_all();
    }
}

}  // namespace

struct JetFile::Impl {
    std::string path;
    std::int64_t pageSize = 0;
    std::int64_t pageCount = 0;
    std::unique_ptr<MdbHandle, MdbHandleCloser> mdb;
    // Pages are read here, not through libmdb's page buffers.
    std::unique_ptr<ReadOnlyFd> fd;
    std::unique_ptr<FilePages> pages;
    // A few threads keep ahead of any reader of the rows; each holds batches of its own.
    unsigned threads = std::min(readingThreads(), 6u);
    std::size_t pagesPerBatch = 0;  // 0: chosen by the table's size
    std::vector<std::unique_ptr<MdbTableDef, MdbTableFreer>> defs;
    std::vector<JetTableInfo> tables;
    // Each table's row count as its definition states it; tables[i].rowCount is it bounded by
    // what the file's pages can hold, so that nothing is sized by a damaged count.
    std::vector<std::int64_t> claimedRows;

    [[noreturn]] void damaged(const JetTableInfo& table, const char* what) const {
        throw DbError("The database file \"" + path + "\" is damaged: table \"" + table.name +
                      "\" cannot be read (" + what + ").");
    }

    // The pages libmdb's scan of `table` reads, in its order: those the usage map names, the
    // table's data pages among them.
    std::vector<std::int64_t> scanPages(MdbTableDef* table) const;
    // Hands every live row of `table` to `handler`, in batches; the rows handed. DamagedData
    // when a page or a row breaks the format.
    std::int64_t walkRows(const std::vector<JetColumn>& columns, MdbTableDef* table,
                          const BatchHandler& handler);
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
    d_->pages = std::make_unique<FilePages>(d_->fd->get(), int(d_->pageSize), d_->pageCount);
    d_->pages->setKey(mdb->f->db_key);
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
                    d_->walkRows(columns, def.get(), [&rows](const RowBatch& batch) {
                        batch.eachRow([&rows](const std::vector<JetCell>& row) { rows.take(row); });
                    }));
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

void JetFile::readBatches(std::size_t index, const BatchHandler& handler) {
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

std::vector<std::int64_t> JetFile::Impl::scanPages(MdbTableDef* table) const {
    // As libmdb's scan goes: the pages its usage map names, or, when the map is of no known
    // kind, every page from the last one it named. The scan ends at a page that cannot be read.
    MdbHandle* handle = mdb.get();
    std::vector<std::int64_t> found;
    std::int64_t current = 0;
    // A map of the second kind lists pages that hold bitmaps; the one last read is kept.
    const bool referenced = table->map_sz > 0 && table->usage_map[0] == 1;
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(pageSize));
    std::int64_t bitmapPage = -1;
    const auto nextByMap = [&]() -> int {
        if (!referenced) {
            return int(mdb_map_find_next(handle, table->usage_map, unsigned(table->map_sz),
                                         guint32(current)));
        }
        const auto bits = std::uint32_t(pageSize - 4) * 8;
        const std::uint32_t maps = std::uint32_t((table->map_sz - 1) / 4);
        std::uint32_t offset = std::uint32_t(current + 1) % bits;
        for (std::uint32_t index = std::uint32_t(current + 1) / bits; index < maps; ++index) {
            const std::int64_t mapPage = readLe32(table->usage_map + index * 4 + 1);
            if (mapPage == 0) {
                continue;
            }
            if (mapPage != bitmapPage) {
                if (!pages->read(mapPage, 1, bitmap.data())) {
                    // libmdb's own answer for a map page it cannot read.
                    return int(mdb_map_find_next(handle, table->usage_map, unsigned(table->map_sz),
                                                 guint32(current)));
                }
                bitmapPage = mapPage;
            }
            const unsigned char* set = bitmap.data() + 4;
            for (std::uint32_t i = offset; i < bits; ++i) {
                if (set[i / 8] & (1 << (i % 8))) {
                    return int(index * bits + i);
                }
            }
            offset = 0;
        }
        return 0;
    };
    for (;;) {
        const int next = nextByMap();
        if (next < 0) {
            break;
        }
        if (next == 0 || !pages->readable(next)) {
            return found;
        }
        current = next;
        found.push_back(next);
    }
    for (std::int64_t page = current; pages->readable(page); ++page) {
        found.push_back(page);
    }
    return found;
}

std::int64_t JetFile::Impl::walkRows(const std::vector<JetColumn>& columns, MdbTableDef* table,
                                     const BatchHandler& handler) {
    const std::vector<std::int64_t> list = scanPages(table);
    // Batches of at most 32 pages and about 1,024 rows: a table of short rows (a few numbers)
    // holds hundreds a page, each of which takes 9 bytes a number decoded.
    const std::size_t rowsPerPage = std::max<std::size_t>(
        1, std::size_t(std::max<long>(table->num_rows, 0)) / std::max<std::size_t>(list.size(), 1));
    const std::size_t most = std::clamp<std::size_t>(1024 / rowsPerPage, 4, 32);
    const std::size_t per =
        pagesPerBatch > 0
            ? pagesPerBatch
            : std::clamp<std::size_t>(list.size() / (std::size_t(threads) * 4), 4, most);
    const std::size_t count = (list.size() + per - 1) / per;
    std::int64_t delivered = 0;
    std::int64_t dataPages = 0;
    bool ended = false;
    inOrder(
        count, threads,
        [&] {
            return [decoder = std::make_shared<PageDecoder>(table, columns, *pages),
                    out = std::make_shared<RowBatch::Writer>(columns.size()), &list,
                    per](std::size_t i, Chunk& chunk) {
                try {
                    const std::size_t from = i * per;
                    decoder->decode(list.data() + from, std::min(per, list.size() - from), *out,
                                    chunk.run);
                } catch (...) {
                    chunk.error = std::current_exception();
                }
                chunk.rows = out->rows();
                chunk.batch = out->finish();
            };
        },
        [&](Chunk& chunk) {
            if (ended) {
                return;
            }
            if (chunk.rows > 0) {
                RowBatch batch;
                batch.view(std::make_shared<const std::string>(std::move(chunk.batch)),
                           columns.size());
                handler(batch);
                delivered += std::int64_t(chunk.rows);
            }
            if (chunk.error) {
                std::rethrow_exception(chunk.error);
            }
            dataPages += chunk.run.dataPages;
            if (dataPages > pageCount) {
                throw DamagedData("its page map loops");
            }
            ended = chunk.run.ended;
        });
    return delivered;
}

void JetFile::setDecoding(unsigned threads, std::size_t pagesPerBatch) {
    d_->threads = std::max(threads, 1u);
    d_->pagesPerBatch = pagesPerBatch;
}

}  // namespace kestrix
