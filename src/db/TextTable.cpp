#include "db/TextTable.h"

#include <algorithm>
#include <cassert>

namespace kestrix {

namespace {
constexpr std::uint64_t kNullBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kOffsetMask = kNullBit - 1;
}  // namespace

qsizetype TextTable::rowCount() const {
    return columns_ == 0 ? 0 : qsizetype(ends_.size() / std::size_t(columns_));
}

void TextTable::appendCell(std::string_view utf8, bool isNull) {
    arena_.append(utf8);
    ends_.push_back(std::uint64_t(arena_.size()) | (isNull ? kNullBit : 0));
}

void TextTable::reserve(qsizetype rows, qsizetype bytes) {
    ends_.reserve(std::size_t(rows) * std::size_t(columns_));
    arena_.reserve(std::size_t(bytes));
}

std::string_view TextTable::cell(qsizetype row, int column) const {
    const std::size_t i = std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    assert(i < ends_.size());
    const std::uint64_t begin = i == 0 ? 0 : (ends_[i - 1] & kOffsetMask);
    const std::uint64_t end = ends_[i] & kOffsetMask;
    return std::string_view(arena_.data() + begin, std::size_t(end - begin));
}

bool TextTable::isNull(qsizetype row, int column) const {
    const std::size_t i = std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    return (ends_[i] & kNullBit) != 0;
}

QString TextTable::cellText(qsizetype row, int column) const {
    const std::string_view s = cell(row, column);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void TextTable::appendRow(const QStringList& texts) {
    for (int c = 0; c < columns_; ++c) {
        if (c < texts.size()) {
            appendCell(texts[c].toStdString());
        } else {
            appendCell({}, true);
        }
    }
}

void TextTable::removeRow(qsizetype row) {
    const std::size_t first = std::size_t(row) * std::size_t(columns_);
    const std::size_t last = first + std::size_t(columns_);
    const std::uint64_t begin = first == 0 ? 0 : (ends_[first - 1] & kOffsetMask);
    const std::uint64_t end = ends_[last - 1] & kOffsetMask;
    const std::uint64_t removed = end - begin;
    arena_.erase(std::size_t(begin), std::size_t(removed));
    ends_.erase(ends_.begin() + std::ptrdiff_t(first), ends_.begin() + std::ptrdiff_t(last));
    for (std::size_t i = first; i < ends_.size(); ++i) {
        ends_[i] -= removed;
    }
}

void TextTable::setColumnCount(int columns) {
    if (columns == columns_) {
        return;
    }
    TextTable resized(columns);
    const qsizetype rows = rowCount();
    resized.reserve(rows, textBytes());
    for (qsizetype r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c < columns_) {
                resized.appendCell(cell(r, c), isNull(r, c));
            } else {
                resized.appendCell({}, true);
            }
        }
    }
    *this = std::move(resized);
}

void TextTable::setCell(qsizetype row, int column, std::string_view utf8, bool isNull) {
    const std::size_t i = std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    const std::uint64_t begin = i == 0 ? 0 : (ends_[i - 1] & kOffsetMask);
    const std::uint64_t end = ends_[i] & kOffsetMask;
    const std::int64_t delta = std::int64_t(utf8.size()) - std::int64_t(end - begin);
    arena_.replace(std::size_t(begin), std::size_t(end - begin), utf8);
    ends_[i] = (begin + utf8.size()) | (isNull ? kNullBit : 0);
    for (std::size_t j = i + 1; j < ends_.size(); ++j) {
        const std::uint64_t flag = ends_[j] & kNullBit;
        ends_[j] = (std::uint64_t(std::int64_t(ends_[j] & kOffsetMask) + delta)) | flag;
    }
}

void TextTable::clear() {
    arena_.clear();
    ends_.clear();
}

}  // namespace kestrix
