#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix::pack {

// The command line of kestrix-pack, as given; the names in it are checked later.
struct PackOptions {
    enum class Action { Pack, Help, Version };

    Action action = Action::Pack;
    bool force = false;
    std::vector<std::string> types;  // --type texts, in the order given
    // --null texts, in the order given; nothing when no --null was given (NA is the default).
    std::optional<std::vector<std::string>> nulls;
    std::optional<char> separator;        // --separator, when given
    std::vector<std::string> positional;  // OUT.mdb, then the inputs

    // Parses the arguments (program name left out). Throws PackError naming the argument at
    // fault.
    static PackOptions parse(const std::vector<std::string>& args);
};

}  // namespace kestrix::pack
