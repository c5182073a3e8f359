#include "db/ColumnStore.h"

#include <cmath>

#include "db/DamagedData.h"

namespace kestrix {

namespace {

// The kind every value of a column of `type` has, as the row decoder gives it.
JetCell::Kind kindOf(JetType type) {
    switch (type) {
        case JetType::Boolean:
        case JetType::Byte:
        case JetType::Integer:
        case JetType::LongInteger:
        case JetType::Complex:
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
            return JetCell::Kind::Text;
        default:
            return JetCell::Kind::Blob;
    }
}

}  // namespace

ColumnStore::ColumnStore(const std::vector<JetColumn>& columns) : columns_(columns.size()) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns_[c].name = columns[c].name;
        columns_[c].type = columns[c].type;
        columns_[c].kind = kindOf(columns[c].type);
    }
}

void ColumnStore::append(const std::vector<JetCell>& cells) {
    if (cells.size() != columns_.size()) {
        throw DamagedData("a row does not have the table's columns");
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        Column& column = columns_[c];
        const JetCell& cell = cells[c];
        bool null = cell.kind == JetCell::Kind::Null;
        if (!null && cell.kind != column.kind) {
            throw DamagedData("a value does not fit its column");
        }
        switch (column.kind) {
            case JetCell::Kind::Integer:
                column.whole.push_back(null ? 0 : std::int32_t(cell.integer));
                break;
            case JetCell::Kind::Real: {
                // SQLite stores a NaN as Null, and a whole-numbered Date/Time as the integer
                // it reads back as a double, losing the sign of -0.
                null = null || std::isnan(cell.real);
                double v = null ? 0.0 : cell.real;
                if (column.type == JetType::DateTime && v == 0.0) {
                    v = 0.0;
                }
                column.real.push_back(v);
                break;
            }
            default:
                if (!null) {
                    column.bytes.insert(column.bytes.end(), cell.bytes.begin(), cell.bytes.end());
                    textBytes_ += column.kind == JetCell::Kind::Text
                                      ? std::int64_t(cell.bytes.size())
                                      : 24;
                }
                column.ends.push_back(column.bytes.size());
                break;
        }
        if (column.kind != JetCell::Kind::Text && column.kind != JetCell::Kind::Blob) {
            textBytes_ += 8;
        }
        column.nulls.push_back(null);
    }
    ++rows_;
}

void ColumnStore::clear() {
    for (Column& column : columns_) {
        Column empty;
        empty.name = std::move(column.name);
        empty.type = column.type;
        empty.kind = column.kind;
        column = std::move(empty);
    }
    rows_ = 0;
    textBytes_ = 0;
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
            cell.integer = c.whole[r];
            break;
        case JetCell::Kind::Real:
            cell.real = c.real[r];
            break;
        default: {
            const std::uint64_t begin = r == 0 ? 0 : c.ends[r - 1];
            // Empty text is no Null: it points somewhere all the same.
            cell.bytes = std::string_view(c.bytes.empty() ? "" : c.bytes.data() + begin,
                                          std::size_t(c.ends[r] - begin));
            break;
        }
    }
    return cell;
}

void ColumnStore::buildIndex(int column) {
    Column& c = columns_[std::size_t(column)];
    if (c.kind != JetCell::Kind::Integer || rows_ >= std::int64_t(kNoRow)) {
        return;
    }
    std::size_t buckets = 16;
    while (buckets < std::size_t(rows_) * 2) {
        buckets *= 2;
    }
    c.heads.assign(buckets, kNoRow);
    c.next.assign(std::size_t(rows_), kNoRow);
    // Added from the last row to the first, so that each chain runs in storage order.
    for (std::int64_t r = rows_ - 1; r >= 0; --r) {
        if (c.nulls[std::size_t(r)]) {
            continue;
        }
        std::uint32_t& head = c.heads[bucketOf(c.whole[std::size_t(r)], buckets)];
        c.next[std::size_t(r)] = head;
        head = std::uint32_t(r);
    }
}

std::int64_t ColumnStore::nextWith(int column, std::int64_t row, std::int64_t value) const {
    const Column& c = columns_[std::size_t(column)];
    for (std::uint32_t r = c.next[std::size_t(row)]; r != kNoRow; r = c.next[r]) {
        if (c.whole[r] == value) {
            return r;
        }
    }
    return -1;
}

std::int64_t ColumnStore::firstWith(int column, std::int64_t value) const {
    const Column& c = columns_[std::size_t(column)];
    const std::uint32_t r = c.heads[bucketOf(value, c.heads.size())];
    if (r == kNoRow) {
        return -1;
    }
    return c.whole[r] == value ? std::int64_t(r) : nextWith(column, r, value);
}

}  // namespace kestrix
