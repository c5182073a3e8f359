/*
 * Holds a table in memory column by column, packing numbers into small forms that widen when a
 * value does not fit, and text and binary cells into shared blocks of bytes. Every append path
 * ends in appendCell, which checks the cell's kind, stores it and marks whether it is Null. A Null
 * stores a placeholder too, so one row number addresses all parts of a column, and cell() reads a
 * value back by it. The index is made by buildIndex once the rows are in and before firstWith and
 * nextWith are used; appending does not update it.
 */
#include "db/ColumnStore.h"

#include <exception>
#include <system_error>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "db/DamagedData.h"
#include "db/RowBatch.h"

namespace kestrix {

namespace {

// Blocks of cell bytes start small, for the many small tables, and double up to the most a
// 16-bit end offset reaches. A longer cell has a block of its own, its end the block's size.
constexpr std::size_t kFirstBlock = std::size_t(4) << 10;
constexpr std::size_t kBlock = 0xffff;
// A reservation beyond this many rows is left to growth: a damaged definition may claim any.
constexpr std::int64_t kMostReserved = std::int64_t(1) << 24;

// The kind every value of a column of `type` has, as the row decoder gives it.
JetCell::Kind kindOf(JetType type) {
    switch (type) {
        case JetType::Boolean:
        case JetType::Byte:
        case JetType::Integer:
        case JetType::LongInteger:
        case JetType::Complex:
        case JetType::LargeNumber:
            return JetCell::Kind::Integer;
        case JetType::Single:
        case JetType::Double:
        case JetType::DateTime:
            return JetCell::Kind::Real;
        case JetType::Text:
        case JetType::Memo:
        case JetType::Guid:
        case JetType::Currency:
        case JetType::Decimal:
        case JetType::ExtendedDate:
            return JetCell::Kind::Text;
        default:
            return JetCell::Kind::Blob;
    }
}

// Bytes a number of `type` takes: what the file itself gives it.
int widthOf(JetType type) {
    switch (type) {
        case JetType::Boolean:
        case JetType::Byte:
            return 1;
        case JetType::Integer:
            return 2;
        case JetType::LongInteger:
        case JetType::Complex:
        case JetType::Single:
            return 4;
        default:
            return 8;
    }
}

// The index is the scale. 10^9 comes last because it is the largest power of ten an int32 can
// hold, and rescale casts its factor to one.
constexpr double kPowersOfTen[] = {1, 10, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The whole number `v` is of 10^-scale, when dividing it back gives `v` bit for bit.
bool scaled(double v, int scale, std::int32_t& out) {
    // With scale 1, 18.5 becomes 185, and 185 / 10 gives 18.5 again; 2.25 becomes 22 and fails the
    // comparison below.
    const double k = std::nearbyint(v * kPowersOfTen[scale]);
    if (!(k >= INT32_MIN && k <= INT32_MAX)) {
        return false;
    }
    out = std::int32_t(k);
    const double back = double(out) / kPowersOfTen[scale];
    // Comparing bits rather than values turns -0.0 down, which would come back as 0.0.
    return std::memcmp(&back, &v, sizeof v) == 0;
}

bool isAscii(std::string_view bytes) {
    unsigned char any = 0;
    for (const char c : bytes) {
        any |= static_cast<unsigned char>(c);
    }
    return (any & 0x80) == 0;
}

// Goes through memcpy, because reading the byte storage through a T pointer would break the
// aliasing rules.
template <typename T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(std::vector<unsigned char>& bytes, T v) {
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    bytes.insert(bytes.end(), b, b + sizeof v);
}

}  // namespace

// Reads a row by the form in use: a sequence computes it from `first` with nothing stored, flags
// take one bit each (row 10 is bit 2 of byte 1), and the rest are numbers of a fixed width.
std::int64_t ColumnStore::Numbers::whole(std::size_t row) const {
    if (sequence) {
        return first + std::int64_t(row);
    }
    if (bits) {
        return (bytes[row >> 3] >> (row & 7)) & 1;
    }
    const unsigned char* p = bytes.data() + row * std::size_t(width);
    switch (width) {
        case 1:
            return unsignedByte ? std::int64_t(*p) : load<std::int8_t>(p);
        case 2:
            return load<std::int16_t>(p);
        case 4:
            return load<std::int32_t>(p);
        default:
            return load<std::int64_t>(p);
    }
}

// A scale of 0 or more means int32 counts of 10^-scale, so 185 at scale 1 reads as 18.5; a
// negative scale means plain floats or doubles, told apart by the width.
double ColumnStore::Numbers::real(std::size_t row) const {
    const unsigned char* p = bytes.data() + row * std::size_t(width);
    if (scale >= 0) {
        return double(load<std::int32_t>(p)) / kPowersOfTen[scale];
    }
    return width == 4 ? double(load<float>(p)) : load<double>(p);
}

// appendCell asks this before pushWhole, which, outside a sequence, casts to the present width
// without checking.
bool ColumnStore::Numbers::fitsWhole(std::int64_t v) const {
    if (sequence) {
        return true;  // pushWhole makes the room
    }
    if (bits) {
        return v == 0 || v == 1;
    }
    switch (width) {
        case 1:
            return unsignedByte ? v >= 0 && v <= UINT8_MAX : v >= INT8_MIN && v <= INT8_MAX;
        case 2:
            return v >= INT16_MIN && v <= INT16_MAX;
        case 4:
            return v >= INT32_MIN && v <= INT32_MAX;
        default:
            return true;
    }
}

bool ColumnStore::Numbers::fitsReal(double v) const {
    std::int32_t k = 0;
    // A Single's value came from a float; anything else keeps all its bits.
    return width == 8 || (scale >= 0 ? scaled(v, scale, k) : double(float(v)) == v);
}

// Picks the starting form. Integer, Long Integer and Large Number begin as a sequence, Yes/No as
// bits, and Double and Date/Time as int32 counts at scale 0; the first value that does not fit
// moves the column to another form.
void ColumnStore::Numbers::setType(JetType type) {
    width = widthOf(type);
    sequence =
        type == JetType::Integer || type == JetType::LongInteger || type == JetType::LargeNumber;
    bits = type == JetType::Boolean;
    first = 0;
    counted = 0;
    // Whole numbers start a byte wide and widen as larger ones come.
    if (sequence) {
        width = 1;
    }
    unsignedByte = type == JetType::Byte;
    const bool doubles = type == JetType::Double || type == JetType::DateTime;
    scale = doubles ? 0 : -1;
    width = doubles ? 4 : width;
}

// Moves a scaled column to the first finer scale that holds `v` exactly. With 3 stored at scale 0,
// the value 2.25 fails at scale 1 (22 / 10) and passes at scale 2, so the stored 3 becomes 300 and
// `largest` grows to 300. When the answer is false nothing has changed, and appendCell widens
// instead.
bool ColumnStore::Numbers::rescale(double v) {
    if (scale < 0) {
        return false;
    }
    std::int32_t k = 0;
    for (int finer = scale + 1; finer < int(std::size(kPowersOfTen)); ++finer) {
        const double factor = kPowersOfTen[finer - scale];
        // `largest` is the greatest magnitude stored, so this one test keeps every multiplication
        // below inside int32.
        if (double(largest) * factor > INT32_MAX || !scaled(v, finer, k)) {
            continue;
        }
        // k / 10^s and k * 10^d / 10^(s + d) are the same number, so they divide back to the
        // same double.
        const auto f = std::int32_t(factor);
        for (std::size_t at = 0; at < bytes.size(); at += 4) {
            std::int32_t old = load<std::int32_t>(bytes.data() + at);
            old *= f;
            std::memcpy(bytes.data() + at, &old, 4);
        }
        largest *= f;
        scale = finer;
        return true;
    }
    return false;
}

// Writes out the values a sequence only implied. The width is settled first, so that no value is
// cut: 50 rows from 100 on reach 149, past the 127 of a signed byte, and take two bytes each.
void ColumnStore::Numbers::endSequence() {
    sequence = false;
    if (counted > 0) {
        const std::int64_t last = first + std::int64_t(counted) - 1;
        while (width < 8 && (first < -(std::int64_t(1) << (8 * width - 1)) ||
                             last > (std::int64_t(1) << (8 * width - 1)) - 1)) {
            width *= 2;
        }
    }
    for (std::size_t i = 0; i < counted; ++i) {
        pushWhole(first + std::int64_t(i));
    }
}

// Stores `v` as the next row. A sequence takes it by counting when it is the next number (after 5,
// 6, 7 an 8 adds no bytes); otherwise the column turns into flags or plain numbers first, and `v`
// goes on to the code below.
void ColumnStore::Numbers::pushWhole(std::int64_t v) {
    if (sequence) {
        if (counted == 0) {
            first = v;
        }
        // Well inside the range: first + counted cannot overflow.
        if (first < (std::int64_t(1) << 62) && v == first + std::int64_t(counted)) {
            ++counted;
            return;
        }
        // Flags kept as numbers: 0 and 1 so far (a count of at most two) and `v` too.
        const std::int64_t last = first + std::int64_t(counted) - 1;
        if ((v == 0 || v == 1) && first >= 0 && last <= 1) {
            sequence = false;
            bits = true;
            const std::size_t flags = counted;
            // The bits branch counts for itself, so the count restarts before the earlier flags
            // are replayed; after 0, 1 a further 0 then becomes the third bit.
            counted = 0;
            for (std::size_t i = 0; i < flags; ++i) {
                pushWhole(first + std::int64_t(i));
            }
        } else {
            endSequence();
            if (!fitsWhole(v)) {
                widenFor(v);
            }
        }
    }
    if (bits) {
        if ((counted & 7) == 0) {
            bytes.push_back(0);
        }
        bytes.back() = static_cast<unsigned char>(bytes.back() | ((v & 1) << (counted & 7)));
        ++counted;
        return;
    }
    switch (width) {
        case 1:
            store(bytes, std::uint8_t(v));
            break;
        case 2:
            store(bytes, std::int16_t(v));
            break;
        case 4:
            store(bytes, std::int32_t(v));
            break;
        default:
            store(bytes, v);
            break;
    }
}

void ColumnStore::Numbers::pushReal(double v) {
    std::int32_t k = 0;
    if (scale >= 0) {
        scaled(v, scale, k);
        largest = std::max<std::int64_t>(largest, k < 0 ? -std::int64_t(k) : k);
        store(bytes, k);
    } else if (width == 4) {
        store(bytes, float(v));
    } else {
        store(bytes, v);
    }
}

// Rewrites every row into a fresh Numbers, which then takes this one's place. The room asked for
// covers all the rows the old buffer had room for, so a reservation made by reserve() outlives the
// change.
void ColumnStore::Numbers::widen(bool isReal) {
    if (sequence) {
        endSequence();
    }
    Numbers wide;
    const std::size_t rows = bits ? counted : bytes.size() / std::size_t(width);
    wide.bytes.reserve(std::max(bytes.capacity() / std::size_t(width), rows + 1) * 8);
    for (std::size_t r = 0; r < rows; ++r) {
        if (isReal) {
            wide.pushReal(real(r));
        } else {
            wide.pushWhole(whole(r));
        }
    }
    *this = std::move(wide);
}

// Works from the range the present width allows, not from the values stored, so nothing is scanned
// for it. A Byte column given -1 must span -1 to 255 and goes to two bytes; flags given 5 span 0
// to 5 and go to one.
void ColumnStore::Numbers::widenFor(std::int64_t v) {
    if (sequence) {
        endSequence();
        if (fitsWhole(v)) {
            return;
        }
    }
    // The narrowest width that holds every value so far and `v`: a signed one.
    std::int64_t low = std::min<std::int64_t>(v, 0);
    std::int64_t high = std::max<std::int64_t>(v, 0);
    const std::size_t rows = bits ? counted : bytes.size() / std::size_t(width);
    const bool wasUnsigned = unsignedByte && !bits;
    if (wasUnsigned || bits) {
        high = std::max<std::int64_t>(high, wasUnsigned ? 255 : 1);
    } else {
        low = std::min<std::int64_t>(
            low, width >= 8 ? INT64_MIN : -(std::int64_t(1) << (8 * width - 1)));
        high = std::max<std::int64_t>(
            high, width >= 8 ? INT64_MAX : (std::int64_t(1) << (8 * width - 1)) - 1);
    }
    int next = 1;
    while (next < 8 && (low < -(std::int64_t(1) << (8 * next - 1)) ||
                        high > (std::int64_t(1) << (8 * next - 1)) - 1)) {
        next *= 2;
    }
    Numbers wide;
    wide.width = next;
    wide.bytes.reserve(std::max(bytes.capacity() / std::size_t(width), rows + 1) *
                       std::size_t(next));
    for (std::size_t r = 0; r < rows; ++r) {
        wide.pushWhole(whole(r));
    }
    *this = std::move(wide);
}

// Must be called once for each row in order, Nulls included as empty cells, because at() finds
// where a cell begins from the end offset of the row before it.
void ColumnStore::Arena::push(std::string_view cell, std::size_t row) {
    // A long cell, and the first cell after one, start a block.
    const bool fits =
        !blocks.empty() && sizes.back() <= kBlock && cell.size() <= sizes.back() - used;
    if (!fits) {
        shrinkLast();
        // A block never moves: what was stored stays where SQLite and the results point.
        const std::size_t next = blocks.empty() ? kFirstBlock : std::min(sizes.back() * 2, kBlock);
        // After shrinkLast the doubling starts from the bytes used: a block closed at 4000 is
        // followed by one of 8000, unless the cell itself is larger.
        const std::size_t size = cell.size() > kBlock ? cell.size() : std::max(cell.size(), next);
        blocks.emplace_back(new char[std::max<std::size_t>(size, 1)]);
        sizes.push_back(size);
        firstRows.push_back(std::uint32_t(row));
        used = 0;
    }
    if (!cell.empty()) {
        std::memcpy(blocks.back().get() + used, cell.data(), cell.size());
        ascii = ascii && isAscii(cell);
    }
    used += cell.size();
    // For a cell beyond 65535 bytes the cast drops the high bits; at() takes the length of such a
    // cell from `sizes` instead.
    ends.push_back(std::uint16_t(used));
}

void ColumnStore::Arena::shrinkLast() {
    // Only the unused end of a block is given back; a block of one long cell is full anyway.
    if (blocks.empty() || used == sizes.back()) {
        return;
    }
    std::unique_ptr<char[]> exact(new char[std::max<std::size_t>(used, 1)]);
    std::memcpy(exact.get(), blocks.back().get(), used);
    blocks.back() = std::move(exact);
    // With size equal to use, the next cell that is not empty starts a block of its own accord, so
    // rows can still be added after finish().
    sizes.back() = used;
}

// Finds the last block whose first row is not after `row`. With blocks starting at rows 0 and 40,
// row 41 lies in the second, from ends[40] to ends[41], while row 40 starts at 0, as ends[39] is
// an offset in the first block.
std::string_view ColumnStore::Arena::at(std::size_t row) const {
    const auto after = std::upper_bound(firstRows.begin(), firstRows.end(), std::uint32_t(row));
    const std::size_t block = std::size_t(after - firstRows.begin()) - 1;
    if (sizes[block] > kBlock) {
        return std::string_view(blocks[block].get(), sizes[block]);
    }
    const std::size_t begin = firstRows[block] == row ? 0 : ends[row - 1];
    return std::string_view(blocks[block].get() + begin, ends[row] - begin);
}

ColumnStore::ColumnStore(const std::vector<JetColumn>& columns) : columns_(columns.size()) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns_[c].name = columns[c].name;
        columns_[c].type = columns[c].type;
        columns_[c].kind = kindOf(columns[c].type);
        columns_[c].numbers.setType(columns[c].type);
    }
}

