#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pack/BlockReading.h"

namespace kestrix::pack {

// kestrix-pack: builds a Jet 4 database from CSV files, one table per file.
// Exit status 0 on success, 2 for bad usage or input, 3 for an I/O failure (as kestrix-search's
// 2 and 3; its 1, no records, has no counterpart here).
// How kestrix-pack does its work, which changes no byte it writes but the creation time.
struct PackTuning {
    BlockReading reading = BlockReading::standard();
    // The creation time recorded, as a Jet date; the local time now when not given.
    std::optional<double> created;
};

class PackCommand {
public:
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const PackTuning& tuning = {});
    static std::string usage();
};

}  // namespace kestrix::pack
