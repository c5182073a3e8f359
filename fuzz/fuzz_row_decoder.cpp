// The row decoder on bytes alone, without libmdb: the input gives the Jet version, the
// columns (type and scale), each field's place on the page, then the pages themselves: the
// first holds the row, the rest are the long-value pages its Memo and OLE fields point at.
#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "db/DamagedData.h"
#include "db/LongValueReader.h"
#include "db/RowDecoder.h"
#include "format/JetType.h"

namespace {

// Takes bytes from the front of the input; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int u16() { return byte() | byte() << 8; }
    const std::uint8_t* rest() const { return data_ + pos_; }
    std::size_t restSize() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const bool jet3 = (in.byte() & 1) != 0;
    const int pageSize = jet3 ? 2048 : 4096;
    const int rowCountOffset = jet3 ? 8 : 12;

    std::vector<kestrix::JetColumn> columns(1 + in.byte() % 16);
    for (kestrix::JetColumn& column : columns) {
        column.type = kestrix::kJetTypeFacts[in.byte() % kestrix::kJetTypeFacts.size()].type;
        column.scale = in.byte() % 29;
    }
    std::vector<kestrix::FieldSlice> fields(columns.size());
    for (kestrix::FieldSlice& field : fields) {
        field.start = in.u16() % (pageSize + 16);
        field.size = in.u16() % (pageSize + 16);
        field.isNull = (in.byte() & 1) != 0;
    }

    // The rest, padded to whole pages; page 0 holds the row.
    const std::size_t pageCount = std::max<std::size_t>(
        1, (in.restSize() + std::size_t(pageSize) - 1) / std::size_t(pageSize));
    std::vector<unsigned char> pages(pageCount * std::size_t(pageSize));
    std::memcpy(pages.data(), in.rest(), in.restSize());

    kestrix::LongValueReader longValues(pageSize, std::int64_t(pageCount), rowCountOffset,
                                        [&pages, pageSize](std::int64_t page, unsigned char* into) {
                                            std::memcpy(into, pages.data() + page * pageSize,
                                                        std::size_t(pageSize));
                                            return true;
                                        });
    kestrix::RowDecoder decoder(columns, jet3, longValues);
    try {
        const std::vector<kestrix::JetCell>& cells =
            decoder.decode(pages.data(), pageSize, fields.data());
        if (cells.size() != columns.size()) {
            std::abort();
        }
        for (const kestrix::JetCell& cell : cells) {
            if (cell.kind != kestrix::JetCell::Kind::Text) {
                continue;
            }
            // Decoded text is valid UTF-8. (A round trip through QString is no test: it drops
            // a leading U+FEFF, which a stored text may hold.)
            if (!QByteArrayView(cell.bytes.data(), qsizetype(cell.bytes.size())).isValidUtf8()) {
                std::abort();
            }
        }
    } catch (const kestrix::DamagedData&) {
        // Bytes that break the format are refused; only crashes, hangs and leaks are faults.
    }
    return 0;
}