void ColumnStore::reserve(std::int64_t rows) {
    const auto n = std::size_t(std::clamp<std::int64_t>(rows, 0, kMostReserved));
    // Only a hint: without the room, the columns grow as the rows come.
    try {
        for (Column& column : columns_) {
            column.nulls.reserve(n);
            if (column.kind == JetCell::Kind::Integer || column.kind == JetCell::Kind::Real) {
                column.numbers.bytes.reserve(n * std::size_t(column.numbers.width));
            } else {
                column.arena.ends.reserve(n);
            }
        }
    } catch (const std::bad_alloc&) {
        for (Column& column : columns_) {
            column.nulls.shrink_to_fit();
            column.numbers.bytes.shrink_to_fit();
            column.arena.ends.shrink_to_fit();
        }
    }
}

// Stores one cell and its null mark. The numbers or the arena get an entry even for a Null (0 or
// empty bytes), since both are addressed by row; `row` itself is needed only by the arena.
void ColumnStore::appendCell(Column& column, const JetCell& cell, std::size_t row) {
    bool null = cell.kind == JetCell::Kind::Null;
    if (!null && cell.kind != column.kind) {
        throw DamagedData("a value does not fit its column");
    }
    switch (column.kind) {
        case JetCell::Kind::Integer: {
            // Only a calculated column's result may be wider than its type; a Large
            // Number takes all 64 bits.
            const std::int64_t v = null ? 0
                                   : column.type == JetType::LargeNumber
                                       ? cell.integer
                                       : std::int64_t(std::int32_t(cell.integer));
            if (!column.numbers.fitsWhole(v)) {
                column.numbers.widenFor(v);
            }
            column.numbers.pushWhole(v);
            break;
        }
        case JetCell::Kind::Real: {
            // SQLite stores a NaN as Null, and a whole-numbered Date/Time as the integer
            // it reads back as a double, losing the sign of -0.
            null = null || std::isnan(cell.real);
            double v = null ? 0.0 : cell.real;
            if (column.type == JetType::DateTime && v == 0.0) {
                v = 0.0;
            }
            if (!column.numbers.fitsReal(v) && !column.numbers.rescale(v)) {
                column.numbers.widen(true);
            }
            column.numbers.pushReal(v);
            break;
        }
        default:
            column.arena.push(null ? std::string_view() : cell.bytes, row);
            if (!null) {
                // A running count for textBytes(): the real length for text, a flat 24 for a blob
                // and, below, 8 for a number, Null or not.
                column.textBytes +=
                    column.kind == JetCell::Kind::Text ? std::int64_t(cell.bytes.size()) : 24;
            }
            break;
    }
    if (column.kind != JetCell::Kind::Text && column.kind != JetCell::Kind::Blob) {
        column.textBytes += 8;
    }
    column.nulls.push_back(null);
}

