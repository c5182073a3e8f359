#include "db/RowDecoder.h"

#include <cstdint>
#include <cstring>

#include "db/DamagedData.h"
#include "db/LongValueReader.h"
#include "db/ValueText.h"
#include "format/JetTextCodec.h"
#include "format/LittleEndian.h"

namespace kestrix {

RowDecoder::RowDecoder(const std::vector<JetColumn>& columns, bool jet3,
                       LongValueReader& longValues)
    : columns_(columns),
      jet3_(jet3),
      longValues_(longValues),
      cells_(columns.size()),
      texts_(columns.size()) {}

const std::vector<JetCell>& RowDecoder::decode(const unsigned char* page, int pageSize,
                                               const FieldSlice* fields) {
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const FieldSlice& f = fields[c];
        const JetType type = columns_[c].type;
        JetCell& cell = cells_[c];
        cell = JetCell{};
        if (isInNullMask(type)) {
            // A Yes/No value lives in the null mask: set means True (-1).
            cell.kind = JetCell::Kind::Integer;
            cell.integer = f.isNull ? 0 : -1;
            continue;
        }
        if (f.isNull) {
            continue;
        }
        if (f.size < 0 || f.start < 0 || f.start + f.size > pageSize || f.size < fixedSize(type)) {
            throw DamagedData("a field lies outside its row");
        }
        decodeField(c, page + f.start, f.size);
    }
    return cells_;
}

void RowDecoder::decodeField(std::size_t column, const unsigned char* p, int size) {
    JetCell& cell = cells_[column];
    std::string& text = texts_[column];
    const auto appendText = [this, &text](const unsigned char* data, std::size_t n) {
        text.clear();
        if (jet3_) {
            JetTextCodec::decodeJet3(text, data, n);
        } else {
            JetTextCodec::decodeJet4(text, data, n);
        }
    };
    switch (columns_[column].type) {
        case JetType::Byte:
            cell.kind = JetCell::Kind::Integer;
            cell.integer = p[0];
            return;
        case JetType::Integer:
            cell.kind = JetCell::Kind::Integer;
            cell.integer = std::int16_t(readLe16(p));
            return;
        case JetType::LongInteger:
        case JetType::Complex:
            cell.kind = JetCell::Kind::Integer;
            cell.integer = std::int32_t(readLe32(p));
            return;
        case JetType::Single: {
            float v = 0;
            std::memcpy(&v, p, 4);
            cell.kind = JetCell::Kind::Real;
            cell.real = double(v);
            return;
        }
        case JetType::Double:
        case JetType::DateTime: {
            double v = 0;
            std::memcpy(&v, p, 8);
            cell.kind = JetCell::Kind::Real;
            cell.real = v;
            return;
        }
        case JetType::Currency: {
            const std::uint64_t v = std::uint64_t(readLe32(p)) | std::uint64_t(readLe32(p + 4))
                                                                     << 32;
            text.clear();
            ValueText::appendCurrency(text, std::int64_t(v));
            break;
        }
        case JetType::Decimal: {
            // Sign byte, then four little-endian 32-bit words, the most significant first.
            ValueText::UInt128 magnitude = 0;
            for (int w = 0; w < 4; ++w) {
                magnitude = (magnitude << 32) | readLe32(p + 1 + 4 * w);
            }
            text.clear();
            ValueText::appendDecimal(text, (p[0] & 0x80) != 0, magnitude, columns_[column].scale);
            break;
        }
        case JetType::Guid:
            text.clear();
            ValueText::appendGuid(text, p);
            break;
        case JetType::Text:
            appendText(p, std::size_t(size));
            break;
        case JetType::Memo:
            longValues_.read(p, size, raw_);
            appendText(reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size());
            break;
        case JetType::Ole:
            longValues_.read(p, size, text);
            cell.kind = JetCell::Kind::Blob;
            cell.bytes = text;
            return;
        default:
            text.assign(reinterpret_cast<const char*>(p), std::size_t(size));
            cell.kind = JetCell::Kind::Blob;
            cell.bytes = text;
            return;
    }
    cell.kind = JetCell::Kind::Text;
    cell.bytes = text;
}

}  // namespace kestrix
