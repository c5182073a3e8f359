#pragma once

#include <cstdint>

namespace kestrix {

// Layout facts of Jet pages and the rows on them.
namespace JetPage {

// A row slot of a data page names where its row starts, with two flag bits.
inline constexpr std::uint16_t kFlagMask = 0xC000;
inline constexpr std::uint16_t kDeletedRow = 0xC000;
inline constexpr std::uint16_t kMovedHere = 0x8000;  // a row reached through a pointer elsewhere
inline constexpr std::uint16_t kMovedAway = 0x4000;  // the slot holds a pointer to the row
inline constexpr std::uint16_t kOffsetMask = 0x1FFF;
// A row pointer (page and row) keeps the row's slot in one byte, so a data page holds at most
// this many rows, in Jet 3's 2 KB pages and in the 4 KB pages of later versions alike.
inline constexpr int kMostRows = 256;

// A Memo or OLE field in a row is a reference: a 32-bit length whose top bits say where the
// value is, then the page and row of its first piece.
inline constexpr int kLongValueReferenceSize = 12;
inline constexpr std::uint32_t kLongValueInline = 0x80000000u;   // the rest of the field holds it
inline constexpr std::uint32_t kLongValueOnePage = 0x40000000u;  // one row of one page holds it
inline constexpr std::uint32_t kLongValueLengthMask = 0x3FFFFFFF;

}  // namespace JetPage

}  // namespace kestrix