void ColumnStore::appendRow(const ColumnStore& from, std::int64_t row) {
    if (from.columns_.size() != columns_.size()) {
        throw DamagedData("a row does not have the table's columns");
    }
    if (rows_ >= std::int64_t(kNoRow)) {
        throw DamagedData("the table has too many rows");
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        appendCell(columns_[c], from.cell(row, int(c)), std::size_t(rows_));
    }
    ++rows_;
}

// Adds the picked rows of all parts, in the order of the parts, sharing out columns rather than
// rows: each column is written by one thread alone, so no lock is needed. Column counts and the
// row total are checked before anything is stored.
void ColumnStore::appendRows(const std::vector<RowsOf>& parts, unsigned threads) {
    std::size_t count = 0;
    for (const RowsOf& part : parts) {
        if (part.store->columns_.size() != columns_.size()) {
            throw DamagedData("a row does not have the table's columns");
        }
        count += part.rows.size();
    }
    if (rows_ + std::int64_t(count) >= std::int64_t(kNoRow)) {
        throw DamagedData("the table has too many rows");
    }
    const auto fill = [&](std::size_t c) {
        std::size_t row = std::size_t(rows_);
        for (const RowsOf& part : parts) {
            for (const std::uint32_t r : part.rows) {
                appendCell(columns_[c], part.store->cell(r, int(c)), row++);
            }
        }
    };
    const std::size_t workers = std::clamp<std::size_t>(threads, 1, columns_.size());
    std::vector<std::exception_ptr> errors(workers);
    const auto serve = [&](std::size_t worker) {
        try {
            for (std::size_t c = worker; c < columns_.size(); c += workers) {
                fill(c);
            }
        } catch (...) {
            // An exception leaving a thread would end the process, so it is kept here and thrown
            // again once all threads are joined.
            errors[worker] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            pool.emplace_back(serve, w);
        } catch (const std::system_error&) {
            break;
        }
    }
    // The columns of the threads that could not start are this thread's.
    for (std::size_t w = pool.size() + 1; w < workers; ++w) {
        serve(w);
    }
    serve(0);
    for (std::thread& t : pool) {
        t.join();
    }
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
    // Raised last, because the workers read rows_ as the first row to fill.
    rows_ += std::int64_t(count);
}

