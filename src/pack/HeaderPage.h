#pragma once

#include "pack/PageFile.h"

namespace kestrix::pack {

// Page 0 of a Jet 4 database: the file format, code page, sort order and creation time, some of
// it scrambled as Jet keeps it.
class HeaderPage {
public:
    // `created` is the creation time as a Jet date (days since 1899-12-30, local time).
    static void write(PageFile& file, double created);
};

}  // namespace kestrix::pack
