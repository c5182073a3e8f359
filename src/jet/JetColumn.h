#pragma once

#include <string>

#include "format/JetType.h"

namespace kestrix::jet {

// A column of a table to write: its name (UTF-8) and Jet type.
struct JetColumn {
    std::string name;
    JetType type = JetType::Text;
};

}  // namespace kestrix::jet