void ColumnStore::append(const std::vector<JetCell>& cells) {
    if (cells.size() != columns_.size()) {
        throw DamagedData("a row does not have the table's columns");
    }
    if (rows_ >= std::int64_t(kNoRow)) {
        throw DamagedData("the table has too many rows");
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        appendCell(columns_[c], cells[c], std::size_t(rows_));
    }
    ++rows_;
}

// Counts the batch's rows in before their cells exist; appendColumn then has to fill each column
// with as many rows as this returned.
std::int64_t ColumnStore::takeRows(const RowBatch& batch) {
    if (batch.columnCount() != columns_.size()) {
        throw DamagedData("a row does not have the table's columns");
    }
    // As many rows as one at a time would take before the count runs out.
    const std::int64_t room = std::max<std::int64_t>(std::int64_t(kNoRow) - rows_, 0);
    const std::int64_t taken = std::min(std::int64_t(batch.rows()), room);
    rows_ += taken;
    return taken;
}

// Touches column `c` alone. takeRows has already moved rows_ on, so the row to continue from is
// the number of null marks the column holds.
void ColumnStore::appendColumn(const RowBatch& batch, std::size_t c, std::int64_t rows) {
    Column& column = columns_[c];
    RowBatch::Cursor cursor(batch.column(c));
    const std::size_t first = column.nulls.size();
    for (std::int64_t r = 0; r < rows; ++r) {
        appendCell(column, cursor.next(), first + std::size_t(r));
    }
}

