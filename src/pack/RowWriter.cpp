#include "pack/RowWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "format/JetTextCodec.h"
#include "pack/FieldError.h"
#include "pack/PageBytes.h"

namespace kestrix::pack {

namespace {

constexpr uint32_t kPage = PageFile::kPageSize;
constexpr uint32_t kMaxRow = DataPage::kMaxRow;
constexpr uint32_t kInlineLongValue = 64;      // longer memo text goes to LVAL pages
constexpr uint32_t kChainChunk = kMaxRow - 4;  // LVAL chain row: next pointer + data

}  // namespace

uint32_t RowWriter::write(TableLayout& t, const std::vector<Cell>& cells) {
    const size_t n = t.columns.size();
    const size_t maskBytes = (n + 7) / 8;
    row_.assign(2 + t.fixedSize, 0);
    put16(row_.data(), uint32_t(n));
    uint16_t varStarts[256];
    uint8_t mask[32] = {};
    for (size_t i = 0; i < n; ++i) {
        const ColumnLayout& l = t.columns[i];
        const Cell& cell = cells[i];
        const bool null = std::holds_alternative<std::monostate>(cell);
        if (!l.fixed) {
            varStarts[l.varIndex] = uint16_t(row_.size());
        }
        if (null) {
            continue;
        }
        if (!isInNullMask(l.column.type) || std::get<int64_t>(cell) != 0) {
            mask[i / 8] |= uint8_t(1u << (i % 8));
        }
        uint8_t* at = row_.data() + 2 + l.fixedOffset;
        switch (l.column.type) {
            case JetType::Boolean:
                break;
            case JetType::Byte:
                at[0] = uint8_t(std::get<int64_t>(cell));
                break;
            case JetType::Integer:
                put16(at, uint32_t(std::get<int64_t>(cell)));
                break;
            case JetType::LongInteger:
                put32(at, uint32_t(std::get<int64_t>(cell)));
                break;
            case JetType::Single: {
                const float f = float(std::get<double>(cell));
                std::memcpy(at, &f, 4);
                break;
            }
            case JetType::Double:
            case JetType::DateTime: {
                const double d = std::get<double>(cell);
                std::memcpy(at, &d, 8);
                break;
            }
            case JetType::Currency: {
                const int64_t c = std::get<int64_t>(cell);
                std::memcpy(at, &c, 8);
                break;
            }
            case JetType::Text:
                JetTextCodec::encodeJet4(row_, std::get<std::string_view>(cell), l.compress);
                break;
            case JetType::Binary: {
                const Bytes b = std::get<Bytes>(cell);
                row_.insert(row_.end(), b.begin(), b.end());
                break;
            }
            case JetType::Memo:
            case JetType::Ole: {
                scratch_.clear();
                if (l.column.type == JetType::Memo) {
                    const std::string_view text = std::get<std::string_view>(cell);
                    // Access compresses only memo values of up to 1024 characters.
                    JetTextCodec::encodeJet4(scratch_, text,
                                             l.compress && JetTextCodec::utf16Length(text) <= 1024);
                } else {
                    const Bytes b = std::get<Bytes>(cell);
                    scratch_.assign(b.begin(), b.end());
                }
                storeLongValue(t, i, Bytes(scratch_.data(), scratch_.size()));
                break;
            }
            default:
                break;
        }
    }
    if (t.varCount > 0) {
        append16(row_, uint32_t(row_.size()));  // end of the variable data
        for (int v = t.varCount - 1; v >= 0; --v) {
            append16(row_, varStarts[v]);
        }
        append16(row_, t.varCount);
    }
    row_.insert(row_.end(), mask, mask + maskBytes);
    if (row_.size() > kMaxRow) {
        throw FieldError(-1, "the record needs " + std::to_string(row_.size()) +
                                 " bytes, more than the " + std::to_string(kMaxRow) +
                                 " a Jet record can hold (store long text as Memo)");
    }
    ++t.rows;
    return data_.place(t.tdefPage, Bytes(row_.data(), row_.size()), &t.dataPages);
}

void RowWriter::storeLongValue(TableLayout& t, size_t column, Bytes data) {
    uint8_t header[12] = {};
    const uint32_t length = uint32_t(data.size());
    if (length <= kInlineLongValue) {
        put32(header, length | 0x80000000u);
        row_.insert(row_.end(), header, header + 12);
        row_.insert(row_.end(), data.begin(), data.end());
        return;
    }
    std::vector<uint32_t>& pages = t.longPages[column];
    if (length <= kMaxRow) {
        // One row on a shared long-value page.
        const uint32_t pointer = lval_.place(DataPage::kLongValueOwner, data, nullptr);
        if (pages.empty() || pages.back() != (pointer >> 8)) {
            pages.push_back(pointer >> 8);
        }
        put32(header, length | 0x40000000u);
        put32(header + 4, pointer);
    } else {
        // A chain of pages, each holding one row: the next row's pointer, then a piece.
        const uint32_t count = (length + kChainChunk - 1) / kChainChunk;
        const uint32_t first = file_.allocate(count);
        std::array<uint8_t, kPage> page{};
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t offset = k * kChainChunk;
            const uint32_t piece = std::min(kChainChunk, length - offset);
            page.fill(0);
            page[0] = 0x01, page[1] = 0x01;
            std::memcpy(page.data() + 4, "LVAL", 4);
            put16(page.data() + 12, 1);
            const uint32_t start = kPage - piece - 4;
            put16(page.data() + 14, start);
            put16(page.data() + 2, start - DataPage::kHeaderSize - 2);
            put32(page.data() + start, k + 1 < count ? ((first + k + 1) << 8) : 0);
            std::memcpy(page.data() + start + 4, data.data() + offset, piece);
            file_.write(first + k, page.data());
            pages.push_back(first + k);
        }
        put32(header, length);
        put32(header + 4, first << 8);
    }
    row_.insert(row_.end(), header, header + 12);
}

void RowWriter::flush() {
    data_.flush();
    lval_.flush();
}

}  // namespace kestrix::pack
