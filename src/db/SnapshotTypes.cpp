#include "db/SnapshotTypes.h"

#include <cstring>

namespace kestrix::SnapshotTypes {

namespace {

struct Entry {
    JetType type;
    const char* word;         // first word of the declared type
    const char* declaration;  // what CREATE TABLE writes
};

// The words avoid "INT", "CHAR", "CLOB", "TEXT", "BLOB", "REAL", "FLOA" and "DOUB" except
// where that affinity is meant. Single and Double take no affinity ("BLOB" comes before
// "DOUB" in SQLite's rules): REAL affinity stores a whole-numbered value as an integer, which
// loses the sign of -0.
constexpr Entry kEntries[] = {
    {JetType::Boolean, "YESNO", "YESNO INTEGER"},
    {JetType::Byte, "BYTE", "BYTE INTEGER"},
    {JetType::Integer, "SHORT", "SHORT INTEGER"},
    {JetType::LongInteger, "LONG", "LONG INTEGER"},
    {JetType::Currency, "CURRENCY", "CURRENCY TEXT COLLATE JETDECIMAL"},
    {JetType::Single, "SINGLE", "SINGLE BLOB"},
    {JetType::Double, "DOUBLE", "DOUBLE BLOB"},
    {JetType::DateTime, "DATETIME", "DATETIME REAL"},
    {JetType::Binary, "BINARY", "BINARY BLOB"},
    {JetType::Text, "VARTEXT", "VARTEXT TEXT COLLATE JETTEXT"},
    {JetType::Ole, "OLE", "OLE BLOB"},
    {JetType::Memo, "MEMO", "MEMO TEXT COLLATE JETTEXT"},
    {JetType::Guid, "GUID", "GUID TEXT COLLATE JETTEXT"},
    {JetType::Decimal, "DECIMAL", "DECIMAL TEXT COLLATE JETDECIMAL"},
    {JetType::Complex, "COMPLEX", "COMPLEX INTEGER"},
    {JetType::LargeNumber, "LARGENUMBER", "LARGENUMBER INTEGER"},
    {JetType::ExtendedDate, "EXTDATE", "EXTDATE TEXT COLLATE JETTEXT"},
    {JetType::Unknown, "UNKNOWN", "UNKNOWN BLOB"},
};

}  // namespace

const char* declaration(JetType type) {
    for (const Entry& e : kEntries) {
        if (e.type == type) {
            return e.declaration;
        }
    }
    return "UNKNOWN BLOB";
}

JetType fromDeclared(const char* declared) {
    if (declared == nullptr) {
        return JetType::Unknown;
    }
    const char* space = std::strchr(declared, ' ');
    const std::size_t length = space ? std::size_t(space - declared) : std::strlen(declared);
    for (const Entry& e : kEntries) {
        if (std::strlen(e.word) == length && std::strncmp(e.word, declared, length) == 0) {
            return e.type;
        }
    }
    return JetType::Unknown;
}

}  // namespace kestrix::SnapshotTypes
