#pragma once

#include <cstdint>

#include "pack/PageFile.h"
#include "pack/TableLayout.h"

namespace kestrix::pack {

// The pages of one index: its entries sorted by key on leaf pages, and a node page over the
// leaves when there is more than one.
class IndexPages {
public:
    // Sorts the entries of `index`, writes them and records the pages in `index.pages`, the
    // root first. Throws PackError when a node page cannot hold all leaves.
    static void write(PageFile& file, uint32_t tdefPage, RealIndex& index);
};

}  // namespace kestrix::pack
