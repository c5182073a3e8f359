/*
 * Declares the four system tables of a database and fills the first of them, the object catalog.
 * systemTables gives each table a page, its columns and its indexes; writeObjects then adds one
 * catalog row for each container and table, with a matching entry in both catalog indexes. The two
 * share positions rather than names: the system tables must stay the first four in the vector,
 * with other tables after them, and column numbers refer to the declaration order.
 */
#include "pack/Catalog.h"

#include <algorithm>

#include "format/JetTextCodec.h"
#include "pack/IndexKey.h"
#include "pack/PageBytes.h"

namespace kestrix::pack {

namespace {

// Catalog object ids of the containers Access expects.
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kMSysDbId = 0x10000000;
// The top bit of the 32-bit flags, which makes the stored value negative.
constexpr int32_t kSystemFlag = int32_t(0x80000000);
// Has to equal the number of tables systemTables returns: writeObjects gives the system flag to
// tables below this index and 0 to the rest.
constexpr size_t kSystemTables = 4;

// The database properties: AccessVersion 08.50 marks the Access 2000 file format.
std::vector<uint8_t> databaseProperties() {
    // Sizes precede contents in this format, so the names, the value and the block are each built
    // in a buffer of their own first.
    std::vector<uint8_t> props = {'M', 'R', '2', 0};
    std::vector<uint8_t> names;
    appendUtf16(names, "AccessVersion");
    // A chunk's length counts itself and the two-byte tag after it, hence the 6 added here and for
    // the second chunk.
    append32(props, uint32_t(names.size() + 6));
    append16(props, 0x0080);
    props.insert(props.end(), names.begin(), names.end());
    std::vector<uint8_t> value;
    // Left uncompressed, the five characters take ten bytes.
    JetTextCodec::encodeJet4(value, "08.50", false);
    std::vector<uint8_t> block;
    append32(block, 6);  // the unnamed block of the object itself
    append16(block, 0);
    // The 8 covers the fields around the value: this size (2), flags (1), type (1), name index (2)
    // and value size (2). With ten bytes of value the entry is 18 bytes long.
    append16(block, uint32_t(8 + value.size()));
    block.push_back(0x00);  // flags
    block.push_back(jetTypeCode(JetType::Text));
    // Index 0 is the first and only name in the chunk above.
    append16(block, 0);  // name index
    append16(block, uint32_t(value.size()));
    block.insert(block.end(), value.begin(), value.end());
    append32(props, uint32_t(block.size() + 6));
    append16(props, 0x0000);
    props.insert(props.end(), block.begin(), block.end());
    return props;
}

}  // namespace

std::vector<TableLayout> Catalog::systemTables(PageFile& file) {
    using T = JetType;
    const auto L = T::LongInteger, TX = T::Text, B = T::Binary, M = T::Memo, O = T::Ole;
    // The order matters: writeObjects fills cells by number, such as 3 for Type, 7 for Flags and
    // 14 for LvProp, and the indexes below name their columns the same way. Inserting a column
    // means renumbering both.
    const std::vector<ColumnDeclaration> objects = {{"Id", L},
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
    const std::vector<ColumnDeclaration> aces = {
        {"ObjectId", L}, {"SID", B}, {"ACM", L}, {"FInheritable", T::Boolean}};
    const std::vector<ColumnDeclaration> queries = {
        {"ObjectId", L}, {"Attribute", T::Byte}, {"Order", B},         {"Name1", TX},
        {"Name2", TX},   {"Expression", M},      {"Flag", T::Integer}, {"LvExtra", L}};
    const std::vector<ColumnDeclaration> relationships = {{"szRelationship", TX},
                                                          {"grbit", L},
                                                          {"ccolumn", L},
                                                          {"icolumn", L},
                                                          {"szObject", TX},
                                                          {"szColumn", TX},
                                                          {"szReferencedObject", TX},
                                                          {"szReferencedColumn", TX}};
    std::vector<TableLayout> tables;
    tables.push_back(TableLayout::make("MSysObjects", objects, true, file.allocate(1)));
    tables.push_back(TableLayout::make("MSysACEs", aces, true, file.allocate(1)));
    tables.push_back(TableLayout::make("MSysQueries", queries, true, file.allocate(1)));
    tables.push_back(TableLayout::make("MSysRelationships", relationships, true, file.allocate(1)));
    // The catalog's indexes, as Access defines them.
    constexpr uint8_t kUnique = 0x01, kIgnoreNulls = 0x02, kRequired = 0x08, kJet4 = 0x80;
    // Taken after the last push_back, because a growing vector may move its elements and leave the
    // pointer dangling.
    TableLayout* t = tables.data();
    // Real indexes list column numbers: {1, 2} is ParentId with Name, {0} is Id. The numbers after
    // a logical name match the position of its real index, so "Id" carries 1. writeObjects depends
    // on this order when it adds entries.
    t[0].realIndexes = {{{1, 2}, kJet4 | kUnique, {}, {}}, {{0}, kJet4 | kUnique, {}, {}}};
    t[0].logicalIndexes = {{"Id", 1, 1, true}, {"ParentIdName", 0, 0, false}};
    t[1].realIndexes = {{{0}, kJet4 | kRequired, {}, {}}};
    t[1].logicalIndexes = {{"ObjectId", 0, 0, false}};
    t[2].realIndexes = {{{0, 1, 2}, kJet4 | kUnique, {}, {}}};
    t[2].logicalIndexes = {{"ObjectIdAttribute", 0, 0, true}};
    t[3].realIndexes = {{{0}, kJet4 | kIgnoreNulls, {}, {}},
                        {{4}, kJet4 | kIgnoreNulls, {}, {}},
                        {{6}, kJet4 | kIgnoreNulls, {}, {}}};
    t[3].logicalIndexes = {{"szObject", 1, 1, false},
                           {"szReferencedObject", 2, 2, false},
                           {"szRelationship", 0, 0, false}};
    return tables;
}

// Expects the result of systemTables at the front of `tables`, and each tdefPage already set,
// since that page number becomes the table's catalog id.
void Catalog::writeObjects(std::vector<TableLayout>& tables, RowWriter& rows, double created) {
    TableLayout& objects = tables[0];
    const std::vector<uint8_t> props = databaseProperties();
    struct Entry {
        int32_t id, parent;
        std::string name;
        int type;
        int32_t flags;
        bool props;
    };
    // The type number goes with the kind of object: 3 for containers, 2 for MSysDb and 1 for
    // tables. MSysDb alone carries the property block.
    std::vector<Entry> entries = {
        {kTablesId, kRootId, "Tables", 3, kSystemFlag, false},
        {kDatabasesId, kRootId, "Databases", 3, kSystemFlag, false},
        {kRelationshipsId, kRootId, "Relationships", 3, kSystemFlag, false},
        {kMSysDbId, kDatabasesId, "MSysDb", 2, kSystemFlag, true},
    };
    for (size_t i = 0; i < kSystemTables; ++i) {
        entries.push_back(
            {int32_t(tables[i].tdefPage), kTablesId, tables[i].name, 1, kSystemFlag, false});
    }
    const char* containers[] = {"DataAccessPages", "Forms",   "Modules",
                                "Reports",         "Scripts", "SysRel"};
    for (int i = 0; i < 6; ++i) {
        // Added as unsigned to avoid signed overflow; the ids run from 0x80000000 to 0x80000005,
        // the last being -2147483643 once signed.
        entries.push_back(
            {int32_t(0x80000000u + uint32_t(i)), kRootId, containers[i], 3, 0, false});
    }
    for (size_t i = kSystemTables; i < tables.size(); ++i) {
        entries.push_back({int32_t(tables[i].tdefPage), kTablesId, tables[i].name, 1, 0, false});
    }
    std::vector<Cell> cells(objects.columns.size());
    for (const Entry& e : entries) {
        // The cells are reused from row to row. Without the reset, the properties set for MSysDb
        // would be repeated in every row after it.
        std::fill(cells.begin(), cells.end(), Cell{});
        cells[0] = int64_t(e.id);
        cells[1] = int64_t(e.parent);
        // A view into the entry, which stays alive and unchanged until the row is written.
        cells[2] = std::string_view(e.name);
        cells[3] = int64_t(e.type);
        cells[4] = created;
        cells[5] = created;
        cells[7] = int64_t(e.flags);
        if (e.props) {
            cells[14] = DataPage::Bytes(props.data(), props.size());
        }
        // The row goes first, because both index entries need the pointer this returns.
        const uint32_t pointer = rows.write(objects, cells);
        std::vector<uint8_t> byName;
        // The key parts follow the column order of real index 0, parent before name; swapping them
        // would no longer match its declaration.
        IndexKey::appendLong(byName, e.parent);
        IndexKey::appendText(byName, e.name);
        objects.realIndexes[0].entries.emplace_back(std::move(byName), pointer);
        std::vector<uint8_t> byId;
        IndexKey::appendLong(byId, e.id);
        // Entries are added in the order the rows are written; no sorting by key happens here.
        objects.realIndexes[1].entries.emplace_back(std::move(byId), pointer);
    }
}

}  // namespace kestrix::pack
