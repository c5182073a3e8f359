#pragma once

#include <string_view>

#include "format/JetType.h"

namespace kestrix {

// How a Jet column is declared in the snapshot. The declared type carries the Jet type (read
// back with sqlite3_column_decltype) and, by SQLite's affinity rules, the storage class:
// Boolean -1/0 and whole numbers INTEGER; Single, Double and Date/Time REAL (the first two
// without affinity, which would turn -0 into 0); Currency and
// Decimal exact decimal TEXT in numeric order; text and GUID TEXT in Jet's case-insensitive
// order; Binary and OLE BLOB.
namespace SnapshotTypes {

// "DOUBLE BLOB", "MEMO TEXT COLLATE JETTEXT", ...
const char* declaration(JetType type);
// The Jet type of a declared column type; Unknown for a computed column (null or other text).
JetType fromDeclared(const char* declared);

}  // namespace SnapshotTypes

}  // namespace kestrix
