#include "db/JetFile.h"

// glib first: mdbtools.h includes it inside extern "C", which C++ templates in glib reject.
#include <glib.h>
#include <mdbtools.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <array>
#include <cstdio>
#include <cstring>

#include "db/DbError.h"
#include "db/ValueText.h"
#include "format/JetTextCodec.h"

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

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t Le16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::uint16_t kDeletedRow = 0xC000;
constexpr std::uint16_t kFlagMask = 0xC000;
constexpr std::uint16_t kMovedHere = 0x8000;  // a row reached through a pointer elsewhere
constexpr std::uint16_t kMovedAway = 0x4000;  // the slot holds a pointer to the row
constexpr std::uint16_t kOffsetMask = 0x1FFF;

// The header of page 0: a Jet file starts with 00 01 00 00 and "Standard Jet DB" or
// "Standard ACE DB"; the version at 0x14 gives the page size.
void CheckHeader(const QString& path, std::int64_t& pageSize) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw DbError(QStringLiteral("The database file \"%1\" cannot be opened: %2.")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    unsigned char header[0x20] = {};
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    static const unsigned char kMagic[4] = {0x00, 0x01, 0x00, 0x00};
    const bool magic = got == ssize_t(sizeof header) && std::memcmp(header, kMagic, 4) == 0 &&
                       (std::memcmp(header + 4, "Standard Jet DB", 16) == 0 ||
                        std::memcmp(header + 4, "Standard ACE DB", 16) == 0);
    if (!magic) {
        throw DbError(QStringLiteral("\"%1\" is not a Jet (.mdb) database file.").arg(path));
    }
    pageSize = Le32(header + 0x14) == 0 ? 2048 : 4096;
    if (!statted || st.st_size < 3 * pageSize || st.st_size % pageSize != 0) {
        throw DbError(
            QStringLiteral("The database file \"%1\" is damaged or truncated: its size is not "
                           "a whole number of pages.")
                .arg(path));
    }
}