void ColumnStore::append(const RowBatch& batch) {
    const std::int64_t taken = takeRows(batch);
    // Column by column: a column's storage stays in the cache while its cells go in.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        appendColumn(batch, c, taken);
    }
    if (taken < std::int64_t(batch.rows())) {
        throw DamagedData("the table has too many rows");
    }
}

void ColumnStore::finish() {
    for (Column& column : columns_) {
        column.arena.shrinkLast();
        // Fewer rows than the definition counted: the room reserved for the others goes.
        if (column.nulls.capacity() > column.nulls.size() + 4096) {
            column.nulls.shrink_to_fit();
            column.numbers.bytes.shrink_to_fit();
            column.arena.ends.shrink_to_fit();
        }
    }
}

// Drops the values and the index but keeps name, type and kind; setType puts the numbers back to
// their starting form, so the store can be filled again.
void ColumnStore::clear() {
    for (Column& column : columns_) {
        Column empty;
        empty.name = std::move(column.name);
        empty.type = column.type;
        empty.kind = column.kind;
        empty.numbers.setType(column.type);
        column = std::move(empty);
    }
    rows_ = 0;
}

std::int64_t ColumnStore::textBytes() const {
    std::int64_t bytes = 0;
    for (const Column& c : columns_) {
        bytes += c.textBytes;
    }
    return bytes;
}

