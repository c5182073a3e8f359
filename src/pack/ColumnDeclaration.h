#pragma once

#include <string>

#include "format/JetType.h"

namespace kestrix::pack {

// What the writer is given for a column of a table to write: its name (UTF-8) and Jet type.
struct ColumnDeclaration {
    std::string name;
    JetType type = JetType::Text;
};

}  // namespace kestrix::pack
