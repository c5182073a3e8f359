#include "pack/TableLayout.h"

namespace kestrix::pack {

namespace {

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

}  // namespace

TableLayout TableLayout::make(const std::string& name, const std::vector<ColumnSpec>& columns,
                              bool system, uint32_t tdefPage) {
    TableLayout t;
    t.name = name;
    t.system = system;
    t.tdefPage = tdefPage;
    t.longPages.resize(columns.size());
    for (const ColumnSpec& c : columns) {
        ColumnLayout l;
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

}  // namespace kestrix::pack
