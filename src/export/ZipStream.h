#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/ByteBuffer.h"

class QIODevice;

namespace kestrix {

class ParallelDeflate;

// Writes a zip archive front to back onto a device that may be a pipe: never seeks back, so a
// streamed entry's sizes and CRC follow its data in a data descriptor. Entries are deflated;
// sizes and offsets past the 32-bit fields take the ZIP64 records.
class ZipStream {
public:
    // 32-bit fields hold values below this; tests lower it to reach the ZIP64 records cheaply.
    static constexpr std::uint64_t kZip64Limit = 0xFFFFFFFFu;

    explicit ZipStream(QIODevice* device, std::uint64_t zip64Limit = kZip64Limit);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    // An entry whose whole content is at hand (a small one), deflated in one go.
    bool addEntry(std::string_view name, std::string_view content);

    // An entry whose content comes in pieces through push(), deflated on `threads` threads.
    // `large` when it may reach the 32-bit limit: its sizes are then written in 64 bits.
    bool beginEntry(std::string_view name, bool large, int threads);
    // Takes the bytes of `chunk` and leaves it empty (with room for the next piece).
    bool push(ByteBuffer& chunk);
    bool endEntry();

    // Writes the central directory; the archive is then complete.
    bool finish();

    QString errorString() const { return error_; }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t offset = 0;
        std::uint16_t flags = 0;
        bool zip64 = false;  // in its local header
    };

    bool writeBytes(std::string_view bytes);
    std::string localHeader(const Entry& entry) const;
    std::string centralDirectory() const;
    bool fail(const QString& reason);

    QIODevice* device_;
    std::uint64_t limit_;
    std::uint64_t written_ = 0;
    std::uint16_t time_;
    std::uint16_t date_;
    std::vector<Entry> entries_;
    std::unique_ptr<ParallelDeflate> streaming_;
    QString error_;
};

}  // namespace kestrix