// Counts the room reserved, not just the part used: null marks at a bit each, end offsets at 2
// bytes, row numbers at 4, and blocks at their allocated size.
std::int64_t ColumnStore::memoryBytes() const {
    std::int64_t bytes = 0;
    for (const Column& c : columns_) {
        bytes += std::int64_t(c.nulls.capacity() / 8 + c.numbers.bytes.capacity() +
                              c.arena.ends.capacity() * 2 + c.arena.firstRows.capacity() * 4 +
                              (c.heads.capacity() + c.next.capacity()) * 4);
        for (const std::size_t size : c.arena.sizes) {
            bytes += std::int64_t(size);
        }
    }
    return bytes;
}

JetCell ColumnStore::cell(std::int64_t row, int column) const {
    const Column& c = columns_[std::size_t(column)];
    const auto r = std::size_t(row);
    JetCell cell;
    if (c.nulls[r]) {
        return cell;
    }
    cell.kind = c.kind;
    switch (c.kind) {
        case JetCell::Kind::Integer:
            cell.integer = c.numbers.whole(r);
            break;
        case JetCell::Kind::Real:
            cell.real = c.numbers.real(r);
            break;
        default:
            // Empty text is no Null: it points somewhere all the same.
            cell.bytes = c.arena.at(r);
            break;
    }
    return cell;
}

