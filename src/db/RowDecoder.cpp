/*
 * Turns the stored fields of one row into cells, choosing the conversion by column type. decode()
 * checks each field's place and size, then passes it to decodeField or, for a calculated column,
 * to decodeCalculated, which unwraps the result and hands most types back to decodeField. Text and
 * blob cells are views into texts_, which holds one string for each column, so decoding the next
 * row overwrites them. raw_ is scratch space that the Memo columns share, and nothing in a
 * finished cell points at it.
 */
#include "db/RowDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "db/DamagedData.h"
#include "db/LongValueReader.h"
#include "db/ValueText.h"
#include "format/JetTextCodec.h"
#include "format/LittleEndian.h"

namespace kestrix {

// cells_ and texts_ are sized here once, while decode() goes by the current size of `columns`, so
// that list must not grow afterwards.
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
        // Clears what the previous row left. The paths that return without setting a kind rely on
        // this to give Null.
        cell = JetCell{};
        // A calculated Yes/No result is kept in the row; its null-mask bit says Null as for
        // any other column.
        if (isInNullMask(type) && !columns_[c].calculated) {
            // A Yes/No value lives in the null mask: set means True (-1).
            cell.kind = JetCell::Kind::Integer;
            cell.integer = f.isNull ? 0 : -1;
            continue;
        }
        if (f.isNull) {
            continue;
        }
        // decodeField reads the fixed-size types without looking at the size, so a short field has
        // to be stopped here. A calculated field is wrapped, so its outer size says nothing about
        // its type; decodeCalculated checks the inner size instead.
        const int least = columns_[c].calculated ? 0 : fixedSize(type);
        if (f.size < 0 || f.start < 0 || f.start + f.size > pageSize || f.size < least) {
            throw DamagedData("a field lies outside its row");
        }
        if (columns_[c].calculated) {
            decodeCalculated(c, page + f.start, f.size);
        } else {
            decodeField(c, page + f.start, f.size);
        }
    }
    return cells_;
}

// `size` matters only to Text, Memo, Ole and the default case; for the other types the caller must
// have checked that enough bytes are there. Cases that return have finished their cell, while
// those that break leave their result in `text` for the shared ending.
void RowDecoder::decodeField(std::size_t column, const unsigned char* p, int size) {
    JetCell& cell = cells_[column];
    std::string& text = texts_[column];
    switch (columns_[column].type) {
        case JetType::Byte:
            cell.kind = JetCell::Kind::Integer;
            cell.integer = p[0];
            return;
        case JetType::Integer:
            cell.kind = JetCell::Kind::Integer;
            // The cast brings back the sign: 0xFFFF gives -1.
            cell.integer = std::int16_t(readLe16(p));
            return;
        case JetType::LongInteger:
        case JetType::Complex:
            cell.kind = JetCell::Kind::Integer;
            cell.integer = std::int32_t(readLe32(p));
            return;
        case JetType::LargeNumber:
            cell.kind = JetCell::Kind::Integer;
            // The low word comes first. The high word is widened before the shift, which would
            // otherwise push its bits out.
            cell.integer =
                std::int64_t(std::uint64_t(readLe32(p)) | std::uint64_t(readLe32(p + 4)) << 32);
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
            // A DateTime is handed on as its stored number, so only the column's type tells it
            // from a Double.
            std::memcpy(&v, p, 8);
            cell.kind = JetCell::Kind::Real;
            cell.real = v;
            return;
        }
        case JetType::Currency: {
            // The 64-bit integer goes to the text conversion whole; a double could not hold every
            // digit beyond 2^53.
            const std::uint64_t v = std::uint64_t(readLe32(p)) | std::uint64_t(readLe32(p + 4))
                                                                     << 32;
            text.clear();
            ValueText::appendCurrency(text, std::int64_t(v));
            break;
        }
        case JetType::Decimal: {
            // Sign byte, then four little-endian 32-bit words, the most significant first.
            ValueText::UInt128 magnitude = 0;
            // Each turn moves the earlier words up by 32 bits: the words 0, 0, 1, 5 give 1 * 2^32
            // + 5 = 4294967301.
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
        case JetType::ExtendedDate:
            text.clear();
            if (!ValueText::appendStoredExtendedDate(text, p)) {
                throw DamagedData("an extended date holds no date");
            }
            break;
        case JetType::Text:
            decodeText(text, p, std::size_t(size));
            break;
        case JetType::Memo:
            // The stored bytes need a buffer of their own, because decodeText clears its output
            // before it reads its input.
            longValues_.read(p, size, raw_);
            decodeText(text, reinterpret_cast<const unsigned char*>(raw_.data()), raw_.size());
            break;
        case JetType::Ole:
            longValues_.read(p, size, text);
            cell.kind = JetCell::Kind::Blob;
            cell.bytes = text;
            return;
        default:
            // Other types are passed on as raw bytes. They are copied so that the cell does not
            // depend on the page buffer.
            text.assign(reinterpret_cast<const char*>(p), std::size_t(size));
            cell.kind = JetCell::Kind::Blob;
            cell.bytes = text;
            return;
    }
    // The view is taken once `text` is complete, since growing the string could move its bytes.
    cell.kind = JetCell::Kind::Text;
    cell.bytes = text;
}

