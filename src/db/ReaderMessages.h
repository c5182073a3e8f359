#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/DbError.h"
#include "db/JetRowSource.h"
#include "db/JetTable.h"

namespace kestrix {

class MessageSink;
class MessageSource;

// What a reader process and its parent say to each other, written and read here for both.
// The reader sends the catalog first, then for each table number the parent sends (a 32-bit
// value) the rows of that table, each ending in an end mark; or an error in place of either.
// Values go in this machine's byte order, texts and bytes as a 32-bit length and the bytes.
namespace ReaderMessages {

enum Tag : std::uint8_t { kCatalog = 'C', kRows = 'T', kRow = 'R', kEnd = 'E', kError = 'X' };

// Bytes gathered before a write, and read at once.
inline constexpr std::size_t kChunk = 256 * 1024;

// What the parent says when the reader's answer for `path` (UTF-8) falls short or makes no
// sense.
DbError damaged(const std::string& path);

void writeCatalog(MessageSink& sink, const std::vector<JetTableInfo>& tables);
void writeRows(MessageSink& sink, JetRowSource& file, std::size_t index);
void writeError(MessageSink& sink, const std::string& message);

// The catalog; DbError with the reader's own message, or `path`'s damaged message.
std::vector<JetTableInfo> readCatalog(MessageSource& source, const std::string& path);
// Passes every row of a table with `columns` columns to `handler`. Returns the reader's
// error message when it sent one in place of the rows (it is still in step then); raises
// the damaged message when the answer falls short.
std::optional<std::string> readRows(MessageSource& source, const std::string& path,
                                    std::size_t columns, const JetRowSource::RowHandler& handler);

}  // namespace ReaderMessages

}  // namespace kestrix
