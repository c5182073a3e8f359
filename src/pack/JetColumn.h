#pragma once

#include <string>

#include "db/JetType.h"

namespace kestrix::pack {

// A column of a table to write: its name (UTF-8) and Jet type.
struct JetColumn {
    std::string name;
    JetType type = JetType::Text;
};

}  // namespace kestrix::pack
