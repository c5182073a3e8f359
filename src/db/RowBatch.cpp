/*
 * Packs rows into one flat byte string, column by column, and reads such a string back in place
 * without copying cell bytes. Writer::add spreads each row over per-column strings, and finish
 * joins them behind a header of counts. view checks a buffer and sets pointers into it, and a
 * Cursor then walks one column. The walk does no bounds checks of its own, so it may only run on a
 * batch for which view gave true. Numbers keep the machine's byte order, which writer and reader
 * must therefore share.
 */
#include "db/RowBatch.h"

#include <cstring>

namespace kestrix {

namespace {

constexpr std::size_t kHeader = 8;         // rows, columns
constexpr std::size_t kColumnHeader = 24;  // numbers, texts, bytes

// Rounds up to a multiple of 8 by adding 7 and clearing the low three bits: 9 becomes 16, while 8
// and 0 stay as they are.
std::size_t padded(std::size_t size) {
    return (size + 7) & ~std::size_t(7);
}

template <typename T>
void append(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Copies the value out, since `p` need not be aligned for T.
template <typename T>
T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void appendPadded(std::string& out, const std::string& part) {
    out += part;
    out.append(padded(part.size()) - part.size(), '\0');
}

}  // namespace

// `cells` must hold at least one cell for each column. A Null adds its kind byte and nothing else,
// so the other parts hold fewer entries than there are rows.
void RowBatch::Writer::add(const std::vector<JetCell>& cells) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        Column& column = columns_[c];
        const JetCell& cell = cells[c];
        column.kinds += char(cell.kind);
        switch (cell.kind) {
            case JetCell::Kind::Null:
                break;
            case JetCell::Kind::Integer:
                append(column.numbers, cell.integer);
                break;
            case JetCell::Kind::Real:
                append(column.numbers, cell.real);
                break;
            case JetCell::Kind::Text:
            case JetCell::Kind::Blob:
                append(column.lengths, std::uint32_t(cell.bytes.size()));
                column.bytes.append(cell.bytes);
                break;
        }
    }
    ++rows_;
}

std::string RowBatch::Writer::finish() {
    // Works out the exact final size, so the appends below need no regrowth. One column with the
    // rows 7, Null and "abc" takes 8 + 24 for the headers, then 8 for the kinds, 8 for the number,
    // 8 for the length and 8 for the bytes: 64 in all.
    std::size_t size = kHeader + kColumnHeader * columns_.size();
    for (const Column& c : columns_) {
        size += padded(c.kinds.size()) + c.numbers.size() + padded(c.lengths.size()) +
                padded(c.bytes.size());
    }
    std::string out;
    out.reserve(size);
    append(out, std::uint32_t(rows_));
    append(out, std::uint32_t(columns_.size()));
    for (const Column& c : columns_) {
        // The counts leave out the padding, which view() works out again from them.
        append(out, std::uint64_t(c.numbers.size() / 8));
        append(out, std::uint64_t(c.lengths.size() / 4));
        append(out, std::uint64_t(c.bytes.size()));
    }
    for (Column& c : columns_) {
        appendPadded(out, c.kinds);
        out += c.numbers;
        appendPadded(out, c.lengths);
        appendPadded(out, c.bytes);
        // The room stays for the next rows.
        c.kinds.clear();
        c.numbers.clear();
        c.lengths.clear();
        c.bytes.clear();
    }
    rows_ = 0;
    return out;
}

bool RowBatch::view(std::shared_ptr<const std::string> buffer, std::size_t columns) {
    // The other view() resets owner_, so the buffer is stored only after it returns. It is kept
    // even when the check fails.
    const bool ok = view(buffer->data(), buffer->size(), columns);
    owner_ = std::move(buffer);
    return ok;
}

bool RowBatch::view(const char* data, std::size_t size, std::size_t columns) {
    owner_.reset();
    data_ = data;
    size_ = size;
    rows_ = 0;
    columns_.clear();
    // The size test comes first because the load and the subtraction after it rely on it.
    // Dividing, rather than multiplying `columns`, avoids an overflow.
    if (size < kHeader || load<std::uint32_t>(data + 4) != columns ||
        (size - kHeader) / kColumnHeader < columns) {
        return false;
    }
    const std::size_t rows = load<std::uint32_t>(data);
    std::size_t at = kHeader + kColumnHeader * columns;
    columns_.resize(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const char* head = data + kHeader + kColumnHeader * c;
        const auto numbers = load<std::uint64_t>(head);
        const auto texts = load<std::uint64_t>(head + 8);
        const auto bytes = load<std::uint64_t>(head + 16);
        // Every count is checked against what is left before it sizes anything.
        const std::size_t left = size - at;
        // The first three tests bound each count, so that the products in the last one cannot
        // wrap.
        if (numbers > left / 8 || texts > left / 4 || bytes > left ||
            padded(rows) + numbers * 8 + padded(texts * 4) + padded(bytes) > left) {
            return false;
        }
        Column& column = columns_[c];
        column.kinds = reinterpret_cast<const std::uint8_t*>(data + at);
        column.numbers = data + at + padded(rows);
        column.lengths = column.numbers + numbers * 8;
        column.bytes = column.lengths + padded(texts * 4);
        at += padded(rows) + numbers * 8 + padded(texts * 4) + padded(bytes);
        std::uint64_t seenNumbers = 0;
        std::uint64_t seenTexts = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            switch (JetCell::Kind(column.kinds[r])) {
                case JetCell::Kind::Null:
                    break;
                case JetCell::Kind::Integer:
                case JetCell::Kind::Real:
                    ++seenNumbers;
                    break;
                case JetCell::Kind::Text:
                case JetCell::Kind::Blob:
                    ++seenTexts;
                    break;
                default:
                    return false;
            }
        }
        std::uint64_t seenBytes = 0;
        for (std::uint64_t t = 0; t < texts; ++t) {
            seenBytes += load<std::uint32_t>(column.lengths + 4 * t);
        }
        // The kinds must call for exactly the numbers and texts stored, and the lengths must add
        // up to the bytes. This keeps Cursor::next() within each part.
        if (seenNumbers != numbers || seenTexts != texts || seenBytes != bytes) {
            return false;
        }
    }
    if (at != size) {
        return false;
    }
    // Set only once every check has passed, so a refused buffer shows no rows even if some columns
    // were filled in.
    rows_ = rows;
    return true;
}

// May be called at most once for each row of the batch. Each part has its own position, as a Null
// moves only row_. The bytes of a text or binary cell point into the buffer and last no longer
// than it does.
JetCell RowBatch::Cursor::next() {
    JetCell cell;
    cell.kind = JetCell::Kind(c_.kinds[row_++]);
    switch (cell.kind) {
        case JetCell::Kind::Null:
            break;
        case JetCell::Kind::Integer:
            cell.integer = load<std::int64_t>(c_.numbers + 8 * number_++);
            break;
        case JetCell::Kind::Real:
            cell.real = load<double>(c_.numbers + 8 * number_++);
            break;
        case JetCell::Kind::Text:
        case JetCell::Kind::Blob: {
            const auto length = load<std::uint32_t>(c_.lengths + 4 * text_++);
            cell.bytes = std::string_view(c_.bytes + byte_, length);
            byte_ += length;
            break;
        }
    }
    return cell;
}

}  // namespace kestrix
