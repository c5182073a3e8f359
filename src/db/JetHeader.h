#pragma once

#include <cstdint>
#include <string>

namespace kestrix {

// The first bytes of a Jet file, checked before libmdb sees the file.
namespace JetHeader {

// The page size of the Jet file at `path` (Jet 3, Jet 4 or ACE); DbError when it cannot be
// opened, is no Jet file, its size is no whole number of pages (at least three), or it is
// encrypted or protected by a password.
std::int64_t checkedPageSize(const std::string& path);

}  // namespace JetHeader

}  // namespace kestrix
