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
static_assert((RowWriter::kMaxLongValue & 0xC0000000u) == 0, "lengths below the flag bits");

// Appends the Jet 4 bytes of text. Readers take a value starting FF FE for the compressed form,
// so a text starting with U+FEFF, whose UTF-16 starts so, is written in that form: one-byte runs
// and two-byte runs switched by a 0 byte. That form cannot hold a character whose low byte is
// 0; false, with nothing appended, for such a text.
bool appendText(std::vector<uint8_t>& out, std::string_view utf8, bool compress) {
    if (utf8.substr(0, 3) != "\xEF\xBB\xBF") {
        JetTextCodec::encodeJet4(out, utf8, compress);
        return true;
    }
    const std::u16string text = JetTextCodec::toUtf16(utf8);
    if (std::any_of(text.begin(), text.end(), [](char16_t c) { return (c & 0xFF) == 0; })) {
        return false;
    }
    out.push_back(0xFF);
    out.push_back(0xFE);
    bool oneByte = true;
    // U+FEFF followed by "ab" becomes FF FE, 00 FF FE, 00 61 62: the run starts as one-byte, the
    // first 0 switches to two-byte for U+FEFF and the second switches back. A low byte of 0 inside
    // a run would read as such a switch, hence the refusal above.
    for (const char16_t c : text) {
        if ((c < 0x100) != oneByte) {
            out.push_back(0x00);
            oneByte = !oneByte;
        }
        out.push_back(uint8_t(c));
        if (!oneByte) {
            out.push_back(uint8_t(c >> 8));
        }
    }
    return true;
}

FieldError unstorableText(size_t column) {
    return FieldError(int(column),
                      "a text that starts with U+FEFF and holds a character ending in a 0 byte "
                      "(such as U+0100 or U+4E00) has no stored form that reads back unchanged");
}

}  // namespace

void EncodedRows::clear() {
    bytes.clear();
    ends.clear();
    longs.clear();
    longBytes.clear();
    written = 0;
    longsDone = 0;
}

std::optional<FieldError> RowWriter::encode(const TableLayout& t, const std::vector<Cell>& cells,
                                            uint32_t longValueLimit, EncodedRows& rows) {
    std::vector<uint8_t>& out = rows.bytes;
    const size_t start = out.size();
    const size_t n = t.columns.size();
    const size_t maskBytes = (n + 7) / 8;
    out.resize(start + 2 + t.fixedSize, 0);
    put16(out.data() + start, uint32_t(n));
    uint16_t varStarts[256];
    uint8_t mask[32] = {};
    for (size_t i = 0; i < n; ++i) {
        const ColumnLayout& l = t.columns[i];
        const Cell& cell = cells[i];
        const bool null = std::holds_alternative<std::monostate>(cell);
        if (!l.fixed) {
            varStarts[l.varIndex] = uint16_t(out.size() - start);
        }
        if (null) {
            continue;
        }
        if (!isInNullMask(l.column.type) || std::get<int64_t>(cell) != 0) {
            mask[i / 8] |= uint8_t(1u << (i % 8));
        }
        uint8_t* at = out.data() + start + 2 + l.fixedOffset;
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
                if (!appendText(out, std::get<std::string_view>(cell), l.compress)) {
                    return unstorableText(i);
                }
                break;
            case JetType::Binary: {
                const Bytes b = std::get<Bytes>(cell);
                out.insert(out.end(), b.begin(), b.end());
                break;
            }
            case JetType::Memo:
            case JetType::Ole: {
                std::vector<uint8_t>& data = rows.longBytes;
                const size_t offset = data.size();
                if (l.column.type == JetType::Memo) {
                    const std::string_view text = std::get<std::string_view>(cell);
                    // Access compresses only memo values of up to 1024 characters.
                    if (!appendText(data, text,
                                    l.compress && JetTextCodec::utf16Length(text) <= 1024)) {
                        data.resize(offset);
                        return unstorableText(i);
                    }
                } else {
                    const Bytes b = std::get<Bytes>(cell);
                    data.insert(data.end(), b.begin(), b.end());
                }
                const size_t size = data.size() - offset;
                if (size > longValueLimit) {
                    data.resize(offset);
                    return FieldError(int(i), "the value takes " + std::to_string(size) +
                                                  " bytes, more than the " +
                                                  std::to_string(longValueLimit) +
                                                  " a long value can hold");
                }
                uint8_t header[12] = {};
                if (size <= kInlineLongValue) {
                    put32(header, uint32_t(size) | 0x80000000u);
                    out.insert(out.end(), header, header + 12);
                    out.insert(out.end(), data.begin() + long(offset), data.end());
                    data.resize(offset);
                    break;
                }
                // Its place is filled in when it is stored.
                rows.longs.push_back(
                    {uint32_t(rows.ends.size()), uint32_t(i), out.size(), offset, size});
                out.insert(out.end(), header, header + 12);
                break;
            }
            default:
                break;
        }
    }
    if (t.varCount > 0) {
        append16(out, uint32_t(out.size() - start));  // end of the variable data
        for (int v = t.varCount - 1; v >= 0; --v) {
            append16(out, varStarts[v]);
        }
        append16(out, t.varCount);
    }
    out.insert(out.end(), mask, mask + maskBytes);
    const size_t size = out.size() - start;
    if (size > kMaxRow) {
        return FieldError(-1, "the record needs " + std::to_string(size) +
                                  " bytes, more than the " + std::to_string(kMaxRow) +
                                  " a Jet record can hold (store long text as Memo)");
    }
    rows.ends.push_back(out.size());
    return std::nullopt;
}

uint32_t RowWriter::write(TableLayout& t, const std::vector<Cell>& cells) {
    one_.clear();
    const std::optional<FieldError> refused = encode(t, cells, longValueLimit_, one_);
    if (refused) {
        // The long values before the refused one are stored first, as they come.
        storeLongValues(t, one_);
        throw *refused;
    }
    return writeEncoded(t, one_);
}

uint32_t RowWriter::writeEncoded(TableLayout& t, EncodedRows& rows) {
    storeLongValues(t, rows);
    const size_t r = rows.written++;
    const size_t begin = r == 0 ? 0 : rows.ends[r - 1];
    ++t.rows;
    return data_.place(t.tdefPage, Bytes(rows.bytes.data() + begin, rows.ends[r] - begin),
                       &t.dataPages);
}

void RowWriter::storeLongValues(TableLayout& t, EncodedRows& rows) {
    for (; rows.longsDone < rows.longs.size() && rows.longs[rows.longsDone].row == rows.written;
         ++rows.longsDone) {
        const EncodedRows::LongValue& v = rows.longs[rows.longsDone];
        storeLongValue(t, v.column, Bytes(rows.longBytes.data() + v.offset, v.size),
                       rows.bytes.data() + v.header);
    }
}

void RowWriter::storeLongValue(TableLayout& t, size_t column, Bytes data, uint8_t* header) {
    const uint32_t length = uint32_t(data.size());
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
}

// Needed after the last row: the last data page and the last shared long-value page are not
// written until then.
void RowWriter::flush() {
    data_.flush();
    lval_.flush();
}

}  // namespace kestrix::pack