// A read-only file descriptor, closed with its owner.
class ReadOnlyFd {
public:
    ReadOnlyFd() = default;
    explicit ReadOnlyFd(const QByteArray& path)
        : fd_(::open(path.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace

struct JetFile::Impl {
    QString path;
    std::int64_t pageSize = 0;
    std::int64_t pageCount = 0;
    int rowCountOffset = 0;
    std::unique_ptr<MdbHandle, MdbHandleCloser> mdb;
    // Long-value pages are read here, not through libmdb's page buffers: consecutive rows
    // often keep their memos on the same page, which then is read once.
    std::unique_ptr<ReadOnlyFd> fd;
    std::vector<unsigned char> longPage;
    std::int64_t longPageNumber = -1;
    std::vector<std::unique_ptr<MdbTableDef, MdbTableFreer>> defs;
    std::vector<JetTableInfo> tables;

    [[noreturn]] void Damaged(const JetTableInfo& table, const char* what) const {
        throw DbError(
            QStringLiteral("The database file \"%1\" is damaged: table \"%2\" cannot be read (%3).")
                .arg(path, table.name, QString::fromLatin1(what)));
    }

    // The bytes of row `pgRow & 0xFF` of page `pgRow >> 8`; false when that is no row.
    bool FindLongRow(std::uint32_t pgRow, const unsigned char*& data, std::size_t& size) {
        const std::int64_t page = pgRow >> 8;
        const int row = int(pgRow & 0xFF);
        if (page <= 0 || page >= pageCount) {
            return false;
        }
        if (page != longPageNumber) {
            longPage.resize(std::size_t(pageSize));
            longPageNumber = -1;
            if (::pread(fd->get(), longPage.data(), std::size_t(pageSize), page * pageSize) !=
                ssize_t(pageSize)) {
                return false;
            }
            longPageNumber = page;
        }
        const unsigned char* p = longPage.data();
        const int rows = Le16(p + rowCountOffset);
        if (row >= rows || rowCountOffset + 2 + 2 * rows > pageSize) {
            return false;
        }
        const int start = Le16(p + rowCountOffset + 2 + 2 * row) & kOffsetMask;
        const int end =
            row == 0 ? int(pageSize) : (Le16(p + rowCountOffset + 2 * row) & kOffsetMask);
        if (start > end || end > pageSize) {
            return false;
        }
        data = p + start;
        size = std::size_t(end - start);
        return true;
    }

    // Reads a Memo or OLE value from its 12-byte header in the row; raw stored bytes.
    void ReadLongValue(const JetTableInfo& table, const unsigned char* field, int size,
                       std::string& out) {
        out.clear();
        if (size < 12) {
            return;
        }
        const std::uint32_t head = Le32(field);
        const std::size_t total = head & 0x3FFFFFFF;
        if (head & 0x80000000u) {
            out.assign(reinterpret_cast<const char*>(field) + 12,
                       std::min<std::size_t>(total, std::size_t(size - 12)));
            return;
        }
        std::uint32_t pgRow = Le32(field + 4);
        const bool singlePage = (head & 0x40000000u) != 0;
        std::int64_t hops = 0;
        while (pgRow != 0 && out.size() < total) {
            if (++hops > pageCount) {
                Damaged(table, "a long value's page chain loops");
            }
            const unsigned char* data = nullptr;
            std::size_t len = 0;
            if (!FindLongRow(pgRow, data, len)) {
                Damaged(table, "a long value points outside the file");
            }
            if (singlePage) {
                out.append(reinterpret_cast<const char*>(data), std::min(len, total));
                break;
            }
            if (len < 4) {
                Damaged(table, "a long value's page is too short");
            }
            pgRow = Le32(data);
            out.append(reinterpret_cast<const char*>(data) + 4, len - 4);
        }
        if (out.size() > total) {
            out.resize(total);
        }
    }
};

JetFile::JetFile(const QString& path) : d_(std::make_unique<Impl>()) {
    d_->path = path;
    CheckHeader(path, d_->pageSize);
    LibraryQuiet quiet;
    const QByteArray native = QFile::encodeName(path);
    d_->mdb.reset(mdb_open(native.constData(), MDB_NOFLAGS));
    const auto damaged = [&path]() {
        return DbError(
            QStringLiteral("The database file \"%1\" is damaged or truncated: its table catalog "
                           "cannot be read.")
                .arg(path));
    };
    d_->fd = std::make_unique<ReadOnlyFd>(native);
    if (!d_->mdb || d_->mdb->fmt->pg_size != d_->pageSize || d_->fd->get() < 0) {
        throw damaged();
    }
    struct stat st {};
    if (::fstat(d_->fd->get(), &st) == 0) {
        d_->pageCount = std::int64_t(st.st_size) / d_->pageSize;
    }
    // The catalog is itself a table (on page 2); libmdb scans it without checking that its
    // page map could be read, so check that first.
    {
        MdbCatalogEntry catalog{};
        catalog.mdb = d_->mdb.get();
        catalog.object_type = MDB_TABLE;
        catalog.table_pg = 2;
        std::strcpy(catalog.object_name, "MSysObjects");
        std::unique_ptr<MdbTableDef, MdbTableFreer> def(mdb_read_table(&catalog));
        if (!def || def->usage_map == nullptr || def->map_sz == 0) {
            throw damaged();
        }
    }
    if (mdb_read_catalog(d_->mdb.get(), MDB_TABLE) == nullptr) {
        throw damaged();
    }
    MdbHandle* mdb = d_->mdb.get();
    d_->rowCountOffset = mdb->fmt->row_count_offset;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry == nullptr || !mdb_is_user_table(entry)) {
            continue;
        }
        JetTableInfo info;
        info.name = QString::fromUtf8(entry->object_name);
        std::unique_ptr<MdbTableDef, MdbTableFreer> def(mdb_read_table(entry));
        // A table without its page map cannot be scanned (libmdb would follow a null map).
        if (!def || def->usage_map == nullptr || def->map_sz == 0 ||
            mdb_read_columns(def.get()) == nullptr || def->num_cols > MDB_MAX_COLS) {
            throw DbError(QStringLiteral("The database file \"%1\" is damaged: the definition of "
                                         "table \"%2\" cannot be read.")
                              .arg(path, info.name));
        }
        info.rowCount = def->num_rows;
        for (unsigned c = 0; c < def->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
            JetColumn column;
            column.name = QString::fromUtf8(col->name);
            column.type = col->col_type >= 0 && col->col_type <= 0xFF
                              ? jetTypeFromCode(std::uint8_t(col->col_type))
                              : JetType::Unknown;
            // libmdb 1.0 reads a Decimal column's two bytes the other way round: its
            // col_prec holds the scale.
            column.scale = col->col_prec;
            info.columns.push_back(std::move(column));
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

const QString& JetFile::path() const {
    return d_->path;
}

const std::vector<JetTableInfo>& JetFile::tables() const {
    return d_->tables;
}

void JetFile::ReadRows(std::size_t index, const RowHandler& handler) {
    LibraryQuiet quiet;
    Impl& d = *d_;
    const JetTableInfo& info = d.tables.at(index);
    MdbTableDef* table = d.defs.at(index).get();
    MdbHandle* mdb = d.mdb.get();
    const int pageSize = int(d.pageSize);
    const int rco = mdb->fmt->row_count_offset;
    const bool jet3 = IS_JET3(mdb);
    const std::size_t columnCount = info.columns.size();

    std::vector<MdbField> fields(std::max<std::size_t>(columnCount, 1));
    std::vector<JetCell> cells(columnCount);
    std::vector<std::string> texts(columnCount);
    std::string raw;
    std::vector<unsigned char> savedPage(static_cast<std::size_t>(pageSize));
    std::int64_t delivered = 0;

    const auto decodeRow = [&](int start, std::size_t size) {
        if (start < 0 || size == 0 || std::int64_t(start) + std::int64_t(size) > pageSize) {
            d.Damaged(info, "a row lies outside its page");
        }
        const int found = mdb_crack_row(table, start, size, fields.data());
        if (found < 0) {
            d.Damaged(info, "a row cannot be decoded");
        }
        for (std::size_t c = 0; c < columnCount; ++c) {
            const MdbField& f = fields[c];
            const JetType type = info.columns[c].type;
            JetCell& cell = cells[c];
            cell = JetCell{};
            if (type == JetType::Boolean) {
                // A Yes/No value lives in the null mask: set means True (-1).
                cell.kind = JetCell::Kind::Integer;
                cell.integer = f.is_null ? 0 : -1;
                continue;
            }
            if (f.is_null) {
                continue;
            }
            if (f.siz < 0 || f.start < 0 || f.start + f.siz > pageSize || f.siz < fixedSize(type)) {
                d.Damaged(info, "a field lies outside its row");
            }
            const unsigned char* p = mdb->pg_buf + f.start;
            std::string& text = texts[c];
            switch (type) {
                case JetType::Byte:
                    cell.kind = JetCell::Kind::Integer;
                    cell.integer = p[0];
                    break;
                case JetType::Integer:
                    cell.kind = JetCell::Kind::Integer;
                    cell.integer = std::int16_t(Le16(p));
                    break;
                case JetType::LongInteger:
                case JetType::Complex:
                    cell.kind = JetCell::Kind::Integer;
                    cell.integer = std::int32_t(Le32(p));
                    break;
                case JetType::Currency: {
                    const std::uint64_t v = std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4))
                                                                         << 32;
                    text.clear();
                    ValueText::AppendCurrency(text, std::int64_t(v));
                    cell.kind = JetCell::Kind::Text;
                    cell.bytes = text;
                    break;
                }
                case JetType::Single: {
                    float v = 0;
                    std::memcpy(&v, p, 4);
                    cell.kind = JetCell::Kind::Real;
                    cell.real = double(v);
                    break;
                }
                case JetType::Double:
                case JetType::DateTime: {
                    double v = 0;
                    std::memcpy(&v, p, 8);
                    cell.kind = JetCell::Kind::Real;
                    cell.real = v;
                    break;
                }
                case JetType::Decimal: {
                    // Sign byte, then four little-endian 32-bit words, the most significant first.
                    ValueText::UInt128 magnitude = 0;
                    for (int w = 0; w < 4; ++w) {
                        magnitude = (magnitude << 32) | Le32(p + 1 + 4 * w);
                    }
                    text.clear();
                    ValueText::AppendDecimal(text, (p[0] & 0x80) != 0, magnitude,
                                             info.columns[c].scale);
                    cell.kind = JetCell::Kind::Text;
                    cell.bytes = text;
                    break;
                }
                case JetType::Guid:
                    text.clear();
                    ValueText::AppendGuid(text, p);
                    cell.kind = JetCell::Kind::Text;
                    cell.bytes = text;
                    break;
                case JetType::Text:
                    text.clear();
                    if (jet3) {
                        JetTextCodec::decodeJet3(text, p, std::size_t(f.siz));
                    } else {
                        JetTextCodec::decodeJet4(text, p, std::size_t(f.siz));
                    }
                    cell.kind = JetCell::Kind::Text;
                    cell.bytes = text;
                    break;
                case JetType::Memo:
                    d.ReadLongValue(info, p, f.siz, raw);
                    text.clear();
                    if (jet3) {
                        JetTextCodec::decodeJet3(
                            text, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
                    } else {
                        JetTextCodec::decodeJet4(
                            text, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
                    }
                    cell.kind = JetCell::Kind::Text;
                    cell.bytes = text;
                    break;
                case JetType::Ole:
                    d.ReadLongValue(info, p, f.siz, text);
                    cell.kind = JetCell::Kind::Blob;
                    cell.bytes = text;
                    break;
                default:
                    text.assign(reinterpret_cast<const char*>(p), std::size_t(f.siz));
                    cell.kind = JetCell::Kind::Blob;
                    cell.bytes = text;
                    break;
            }
        }
        handler(cells);
        ++delivered;
    };

    mdb_rewind_table(table);
    std::int64_t pages = 0;
    while (mdb_read_next_dpg(table) != 0) {
        if (++pages > d.pageCount) {
            d.Damaged(info, "its page map loops");
        }
        const int rows = Le16(mdb->pg_buf + rco);
        if (rco + 2 + rows * 2 > pageSize) {
            d.Damaged(info, "a data page lists more rows than it can hold");
        }
        for (int r = 0; r < rows; ++r) {
            const std::uint16_t slot = Le16(mdb->pg_buf + rco + 2 + r * 2);
            const std::uint16_t flags = slot & kFlagMask;
            if (flags == kDeletedRow || flags == kMovedHere) {
                continue;
            }
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb, r, &start, &size) != 0) {
                d.Damaged(info, "a row offset lies outside its page");
            }
            start &= kOffsetMask;
            if (flags != kMovedAway) {
                decodeRow(start, size);
                continue;
            }
            // The row grew and moved: the slot holds its row number and page.
            if (size < 4 || start + 4 > pageSize) {
                d.Damaged(info, "a moved row's pointer is cut short");
            }
            const unsigned char* ptr = mdb->pg_buf + start;
            const std::uint32_t pgRow =
                (std::uint32_t(ptr[1]) | std::uint32_t(ptr[2]) << 8 | std::uint32_t(ptr[3]) << 16)
                    << 8 |
                ptr[0];
            std::memcpy(savedPage.data(), mdb->pg_buf, std::size_t(pageSize));
            void* buf = nullptr;
            int movedStart = 0;
            size_t movedSize = 0;
            if (mdb_find_pg_row(mdb, int(pgRow), &buf, &movedStart, &movedSize) != 0) {
                d.Damaged(info, "a moved row points outside the file");
            }
            mdb_swap_pgbuf(mdb);
            // The scan goes on from the page it left, whatever happens to the moved row.
            struct Restore {
                MdbHandle* mdb;
                const std::vector<unsigned char>& page;
                ~Restore() { std::memcpy(mdb->pg_buf, page.data(), page.size()); }
            } restore{mdb, savedPage};
            decodeRow(movedStart, movedSize);
        }
    }
    // A table definition counts its rows; a page that can no longer be read as one of the
    // table's data pages is skipped by libmdb, and the count tells. More rows than counted
    // (a count not brought up to date) lose nothing and pass.
    if (delivered < info.rowCount) {
        const std::string what = std::to_string(delivered) +
                                 " rows found where its definition "
                                 "counts " +
                                 std::to_string(info.rowCount);
        d.Damaged(info, what.c_str());
    }
}

}  // namespace kestrix