// Prepares firstWith and nextWith for a column of whole numbers; other kinds are left without an
// index. It covers the rows present now, so it has to run again after rows are added.
void ColumnStore::buildIndex(int column) {
    Column& c = columns_[std::size_t(column)];
    if (c.kind != JetCell::Kind::Integer || rows_ >= std::int64_t(kNoRow)) {
        return;
    }
    // Values that rise from row to row (as numbered rows usually are) are found by halving
    // the range: no room beyond the values.
    bool rising = true;
    // Strictly rising and without a Null: 1, 2, 2 fails. An empty table passes, and firstWith then
    // finds nothing.
    for (std::int64_t r = 0; rising && r < rows_; ++r) {
        rising = !c.nulls[std::size_t(r)] &&
                 (r == 0 || c.numbers.whole(std::size_t(r)) > c.numbers.whole(std::size_t(r - 1)));
    }
    c.rising = rising;
    if (rising) {
        return;
    }
    std::size_t buckets = 16;
    while (buckets < std::size_t(rows_)) {
        buckets *= 2;
    }
    c.heads.assign(buckets, kNoRow);
    c.next.assign(std::size_t(rows_), kNoRow);
    // Added from the last row to the first, so that each chain runs in storage order.
    for (std::int64_t r = rows_ - 1; r >= 0; --r) {
        if (c.nulls[std::size_t(r)]) {
            continue;
        }
        // For equal values in rows 3 and 7, row 7 goes in first and row 3 in front of it, so the
        // chain reads 3, then 7.
        std::uint32_t& head = c.heads[bucketOf(c.numbers.whole(std::size_t(r)), buckets)];
        c.next[std::size_t(r)] = head;
        head = std::uint32_t(r);
    }
}

// Follows the chain on from `row`, which must lie in the bucket of `value`. Different values can
// share a bucket and so a chain, hence the comparison.
std::int64_t ColumnStore::nextWith(int column, std::int64_t row, std::int64_t value) const {
    const Column& c = columns_[std::size_t(column)];
    if (c.rising) {
        return -1;  // no two rows alike
    }
    for (std::uint32_t r = c.next[std::size_t(row)]; r != kNoRow; r = c.next[r]) {
        if (c.numbers.whole(r) == value) {
            return r;
        }
    }
    return -1;
}

// Gives the lowest row holding `value`, or -1; buildIndex must have indexed the column. In a
// rising column of 2, 5, 9 the search for 5 narrows the range 0..3 to 0..1 and then settles on row
// 1.
std::int64_t ColumnStore::firstWith(int column, std::int64_t value) const {
    const Column& c = columns_[std::size_t(column)];
    if (c.rising) {
        std::int64_t low = 0;
        std::int64_t high = rows_;
        while (low < high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (c.numbers.whole(std::size_t(middle)) < value) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < rows_ && c.numbers.whole(std::size_t(low)) == value ? low : -1;
    }
    const std::uint32_t r = c.heads[bucketOf(value, c.heads.size())];
    if (r == kNoRow) {
        return -1;
    }
    return c.numbers.whole(r) == value ? std::int64_t(r) : nextWith(column, r, value);
}

}  // namespace kestrix