// `data` must not point into `out`, which is cleared first.
void RowDecoder::decodeText(std::string& out, const unsigned char* data, std::size_t size) const {
    out.clear();
    if (jet3_) {
        JetTextCodec::decodeJet3(out, data, size);
    } else {
        JetTextCodec::decodeJet4(out, data, size);
    }
}

// The stored result of an expression: 16 bytes, the result's length (32 bits), then the result
// in its type's usual form, except Yes/No (one byte, non-zero for True) and Decimal. A Memo
// result is a long value whose bytes are wrapped so.
void RowDecoder::decodeCalculated(std::size_t column, const unsigned char* p, int size) {
    constexpr std::size_t kLengthAt = 16;
    constexpr std::size_t kResultAt = 20;
    const JetType type = columns_[column].type;
    const unsigned char* wrapped = p;
    std::size_t wrappedSize = std::size_t(size);
    if (type == JetType::Memo) {
        longValues_.read(p, size, raw_);
        wrapped = reinterpret_cast<const unsigned char*>(raw_.data());
        wrappedSize = raw_.size();
    }
    if (wrappedSize < kResultAt) {
        throw DamagedData("a calculated value is cut short");
    }
    const unsigned char* result = wrapped + kResultAt;
    // Caps the stated length at what is really there: a length of 100 in 30 wrapped bytes gives
    // 10. The check above keeps the subtraction from wrapping.
    const std::size_t resultSize =
        std::min<std::size_t>(readLe32(wrapped + kLengthAt), wrappedSize - kResultAt);
    JetCell& cell = cells_[column];
    switch (type) {
        case JetType::Text:
        case JetType::Memo:
            // A Memo is finished here because decodeField would try to read it as a long value a
            // second time. A length of 0 gives an empty text, not Null as for the other types.
            decodeText(texts_[column], result, resultSize);
            cell.kind = JetCell::Kind::Text;
            cell.bytes = texts_[column];
            return;
        case JetType::Boolean:
            if (resultSize > 0) {
                cell.kind = JetCell::Kind::Integer;
                cell.integer = result[0] != 0 ? -1 : 0;
            }
            return;
        case JetType::Decimal:
            decodeCalculatedDecimal(column, result, resultSize);
            return;
        default:
            break;
    }
    if (resultSize == 0) {
        return;  // no result: Null
    }
    // decodeField trusts its caller on size, so the inner length is held to the same minimum as a
    // plain field.
    if (resultSize < std::size_t(fixedSize(type))) {
        throw DamagedData("a calculated value is cut short");
    }
    decodeField(column, result, int(resultSize));
}

// A calculated Decimal: its length (16 bits, 0 for "all that follows"), its scale, a sign byte
// (non-zero for negative), then the magnitude's bytes, a multiple of 4 and at most 16, as
// little-endian words with the most significant first: a 32-bit word when their number is no
// multiple of 8, then 64-bit words.
void RowDecoder::decodeCalculatedDecimal(std::size_t column, const unsigned char* p,
                                         std::size_t size) {
    if (size == 0) {
        return;  // no result: Null
    }
    if (size < 4) {
        throw DamagedData("a calculated value is cut short");
    }
    const std::size_t stored = readLe16(p) > 0 ? readLe16(p) : size - 2;
    // The stored length also counts the scale and sign bytes, hence the 2 taken off: 14 gives 12
    // bytes of magnitude, and so does 15. A length below 2 gives none, which avoids an unsigned
    // wrap, and the value is then zero.
    const std::size_t bytes = std::min<std::size_t>(stored >= 2 ? (stored - 2) / 4 * 4 : 0, 16);
    if (4 + bytes > size) {
        throw DamagedData("a calculated value is cut short");
    }
    // Scale and sign are read from the value itself, whereas decodeField takes the scale from the
    // column and the sign from the top bit of a byte.
    const int scale = p[2];
    const bool negative = p[3] != 0;
    ValueText::UInt128 magnitude = 0;
    std::size_t at = 4;
    // With 12 bytes, the 32-bit word at 4 is taken first and the loop reads one 64-bit word at 8.
    // What the loop is left with is a multiple of 8, so it ends exactly at 4 + bytes.
    if (bytes % 8 != 0) {
        magnitude = readLe32(p + at);
        at += 4;
    }
    for (; at < 4 + bytes; at += 8) {
        const std::uint64_t word =
            std::uint64_t(readLe32(p + at)) | std::uint64_t(readLe32(p + at + 4)) << 32;
        magnitude = (magnitude << 64) | word;
    }
    std::string& text = texts_[column];
    text.clear();
    ValueText::appendDecimal(text, negative, magnitude, scale);
    cells_[column].kind = JetCell::Kind::Text;
    cells_[column].bytes = text;
}

}  // namespace kestrix
