/*
 * Puts a table list and row batches on a message stream as tagged records and takes them off
 * again, the two sides mirroring each other field for field. writeRows hands each batch over in a
 * ring slot or inline after its tag, and readRows turns either form into a copy of its own before
 * passing it on. The tags all travel on the socket, so batches keep their order whichever way
 * their bytes go. An unexpected tag ends reading with the error from damaged.
 */
#include "db/ReaderMessages.h"

#include <cstring>
#include <memory>

#include "db/BatchRing.h"
#include "db/MessageSink.h"
#include "db/MessageSource.h"
#include "db/RowBatch.h"

namespace kestrix::ReaderMessages {

DbError damaged(const std::string& path) {
    return DbError("The file is damaged or is not an Access database: \"" + path + "\".");
}

// The fields go out in the order readCatalog takes them; one added on a single side would shift
// everything after it. A column's type travels as its enum number, so both ends need the same
// JetType.
void writeCatalog(MessageSink& sink, const std::vector<JetTableInfo>& tables) {
    sink.byte(kCatalog);
    sink.u32(std::uint32_t(tables.size()));
    for (const JetTableInfo& table : tables) {
        sink.bytes(table.name);
        sink.i64(table.rowCount);
        sink.u32(std::uint32_t(table.columns.size()));
        for (const JetColumn& column : table.columns) {
            sink.bytes(column.name);
            sink.u32(std::uint32_t(column.type));
            sink.u32(std::uint32_t(column.scale));
        }
    }
    sink.byte(kEnd);
}

// If reading the file throws midway, no end mark is sent, and the error the caller then writes
// stands in its place; readRows accepts that after any number of batches.
void writeRows(MessageSink& sink, JetRowSource& file, std::size_t index, BatchRing* ring) {
    sink.byte(kRows);
    std::uint32_t next = 0;
    file.readBatches(index, [&](const RowBatch& batch) {
        const std::string_view bytes = batch.bytes();
        if (ring != nullptr && bytes.size() <= ring->slotBytes()) {
            const std::uint32_t slot = next;
            // With three slots the numbers run 0, 1, 2, 0; a batch sent inline uses up none.
            next = (next + 1) % ring->slotCount();
            std::memcpy(ring->acquire(slot), bytes.data(), bytes.size());
            ring->publish(slot);
            // Sent after publish, because readRows refuses a slot that is not yet filled when its
            // number arrives.
            sink.byte(kBatchInRing);
            sink.u32(slot);
            sink.u64(bytes.size());
            // The parent takes the slot now rather than with the next chunk of the socket.
            sink.flush();
        } else {
            sink.byte(kBatch);
            sink.u64(bytes.size());
            sink.put(bytes.data(), bytes.size());
        }
    });
    sink.byte(kEnd);
}

void writeError(MessageSink& sink, const std::string& message) {
    sink.byte(kError);
    sink.bytes(message);
}

std::vector<JetTableInfo> readCatalog(MessageSource& source, const std::string& path) {
    const std::uint8_t tag = source.byte();
    if (tag == kError) {
        std::string message;
        source.bytes(message);
        throw DbError(message);
    }
    if (tag != kCatalog) {
        throw damaged(path);
    }
    std::vector<JetTableInfo> tables(source.scalar<std::uint32_t>());
    for (JetTableInfo& table : tables) {
        source.bytes(table.name);
        table.rowCount = source.scalar<std::int64_t>();
        table.columns.resize(source.scalar<std::uint32_t>());
        for (JetColumn& column : table.columns) {
            source.bytes(column.name);
            column.type = JetType(source.scalar<std::uint32_t>());
            column.scale = int(source.scalar<std::uint32_t>());
        }
    }
    if (source.byte() != kEnd) {
        throw damaged(path);
    }
    return tables;
}

std::optional<std::string> readRows(MessageSource& source, const std::string& path,
                                    std::size_t columns, BatchRing* ring,
                                    const JetRowSource::BatchHandler& handler) {
    // A batch is taken out of its slot before it is read, so that nothing the reader does to
    // the slot meanwhile can change what was checked.
    RowBatch batch;
    std::uint8_t tag = source.byte();
    if (tag == kRows) {
        for (;;) {
            tag = source.byte();
            std::shared_ptr<const std::string> copy;
            if (tag == kBatchInRing) {
                const auto slot = source.scalar<std::uint32_t>();
                const auto size = source.scalar<std::uint64_t>();
                // The range test comes before filled, so the ring is only asked about slots it
                // has: of three, number 3 is refused.
                if (ring == nullptr || slot >= ring->slotCount() || size > ring->slotBytes() ||
                    !ring->filled(slot)) {
                    throw damaged(path);
                }
                copy = std::make_shared<const std::string>(ring->data(slot), std::size_t(size));
                // Given back only once copied, as the writer comes round to the same slot again.
                ring->release(slot);
            } else if (tag == kBatch) {
                const auto size = source.scalar<std::uint64_t>();
                if (size > std::uint64_t(1) << 40) {
                    throw damaged(path);
                }
                copy = std::make_shared<const std::string>(source.need(std::size_t(size)),
                                                           std::size_t(size));
            } else {
                break;
            }
            if (!batch.view(std::move(copy), columns)) {
                throw damaged(path);
            }
            handler(batch);
        }
    }
    // Reached both when the error replaces the rows entirely and when it cuts them off after some
    // batches, which the handler has then already seen.
    if (tag == kError) {
        std::string message;
        source.bytes(message);
        return message;
    }
    if (tag != kEnd) {
        throw damaged(path);
    }
    return std::nullopt;
}

}  // namespace kestrix::ReaderMessages
