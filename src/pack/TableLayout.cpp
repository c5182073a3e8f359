/*
 * Turns column declarations into a table layout in one pass, with a running size of the fixed area
 * and a running count of variable columns giving each column its place.
 */
#include "pack/TableLayout.h"

namespace kestrix::pack {

TableLayout TableLayout::make(const std::string& name,
                              const std::vector<ColumnDeclaration>& columns, bool system,
                              uint32_t tdefPage) {
    TableLayout t;
    t.name = name;
    t.system = system;
    t.tdefPage = tdefPage;
    t.longPages.resize(columns.size());
    for (const ColumnDeclaration& c : columns) {
        const JetTypeFacts& facts = factsOf(c.type);
        ColumnLayout l;
        l.column = c;
        l.code = facts.code;
        l.fixed = facts.fixedSize > 0;
        l.longValue = facts.longValue;
        l.compress = !system && (c.type == JetType::Text || c.type == JetType::Memo);
        if (l.fixed) {
            l.length = facts.fixedSize;
            l.flags = system ? 0x13 : 0x03;
            // A type kept in the null mask takes no bytes of the fixed area. For the others sizes
            // add up: 4 bytes, then 8, give offsets 0 and 4 and a total of 12.
            if (!facts.inNullMask) {
                l.fixedOffset = t.fixedSize;
                t.fixedSize = uint16_t(t.fixedSize + l.length);
            }
            // The number of variable columns before this one; a fixed column does not advance it.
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
