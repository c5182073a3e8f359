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

class BatchRing;
class MessageSink;
class MessageSource;

// What a reader process and its parent say to each other, written and read here for both.
// The reader sends the catalog first, then for each table number the parent sends (a 32-bit
// value) the rows of that table in batches (see RowBatch), ending in an end mark; or an error
// in place of either. A batch lies in a slot of the ring the parent may offer (kRingOffer, the
// slot count and size, and the ring's descriptor), or follows its tag on the socket. Values go
// in this machine's byte order, texts and bytes as a 32-bit length and the bytes.
namespace ReaderMessages {

enum Tag : std::uint8_t {
    kCatalog = 'C',
    kRows = 'T',
    kBatchInRing = 'B',
    kBatch = 'R',
    kEnd = 'E',
    kError = 'X'
};

// In place of a table number: a ring of slots follows (32-bit count, 64-bit size).
inline constexpr std::uint32_t kRingOffer = 0xFFFFFFFFu;

// Bytes gathered before a write, and read at once.
inline constexpr std::size_t kChunk = 256 * 1024;

// What the parent says when the reader's answer for `path` (UTF-8) falls short or makes no
// sense.
DbError damaged(const std::string& path);

void writeCatalog(MessageSink& sink, const std::vector<JetTableInfo>& tables);
// The rows of table `index`, through `ring` where there is one and a batch fits a slot.
void writeRows(MessageSink& sink, JetRowSource& file, std::size_t index, BatchRing* ring);
void writeError(MessageSink& sink, const std::string& message);

// The catalog; DbError with the reader's own message, or `path`'s damaged message.
std::vector<JetTableInfo> readCatalog(MessageSource& source, const std::string& path);
// Passes every batch of a table with `columns` columns to `handler`, taking those in a slot
// of `ring` (null: none offered) from there. Returns the reader's error message when it sent
// one in place of the rows (it is still in step then); raises the damaged message when the
// answer falls short or makes no sense.
std::optional<std::string> readRows(MessageSource& source, const std::string& path,
                                    std::size_t columns, BatchRing* ring,
                                    const JetRowSource::BatchHandler& handler);

}  // namespace ReaderMessages

}  // namespace kestrix
