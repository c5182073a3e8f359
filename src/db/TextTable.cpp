/*
 * Keeps cells as text in its own blocks, or as row and column numbers into a shared column store
 * while refs_ is set. The reading methods test refs_ first and go to the store or to the blocks.
 * The changing methods call materialise(), which turns the references into text, before they touch
 * the index; clear() just drops both forms. In the text form rowStart_ has one pointer a row and
 * ends_ has columns_ entries a row, so the two must grow and shrink together.
 */
#include "db/TextTable.h"

#include "db/CellText.h"
#include "db/ColumnStore.h"
#include "db/Utf8Text.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>

namespace kestrix {

namespace {
constexpr std::uint32_t kNullBit = std::uint32_t(1) << 31;
// Also the longest text a row can have, as offsets share their 32 bits with the Null flag.
constexpr std::uint32_t kOffsetMask = kNullBit - 1;
constexpr std::size_t kBlockBytes = std::size_t(4) << 20;
}  // namespace

TextTable TextTable::referring(std::shared_ptr<const ColumnStore> store, std::vector<int> columns,
                               std::vector<std::uint32_t> rows) {
    // The column count is taken before `columns` is moved from below.
    TextTable table(int(columns.size()));
    auto refs = std::make_shared<Refs>();
    refs->store = std::move(store);
    refs->columns = std::move(columns);
    refs->rows = std::move(rows);
    table.refs_ = std::move(refs);
    return table;
}

// The references move to `copy`, which reads the store, while `text` has none, so the
// materialise() inside its appendCell() returns at once instead of recursing.
void TextTable::materialise() {
    if (!refs_) {
        return;
    }
    const std::shared_ptr<const Refs> refs = std::move(refs_);
    refs_.reset();
    TextTable copy(columns_);
    copy.refs_ = refs;
    TextTable text(columns_);
    text.reserve(copy.rowCount(), 0);
    for (qsizetype r = 0; r < copy.rowCount(); ++r) {
        text.appendRowFrom(copy, r);
    }
    *this = std::move(text);
}

// A referring table shares its references. Text is appended afresh, because rowStart_ points into
// the other table's own blocks; bytes left there by removed or replaced rows are not carried over.
TextTable::TextTable(const TextTable& other) : columns_(other.columns_), refs_(other.refs_) {
    if (refs_) {
        return;
    }
    reserve(other.rowCount(), other.textBytes());
    for (qsizetype r = 0; r < other.rowCount(); ++r) {
        appendRowFrom(other, r);
    }
}

TextTable& TextTable::operator=(const TextTable& other) {
    if (this != &other) {
        // The copy is complete before this table changes, so a failed allocation leaves it as it
        // was.
        TextTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

qsizetype TextTable::rowCount() const {
    if (refs_) {
        return qsizetype(refs_->rows.size());
    }
    // The division leaves out a row still being built: 7 cells in 3 columns are 2 rows.
    return columns_ == 0 ? 0 : qsizetype(ends_.size() / std::size_t(columns_));
}

// Returns space for `bytes` directly after the current row's text. It works out the row's length
// from ends_, so it must run before the new cell's end is pushed.
char* TextTable::room(std::size_t bytes) {
    // The row being built moves along when it outgrows its block, so it stays contiguous.
    const std::size_t inRow = columns_ == 0 ? 0 : ends_.size() % std::size_t(columns_);
    std::size_t rowBytes = 0;
    if (inRow > 0) {
        rowBytes = ends_.back() & kOffsetMask;
    }
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes) {
        // Checked only here because no block is made larger than kOffsetMask, so a row that fits
        // its block is within the limit.
        if (rowBytes + bytes > kOffsetMask) {
            throw std::length_error("a row's text exceeds 2 GB");
        }
        Block block;
        block.size = std::max(kBlockBytes, rowBytes + bytes);
        block.data.reset(new char[block.size]);
        if (rowBytes > 0) {
            std::memcpy(block.data.get(), rowStart_.back(), rowBytes);
            blocks_.back().used -= rowBytes;
        }
        block.used = rowBytes;
        blocks_.push_back(std::move(block));
        // Tests inRow, not rowBytes: a row with only empty cells so far has nothing to copy, but
        // its start must still move to the new block.
        if (inRow > 0) {
            rowStart_.back() = blocks_.back().data.get();
        }
    }
    Block& block = blocks_.back();
    char* at = block.data.get() + block.used;
    block.used += bytes;
    return at;
}

qsizetype TextTable::textBytes() const {
    if (refs_) {
        // Scales the store's text by the share of rows and columns taken: 1000 bytes in 100 rows
        // of 4 columns, with 10 rows and 2 columns referred to, gives 1000 * 10 / 100 * 2 / 4 =
        // 50. The lower bounds of 1 avoid dividing by zero.
        const std::int64_t stored = std::max<std::int64_t>(refs_->store->rowCount(), 1);
        const int all = std::max(refs_->store->columnCount(), 1);
        return qsizetype(refs_->store->textBytes() * std::int64_t(refs_->rows.size()) / stored *
                         columns_ / all);
    }
    return textBytes_;
}

void TextTable::appendCell(std::string_view utf8, bool isNull) {
    materialise();
    assert(columns_ > 0);
    const std::size_t inRow = ends_.size() % std::size_t(columns_);
    if (inRow == 0) {
        // A row starts where the current block is filled to (or in a new block, moved later).
        rowStart_.push_back(blocks_.empty() ? nullptr
                                            : blocks_.back().data.get() + blocks_.back().used);
    }
    const std::uint32_t before = inRow == 0 ? 0 : (ends_.back() & kOffsetMask);
    if (!utf8.empty()) {
        char* at = room(utf8.size());
        // room() may have opened a new block, so the start noted above can be out of date.
        if (inRow == 0) {
            rowStart_.back() = at;
        }
        std::memcpy(at, utf8.data(), utf8.size());
    }
    // Cells "ab", Null, "cde" store the ends 2, 2 with the flag, and 5. Only the flag tells Null
    // from empty text.
    ends_.push_back((before + std::uint32_t(utf8.size())) | (isNull ? kNullBit : 0));
    textBytes_ += qsizetype(utf8.size());
}

void TextTable::reserve(qsizetype rows, qsizetype bytes) {
    (void)bytes;
    materialise();
    rowStart_.reserve(std::size_t(rows));
    ends_.reserve(std::size_t(rows) * std::size_t(columns_));
}

std::string_view TextTable::cell(qsizetype row, int column) const {
    if (refs_) {
        // Each thread writes numbers into its own buffer.
        thread_local std::string scratch;
        return storedCellText(*refs_->store, std::int64_t(refs_->rows[std::size_t(row)]),
                              refs_->columns[std::size_t(column)], scratch);
    }
    const std::size_t i = std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    assert(i < ends_.size());
    // With 3 columns, row 2, column 1 is entry 7 and begins at the end in entry 6. The mask is
    // needed because that neighbour may be Null.
    const std::uint32_t begin = column == 0 ? 0 : (ends_[i - 1] & kOffsetMask);
    const std::uint32_t end = ends_[i] & kOffsetMask;
    if (end == begin) {
        // Never a null pointer, so callers may hand it to memchr and friends.
        return std::string_view("", 0);
    }
    return std::string_view(rowStart_[std::size_t(row)] + begin, end - begin);
}

bool TextTable::isNull(qsizetype row, int column) const {
    if (refs_) {
        return refs_->store->isNull(std::int64_t(refs_->rows[std::size_t(row)]),
                                    refs_->columns[std::size_t(column)]);
    }
    const std::size_t i = std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    return (ends_[i] & kNullBit) != 0;
}

std::optional<JetCell> TextTable::storedCell(qsizetype row, int column) const {
    if (!refs_) {
        return std::nullopt;
    }
    return refs_->store->cell(std::int64_t(refs_->rows[std::size_t(row)]),
                              refs_->columns[std::size_t(column)]);
}

JetType TextTable::storedType(int column) const {
    return refs_ ? refs_->store->type(refs_->columns[std::size_t(column)]) : JetType::Unknown;
}

bool TextTable::knownAscii(int column) const {
    // False means not known, not that other characters are present.
    return refs_ && refs_->store->asciiOnly(refs_->columns[std::size_t(column)]);
}

QString TextTable::cellText(qsizetype row, int column) const {
    return utf8Text(cell(row, column));
}

// Extra cells of `other` are dropped and lacking ones become Null, which is how setColumnCount()
// shrinks and widens rows.
void TextTable::appendRowFrom(const TextTable& other, qsizetype row) {
    for (int c = 0; c < columns_; ++c) {
        if (c < other.columns_) {
            appendCell(other.cell(row, c), other.isNull(row, c));
        } else {
            appendCell({}, true);
        }
    }
}

void TextTable::appendRow(const QStringList& texts) {
    materialise();
    for (int c = 0; c < columns_; ++c) {
        if (c < texts.size()) {
            appendCell(texts[c].toStdString());
        } else {
            appendCell({}, true);
        }
    }
}

void TextTable::removeRow(qsizetype row) {
    materialise();
    // The row's text stays in its block until the table is cleared; only the index shrinks.
    const std::size_t first = std::size_t(row) * std::size_t(columns_);
    // The last cell's end is the length of the whole row, and must be read before the erase.
    textBytes_ -= qsizetype(ends_[first + std::size_t(columns_) - 1] & kOffsetMask);
    ends_.erase(ends_.begin() + std::ptrdiff_t(first),
                ends_.begin() + std::ptrdiff_t(first + std::size_t(columns_)));
    rowStart_.erase(rowStart_.begin() + std::ptrdiff_t(row));
}

void TextTable::setColumnCount(int columns) {
    if (columns == columns_) {
        return;
    }
    materialise();
    // Rebuilt because a cell's place in ends_ depends on the column count.
    TextTable resized(columns);
    const qsizetype rows = rowCount();
    resized.reserve(rows, textBytes());
    for (qsizetype r = 0; r < rows; ++r) {
        resized.appendRowFrom(*this, r);
    }
    *this = std::move(resized);
}

void TextTable::setCell(qsizetype row, int column, std::string_view utf8, bool isNull) {
    materialise();
    // The row is written again at the end of the text, with the one cell changed.
    std::vector<std::string> texts;
    std::vector<bool> nulls;
    for (int c = 0; c < columns_; ++c) {
        texts.emplace_back(c == column ? utf8 : cell(row, c));
        nulls.push_back(c == column ? isNull : this->isNull(row, c));
    }
    const std::size_t first = std::size_t(row) * std::size_t(columns_);
    // Takes off the old row's length; appendCell() adds the new one.
    textBytes_ -= qsizetype(ends_[first + std::size_t(columns_) - 1] & kOffsetMask);
    const qsizetype last = rowCount();
    for (int c = 0; c < columns_; ++c) {
        appendCell(texts[std::size_t(c)], nulls[std::size_t(c)]);
    }
    // Ends are relative to the row's start, so they copy unchanged. Changing row 1 of 5 with 3
    // columns copies entries 15 to 17 over 3 to 5, then rowStart_[5] over rowStart_[1], and drops
    // the appended row.
    std::copy(ends_.end() - columns_, ends_.end(), ends_.begin() + std::ptrdiff_t(first));
    ends_.resize(ends_.size() - std::size_t(columns_));
    rowStart_[std::size_t(row)] = rowStart_[std::size_t(last)];
    rowStart_.pop_back();
}

void TextTable::clear() {
    // The column count stays, so the table can be filled again.
    refs_.reset();
    blocks_.clear();
    rowStart_.clear();
    ends_.clear();
    textBytes_ = 0;
}

}  // namespace kestrix
