#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrix::pack {

// kestrix-pack: builds a Jet 4 database from CSV files, one table per file.
// Exit status 0 on success, 2 for bad usage or input, 3 for an I/O failure (as kestrix-search's
// 2 and 3; its 1, no records, has no counterpart here).
class PackCommand {
public:
    static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static std::string usage();
};

}  // namespace kestrix::pack
