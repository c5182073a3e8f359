#pragma once

#include <string>
#include <vector>

#include "pack/PageFile.h"
#include "pack/RowWriter.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

// The system catalog a new Access database holds: the tables MSysObjects, MSysACEs,
// MSysQueries and MSysRelationships with their indexes, and the rows of MSysObjects.
class Catalog {
public:
    // The four system tables, each with its definition page allocated.
    static std::vector<TableLayout> systemTables(PageFile& file);
    // Writes MSysObjects' rows, `created` (a Jet date) being their creation time: the
    // containers, the database and its properties, and one row per table of `tables` (the
    // system tables first). Adds each row to MSysObjects' two indexes.
    static void writeObjects(std::vector<TableLayout>& tables, RowWriter& rows, double created);
};

}  // namespace kestrix::pack
