#include "pack/JetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "pack/FieldError.h"
#include "pack/FieldParser.h"
#include "pack/IndexKey.h"
#include "pack/JetText.h"
#include "pack/PackError.h"

namespace kestrix::pack {

namespace {

constexpr uint32_t kPage = PageFile::kPageSize;
constexpr uint32_t kDataHeader = 14;
constexpr uint32_t kMaxRow = kPage - kDataHeader - 2;  // one row alone on a page
constexpr uint32_t kMaxRowsPerPage = 255;              // a row pointer keeps the row in one byte
constexpr uint32_t kInlineLongValue = 64;              // longer memo text goes to LVAL pages
constexpr uint32_t kChainChunk = kMaxRow - 4;          // LVAL chain row: next pointer + data
constexpr uint32_t kMapRowSize = 69;                   // type byte + 64-byte bitmap or 17 pages
constexpr uint32_t kInlineMapPages = 64 * 8;
constexpr uint32_t kMapPageBits = (kPage - 4) * 8;
constexpr uint32_t kLongValueOwner = 0xFFFFFFFF;  // pages marked "LVAL" instead of a table
constexpr uint32_t kStructureTag = 1625;
constexpr uint32_t kIndexColumnTag = 1923;
constexpr uint16_t kGeneralSortOrder = 0x0409;

// Catalog object ids of the containers Access expects.
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kMSysDbId = 0x10000000;
constexpr int32_t kSystemFlag = int32_t(0x80000000);

void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8));
}
void append32(std::vector<uint8_t>& out, uint32_t v) {
    append16(out, v & 0xFFFF), append16(out, v >> 16);
}
void appendUtf16(std::vector<uint8_t>& out, std::string_view utf8) {
    std::vector<uint8_t> text;
    JetText::encode(utf8, false, text);
    append16(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

uint8_t typeCode(JetType type) {
    switch (type) {
        case JetType::Boolean:
            return 0x01;
        case JetType::Byte:
            return 0x02;
        case JetType::Integer:
            return 0x03;
        case JetType::LongInteger:
            return 0x04;
        case JetType::Currency:
            return 0x05;
        case JetType::Single:
            return 0x06;
        case JetType::Double:
            return 0x07;
        case JetType::DateTime:
            return 0x08;
        case JetType::Binary:
            return 0x09;
        case JetType::Ole:
            return 0x0B;
        case JetType::Memo:
            return 0x0C;
        default:
            return 0x0A;
    }
}

uint16_t fixedLength(JetType type) {
    switch (type) {
        case JetType::Boolean:
        case JetType::Byte:
            return 1;
        case JetType::Integer:
            return 2;
        case JetType::LongInteger:
        case JetType::Single:
            return 4;
        case JetType::Currency:
        case JetType::Double:
        case JetType::DateTime:
            return 8;
        default:
            return 0;
    }
}

// RC4 over the header area that Jet 4 keeps scrambled.
void rc4(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) {
        s[i] = uint8_t(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[size_t(i) % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

JetWriter::JetWriter(PageFile& file, double created) : file_(file), created_(created) {
    file_.allocate(1);                   // 0: database header
    globalMapPage_ = file_.allocate(1);  // 1: free-page map of the whole file
    using T = JetType;
    const auto L = T::LongInteger, TX = T::Text, B = T::Binary, M = T::Memo, O = T::Ole;
    const std::vector<JetColumn> objects = {{"Id", L},
                                            {"ParentId", L},
                                            {"Name", TX},
                                            {"Type", T::Integer},
                                            {"DateCreate", T::DateTime},
                                            {"DateUpdate", T::DateTime},
                                            {"Owner", B},
                                            {"Flags", L},
                                            {"Database", M},
                                            {"Connect", M},
                                            {"ForeignName", TX},
                                            {"RmtInfoShort", B},
                                            {"RmtInfoLong", O},
                                            {"Lv", O},
                                            {"LvProp", O},
                                            {"LvModule", O},
                                            {"LvExtra", O}};
    const std::vector<JetColumn> aces = {
        {"ObjectId", L}, {"SID", B}, {"ACM", L}, {"FInheritable", T::Boolean}};
    const std::vector<JetColumn> queries = {
        {"ObjectId", L}, {"Attribute", T::Byte}, {"Order", B},         {"Name1", TX},
        {"Name2", TX},   {"Expression", M},      {"Flag", T::Integer}, {"LvExtra", L}};
    const std::vector<JetColumn> relationships = {{"szRelationship", TX},
                                                  {"grbit", L},
                                                  {"ccolumn", L},
                                                  {"icolumn", L},
                                                  {"szObject", TX},
                                                  {"szColumn", TX},
                                                  {"szReferencedObject", TX},
                                                  {"szReferencedColumn", TX}};
    tables_.push_back(makeTable("MSysObjects", objects, true));              // page 2
    tables_.push_back(makeTable("MSysACEs", aces, true));                    // page 3
    tables_.push_back(makeTable("MSysQueries", queries, true));              // page 4
    tables_.push_back(makeTable("MSysRelationships", relationships, true));  // page 5
    // The catalog's indexes, as Access defines them.
    constexpr uint8_t kUnique = 0x01, kIgnoreNulls = 0x02, kRequired = 0x08, kJet4 = 0x80;
    tables_[0].realIndexes = {{{1, 2}, kJet4 | kUnique, {}, {}}, {{0}, kJet4 | kUnique, {}, {}}};
    tables_[0].logicalIndexes = {{"Id", 1, 1, true}, {"ParentIdName", 0, 0, false}};
    tables_[1].realIndexes = {{{0}, kJet4 | kRequired, {}, {}}};
    tables_[1].logicalIndexes = {{"ObjectId", 0, 0, false}};
    tables_[2].realIndexes = {{{0, 1, 2}, kJet4 | kUnique, {}, {}}};
    tables_[2].logicalIndexes = {{"ObjectIdAttribute", 0, 0, true}};
    tables_[3].realIndexes = {{{0}, kJet4 | kIgnoreNulls, {}, {}},
                              {{4}, kJet4 | kIgnoreNulls, {}, {}},
                              {{6}, kJet4 | kIgnoreNulls, {}, {}}};
    tables_[3].logicalIndexes = {{"szObject", 1, 1, false},
                                 {"szReferencedObject", 2, 2, false},
                                 {"szRelationship", 0, 0, false}};
}

JetWriter::Table JetWriter::makeTable(const std::string& name,
                                      const std::vector<JetColumn>& columns, bool system) {
    Table t;
    t.name = name;
    t.system = system;
    t.tdefPage = file_.allocate(1);
    t.longPages.resize(columns.size());
    for (const JetColumn& c : columns) {
        Layout l;
        l.column = c;
        l.code = typeCode(c.type);
        l.fixed = fixedLength(c.type) > 0;
        l.longValue = c.type == JetType::Memo || c.type == JetType::Ole;
        l.compress = !system && (c.type == JetType::Text || c.type == JetType::Memo);
        if (l.fixed) {
            l.length = fixedLength(c.type);
            l.flags = system ? 0x13 : 0x03;
            if (c.type != JetType::Boolean) {  // a Boolean lives in the null mask
                l.fixedOffset = t.fixedSize;
                t.fixedSize = uint16_t(t.fixedSize + l.length);
            }
            l.varIndex = t.varCount;
        } else {
            l.length = l.longValue ? 0 : 510;
            l.flags = system ? (c.name == "Owner" || c.name == "SID" ? 0x32 : 0x12) : 0x02;
            l.varIndex = t.varCount++;
        }
        t.columns.push_back(l);
    }
    return t;
}

void JetWriter::beginTable(const std::string& name, const std::vector<JetColumn>& columns) {
    tables_.push_back(makeTable(name, columns, false));
    current_ = &tables_.back();
    cells_.resize(columns.size());
}

JetWriter::Cell JetWriter::parseField(const Layout& l, int column, const std::string& text) {
    auto bad = [&](const char* what) -> FieldError {
        return FieldError(column, quoted(text) + " is not " + what);
    };
    switch (l.column.type) {
        case JetType::Byte:
        case JetType::Integer:
        case JetType::LongInteger: {
            const auto v = FieldParser::wholeNumber(text);
            const int64_t lo = l.column.type == JetType::Byte      ? 0
                               : l.column.type == JetType::Integer ? -32768
                                                                   : INT32_MIN;
            const int64_t hi = l.column.type == JetType::Byte      ? 255
                               : l.column.type == JetType::Integer ? 32767
                                                                   : INT32_MAX;
            if (!v || *v < lo || *v > hi) {
                throw FieldError(column, quoted(text) + " is not a whole number from " +
                                             std::to_string(lo) + " to " + std::to_string(hi));
            }
            return *v;
        }
        case JetType::Single: {
            const auto v = FieldParser::number(text);
            if (!v || std::fabs(*v) > std::numeric_limits<float>::max()) {
                throw bad("a number within the range of Single");
            }
            return *v;
        }
        case JetType::Double: {
            const auto v = FieldParser::number(text);
            if (!v) {
                throw bad("a number");
            }
            return *v;
        }
        case JetType::Currency: {
            const auto v = FieldParser::currency(text);
            if (!v) {
                throw bad("a Currency amount (at most 4 decimal places)");
            }
            return *v;
        }
        case JetType::Boolean: {
            const auto v = FieldParser::boolean(text);
            if (!v) {
                throw bad("a Boolean (True, False, 1, 0 or -1)");
            }
            return int64_t(*v ? 1 : 0);
        }
        case JetType::DateTime: {
            const auto v = FieldParser::dateTime(text);
            if (!v) {
                throw bad("an ISO 8601 date, date and time, or time from year 100 to 9999");
            }
            return *v;
        }
        case JetType::Text:
            if (JetText::utf16Length(text) > 255) {
                throw FieldError(column, "text of " + std::to_string(JetText::utf16Length(text)) +
                                             " characters is longer than Text's 255");
            }
            return std::string_view(text);
        default:
            return std::string_view(text);
    }
}

void JetWriter::addRow(const CsvRecord& record) {
    Table& t = *current_;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const std::string& f = record.fields[i];
        cells_[i] = (f.empty() && !record.quoted[i]) ? Cell{} : parseField(t.columns[i], int(i), f);
    }
    encodeRow(t, cells_);
}

uint32_t JetWriter::encodeRow(Table& t, const std::vector<Cell>& cells) {
    const size_t n = t.columns.size();
    const size_t maskBytes = (n + 7) / 8;
    row_.assign(2 + t.fixedSize, 0);
    put16(row_.data(), uint32_t(n));
    uint16_t varStarts[256];
    uint8_t mask[32] = {};
    for (size_t i = 0; i < n; ++i) {
        const Layout& l = t.columns[i];
        const Cell& cell = cells[i];
        const bool null = std::holds_alternative<std::monostate>(cell);
        if (!l.fixed) {
            varStarts[l.varIndex] = uint16_t(row_.size());
        }
        if (null) {
            continue;
        }
        if (l.column.type != JetType::Boolean || std::get<int64_t>(cell) != 0) {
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
                JetText::encode(std::get<std::string_view>(cell), l.compress, row_);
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
                    JetText::encode(text, l.compress && JetText::utf16Length(text) <= 1024,
                                    scratch_);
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
    return placeRow(data_, t.tdefPage, Bytes(row_.data(), row_.size()), &t.dataPages);
}

void JetWriter::storeLongValue(Table& t, size_t column, Bytes data) {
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
        const uint32_t pointer = placeRow(lval_, kLongValueOwner, data, nullptr);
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
            put16(page.data() + 2, start - kDataHeader - 2);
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

uint32_t JetWriter::placeRow(OpenPage& page, uint32_t owner, Bytes row,
                             std::vector<uint32_t>* pages) {
    const uint32_t need = uint32_t(row.size());
    if (page.open) {
        const uint32_t freeBytes = page.top - kDataHeader - 2u * page.rows;
        if (need + 2 > freeBytes || page.rows >= kMaxRowsPerPage) {
            flush(page);
        }
    }
    if (!page.open) {
        page.open = true;
        page.number = file_.allocate(1);
        page.rows = 0;
        page.top = kPage;
        page.bytes.fill(0);
        page.bytes[0] = 0x01, page.bytes[1] = 0x01;
        if (owner == kLongValueOwner) {
            std::memcpy(page.bytes.data() + 4, "LVAL", 4);
        } else {
            put32(page.bytes.data() + 4, owner);
        }
        if (pages) {
            pages->push_back(page.number);
        }
    }
    page.top = uint16_t(page.top - need);
    std::memcpy(page.bytes.data() + page.top, row.data(), need);
    put16(page.bytes.data() + kDataHeader + 2 * page.rows, page.top);
    return (page.number << 8) | page.rows++;
}

void JetWriter::flush(OpenPage& page) {
    if (!page.open) {
        return;
    }
    put16(page.bytes.data() + 2, page.top - kDataHeader - 2u * page.rows);
    put16(page.bytes.data() + 12, page.rows);
    file_.write(page.number, page.bytes.data());
    page.open = false;
}

void JetWriter::endTable() {
    flush(data_);
    flush(lval_);
    current_ = nullptr;
}

std::vector<uint8_t> JetWriter::usageMap(const std::vector<uint32_t>& pages) {
    std::vector<uint8_t> map(kMapRowSize, 0);
    if (pages.empty()) {
        return map;
    }
    const auto [lo, hi] = std::minmax_element(pages.begin(), pages.end());
    const uint32_t start = *lo & ~7u;
    if (*hi - start < kInlineMapPages) {
        put32(map.data() + 1, start);
        for (uint32_t p : pages) {
            map[5 + (p - start) / 8] |= uint8_t(1u << ((p - start) % 8));
        }
        return map;
    }
    // Too wide for the row itself: the row lists bitmap pages, each covering a fixed range.
    map[0] = 0x01;
    std::array<uint8_t, kPage> bitmap{};
    const uint32_t firstRange = *lo / kMapPageBits, lastRange = *hi / kMapPageBits;
    for (uint32_t r = firstRange; r <= lastRange; ++r) {
        bitmap.fill(0);
        bitmap[0] = 0x05, bitmap[1] = 0x01;
        bool any = false;
        for (uint32_t p : pages) {
            if (p / kMapPageBits == r) {
                const uint32_t bit = p % kMapPageBits;
                bitmap[4 + bit / 8] |= uint8_t(1u << (bit % 8));
                any = true;
            }
        }
        if (any) {
            const uint32_t mapPage = file_.allocate(1);
            file_.write(mapPage, bitmap.data());
            put32(map.data() + 1 + 4 * r, mapPage);
        }
    }
    return map;
}

std::vector<uint8_t> JetWriter::tableDefinition(const Table& t, const std::vector<uint32_t>& maps) {
    std::vector<uint8_t> d(63, 0);
    d[0] = 0x02, d[1] = 0x01;
    put32(&d[12], kStructureTag);
    put32(&d[16], t.rows);
    d[24] = 0x01;
    d[40] = t.system ? 0x53 : 0x4E;
    put16(&d[41], uint32_t(t.columns.size()));
    put16(&d[43], t.varCount);
    put16(&d[45], uint32_t(t.columns.size()));
    put32(&d[47], uint32_t(t.logicalIndexes.size()));
    put32(&d[51], uint32_t(t.realIndexes.size()));
    put32(&d[55], maps[0]);
    put32(&d[59], maps[1]);
    for (const RealIndex& index : t.realIndexes) {
        append32(d, 0);
        append32(d, uint32_t(index.entries.size()));
        append32(d, 0);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        const Layout& l = t.columns[i];
        uint8_t c[25] = {};
        c[0] = l.code;
        put32(c + 1, kStructureTag);
        put16(c + 5, uint32_t(i));
        put16(c + 7, l.varIndex);
        put16(c + 9, t.system ? 0 : uint32_t(i + 1));
        put16(c + 11, kGeneralSortOrder);
        c[15] = l.flags;
        c[16] = l.compress ? 0x01 : 0x00;
        put16(c + 21, l.fixedOffset);
        put16(c + 23, l.length);
        d.insert(d.end(), c, c + 25);
    }
    for (const Layout& l : t.columns) {
        appendUtf16(d, l.column.name);
    }
    size_t m = 2;
    for (const RealIndex& index : t.realIndexes) {
        append32(d, kIndexColumnTag);
        for (size_t k = 0; k < 10; ++k) {
            append16(d, k < index.columns.size() ? index.columns[k] : 0xFFFF);
            d.push_back(k < index.columns.size() ? 0x01 : 0x00);  // ascending
        }
        append32(d, maps[m++]);
        append32(d, index.pages.at(0));  // the root
        append32(d, 0);
        d.push_back(index.flags);
        d.push_back(0);
        append32(d, 0);
    }
    for (const LogicalIndex& index : t.logicalIndexes) {
        append32(d, kStructureTag);
        append32(d, index.number);
        append32(d, index.real);
        d.push_back(0);
        append32(d, 0xFFFFFFFFu);  // no foreign key
        append32(d, 0);
        d.push_back(0x04);
        d.push_back(0x04);
        d.push_back(index.primary ? 0x01 : 0x00);
        append32(d, 0);
    }
    for (const LogicalIndex& index : t.logicalIndexes) {
        appendUtf16(d, index.name);
    }
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (t.columns[i].longValue) {
            append16(d, uint32_t(i));
            append32(d, maps[m++]);
            append32(d, maps[m++]);
        }
    }
    append16(d, 0xFFFF);
    put32(&d[8], uint32_t(d.size()));
    return d;
}

void JetWriter::writeDefinition(uint32_t firstPage, const std::vector<uint8_t>& d) {
    // The definition runs on over further pages when it does not fit; each page keeps an
    // 8-byte header whose last four bytes point to the next page.
    constexpr uint32_t kBody = kPage - 8;
    const uint32_t body = uint32_t(d.size()) - 8;
    const uint32_t count = std::max(1u, (body + kBody - 1) / kBody);
    std::vector<uint32_t> pages{firstPage};
    if (count > 1) {
        const uint32_t more = file_.allocate(count - 1);
        for (uint32_t k = 0; k + 1 < count; ++k) {
            pages.push_back(more + k);
        }
    }
    std::array<uint8_t, kPage> page{};
    for (uint32_t k = 0; k < count; ++k) {
        page.fill(0);
        const uint32_t offset = 8 + k * kBody;
        const uint32_t piece = std::min(kBody, uint32_t(d.size()) - offset);
        page[0] = 0x02, page[1] = 0x01;
        put16(page.data() + 2, kBody - piece);
        put32(page.data() + 4, k + 1 < count ? pages[k + 1] : 0);
        std::memcpy(page.data() + 8, d.data() + offset, piece);
        file_.write(pages[k], page.data());
    }
}

void JetWriter::writeCatalog() {
    Table& objects = tables_[0];
    // The database properties: AccessVersion 08.50 marks the Access 2000 file format.
    std::vector<uint8_t> props = {'M', 'R', '2', 0};
    {
        std::vector<uint8_t> names;
        appendUtf16(names, "AccessVersion");
        append32(props, uint32_t(names.size() + 6));
        append16(props, 0x0080);
        props.insert(props.end(), names.begin(), names.end());
        std::vector<uint8_t> value;
        JetText::encode("08.50", false, value);
        std::vector<uint8_t> block;
        append32(block, 6);  // the unnamed block of the object itself
        append16(block, 0);
        append16(block, uint32_t(8 + value.size()));
        block.push_back(0x00);  // flags
        block.push_back(0x0A);  // Text
        append16(block, 0);     // name index
        append16(block, uint32_t(value.size()));
        block.insert(block.end(), value.begin(), value.end());
        append32(props, uint32_t(block.size() + 6));
        append16(props, 0x0000);
        props.insert(props.end(), block.begin(), block.end());
    }
    struct Entry {
        int32_t id, parent;
        std::string name;
        int type;
        int32_t flags;
        bool props;
    };
    std::vector<Entry> entries = {
        {kTablesId, kRootId, "Tables", 3, kSystemFlag, false},
        {kDatabasesId, kRootId, "Databases", 3, kSystemFlag, false},
        {kRelationshipsId, kRootId, "Relationships", 3, kSystemFlag, false},
        {kMSysDbId, kDatabasesId, "MSysDb", 2, kSystemFlag, true},
    };
    for (size_t i = 0; i < 4; ++i) {
        entries.push_back(
            {int32_t(tables_[i].tdefPage), kTablesId, tables_[i].name, 1, kSystemFlag, false});
    }
    const char* containers[] = {"DataAccessPages", "Forms",   "Modules",
                                "Reports",         "Scripts", "SysRel"};
    for (int i = 0; i < 6; ++i) {
        entries.push_back(
            {int32_t(0x80000000u + uint32_t(i)), kRootId, containers[i], 3, 0, false});
    }
    for (size_t i = 4; i < tables_.size(); ++i) {
        entries.push_back({int32_t(tables_[i].tdefPage), kTablesId, tables_[i].name, 1, 0, false});
    }
    std::vector<Cell> cells(objects.columns.size());
    for (const Entry& e : entries) {
        std::fill(cells.begin(), cells.end(), Cell{});
        cells[0] = int64_t(e.id);
        cells[1] = int64_t(e.parent);
        cells[2] = std::string_view(e.name);
        cells[3] = int64_t(e.type);
        cells[4] = created_;
        cells[5] = created_;
        cells[7] = int64_t(e.flags);
        if (e.props) {
            cells[14] = Bytes(props.data(), props.size());
        }
        const uint32_t pointer = encodeRow(objects, cells);
        std::vector<uint8_t> byName;
        IndexKey::appendLong(byName, e.parent);
        bool exact = true;
        IndexKey::appendText(byName, e.name, &exact);
        if (!exact) {
            approximateNames_.push_back(e.name);
        }
        objects.realIndexes[0].entries.emplace_back(std::move(byName), pointer);
        std::vector<uint8_t> byId;
        IndexKey::appendLong(byId, e.id);
        objects.realIndexes[1].entries.emplace_back(std::move(byId), pointer);
    }
    flush(data_);
    flush(lval_);
    for (Table& t : tables_) {
        for (RealIndex& index : t.realIndexes) {
            writeIndex(t, index);
        }
    }
}

void JetWriter::writeIndex(const Table& t, RealIndex& index) {
    // Leaf pages hold the entries in key order from 0x1E0, with a bit per entry boundary from
    // 0x1B; when they need more than one page, a node page above them holds each leaf's last
    // entry and the leaf's page number.
    constexpr uint32_t kEntriesStart = 0x1E0, kMaskStart = 0x1B, kRoom = kPage - kEntriesStart;
    std::sort(index.entries.begin(), index.entries.end());
    std::vector<std::vector<std::vector<uint8_t>>> leaves(1);
    uint32_t used = 0;
    for (const auto& [key, pointer] : index.entries) {
        std::vector<uint8_t> entry = key;
        // The row's page in three bytes, big-endian, then its row number.
        for (int shift = 24; shift >= 0; shift -= 8) {
            entry.push_back(uint8_t(pointer >> shift));
        }
        if (used + entry.size() > kRoom) {
            leaves.emplace_back();
            used = 0;
        }
        used += uint32_t(entry.size());
        leaves.back().push_back(std::move(entry));
    }
    const uint32_t first = file_.allocate(uint32_t(leaves.size()));
    auto writePage = [&](uint32_t number, uint8_t type, uint8_t level, uint32_t prev, uint32_t next,
                         const std::vector<std::vector<uint8_t>>& entries) {
        std::array<uint8_t, kPage> page{};
        page[0] = type, page[1] = 0x01;
        put32(page.data() + 4, t.tdefPage);
        put32(page.data() + 0x0C, prev);
        put32(page.data() + 0x10, next);
        page[0x1A] = level;
        uint32_t at = kEntriesStart;
        for (const auto& entry : entries) {
            if (at + entry.size() > kPage) {
                throw PackError::input("too many tables for the catalog index (" +
                                       std::to_string(index.entries.size()) + " entries)");
            }
            std::memcpy(page.data() + at, entry.data(), entry.size());
            at += uint32_t(entry.size());
            const uint32_t bit = at - kEntriesStart;
            page[kMaskStart + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        put16(page.data() + 2, kPage - at);
        file_.write(number, page.data());
        index.pages.push_back(number);
    };
    for (uint32_t i = 0; i < leaves.size(); ++i) {
        writePage(first + i, 0x04, 0, i > 0 ? first + i - 1 : 0,
                  i + 1 < leaves.size() ? first + i + 1 : 0, leaves[i]);
    }
    if (leaves.size() > 1) {
        std::vector<std::vector<uint8_t>> nodes;
        for (uint32_t i = 0; i < leaves.size(); ++i) {
            std::vector<uint8_t> entry = leaves[i].back();
            for (int shift = 24; shift >= 0; shift -= 8) {
                entry.push_back(uint8_t((first + i) >> shift));
            }
            nodes.push_back(std::move(entry));
        }
        const uint32_t root = file_.allocate(1);
        writePage(root, 0x03, 1, 0, 0, nodes);
        std::rotate(index.pages.rbegin(), index.pages.rbegin() + 1, index.pages.rend());
    }
}

void JetWriter::finish() {
    writeCatalog();
    // Usage maps: for every table its pages and free pages, then the same for each long-value
    // column. Rows go on dedicated pages after everything else is placed.
    std::vector<std::vector<uint8_t>> rows;
    for (const Table& t : tables_) {
        rows.push_back(usageMap(t.dataPages));
        rows.push_back(usageMap({}));
        for (const RealIndex& index : t.realIndexes) {
            rows.push_back(usageMap(index.pages));
        }
        for (size_t i = 0; i < t.columns.size(); ++i) {
            if (t.columns[i].longValue) {
                rows.push_back(usageMap(t.longPages[i]));
                rows.push_back(usageMap({}));
            }
        }
    }
    constexpr uint32_t kRowsPerPage = (kPage - kDataHeader) / (kMapRowSize + 2);
    std::vector<uint32_t> pointers;
    OpenPage mapPage;
    for (const auto& r : rows) {
        if (mapPage.open && mapPage.rows >= kRowsPerPage) {
            flush(mapPage);
        }
        // Pages of usage maps belong to no table.
        pointers.push_back(placeRow(mapPage, 0, Bytes(r.data(), r.size()), nullptr));
    }
    flush(mapPage);
    size_t next = 0;
    for (const Table& t : tables_) {
        size_t count = 2 + t.realIndexes.size();
        for (const Layout& l : t.columns) {
            count += l.longValue ? 2 : 0;
        }
        std::vector<uint32_t> maps(pointers.begin() + long(next),
                                   pointers.begin() + long(next + count));
        next += count;
        writeDefinition(t.tdefPage, tableDefinition(t, maps));
    }
    writeHeader();
    writeGlobalMap(globalMapPage_);
}

void JetWriter::writeHeader() {
    std::array<uint8_t, kPage> h{};
    h[1] = 0x01;
    std::memcpy(h.data() + 4, "Standard Jet DB", 15);
    h[0x14] = 0x01;  // Jet 4
    // The scrambled area, as Access fills it for a new database.
    const uint8_t area[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                            0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(h.data() + 0x18, area, sizeof area);
    put16(h.data() + 0x3C, 1252);  // code page
    // No password: the password field holds just its mask, the whole days of the creation date.
    const uint32_t mask = uint32_t(std::floor(created_));
    for (uint32_t o = 0x42; o < 0x6A; o += 4) {
        put32(h.data() + o, mask);
    }
    put32(h.data() + 0x6A, 0x2341);
    put32(h.data() + 0x6E, kGeneralSortOrder);
    std::memcpy(h.data() + 0x72, &created_, 8);
    const uint8_t key[] = {0xC7, 0xDA, 0x39, 0x6B};
    rc4(key, sizeof key, h.data() + 0x18, 128);
    put32(h.data() + 0x98, 0x654);
    std::memcpy(h.data() + 0x9C, "4.0", 3);
    h[0xE00] = 0x01;
    for (uint32_t o = 0xE00; o < kPage; o += 2) {
        h[o + 1] = 0x01;
    }
    file_.write(0, h.data());
}

void JetWriter::writeGlobalMap(uint32_t number) {
    // Two map rows; in the first a set bit is a page past the end of the file, free to use.
    OpenPage page;
    std::vector<uint8_t> freePages(kMapRowSize, 0);
    for (uint32_t p = file_.pageCount(); p < kInlineMapPages; ++p) {
        freePages[5 + p / 8] |= uint8_t(1u << (p % 8));
    }
    const std::vector<uint8_t> empty(kMapRowSize, 0);
    page.open = true;
    page.number = number;
    page.bytes[0] = 0x01, page.bytes[1] = 0x01;
    put32(page.bytes.data() + 4, 1);
    placeRow(page, 1, Bytes(freePages.data(), freePages.size()), nullptr);
    placeRow(page, 1, Bytes(empty.data(), empty.size()), nullptr);
    flush(page);
}

}  // namespace kestrix::pack
