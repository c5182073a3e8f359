/*
 * Writes a zip archive to a device strictly front to back, never seeking, so the device may be a
 * pipe. Small parts go through addEntry(), which packs them in memory and knows their sizes before
 * the header is written; a large one goes through beginEntry(), push() and endEntry(), with its
 * sizes written behind the data. Both record an Entry, from which finish() writes the central
 * directory, so finish() comes last. The running count written_ supplies the offsets, and the
 * first failure stays in error_ and stops further writing.
 */
#include "export/ZipStream.h"

#include <zlib.h>

#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <algorithm>

#include "export/ParallelDeflate.h"

namespace kestrix {

namespace {

// Record signatures. Written low byte first, 0x04034b50 becomes the bytes 50 4B 03 04, the "PK" a
// zip file starts with.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDataDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
// A field holding only ones says that the real value is in a ZIP64 record, so a value equal to the
// marker cannot be stored in the short field either.
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarker16 = 0xFFFF;
// Version needed: 2.0 for deflate, 4.5 for ZIP64.
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kDeflated = 8;
// Flag bit 3: checksum and sizes come in a data descriptor behind the packed data.
constexpr std::uint16_t kSizesFollow = 0x0008;
// Small parts are packed well; the streamed entry is deflated fast.
constexpr int kSmallLevel = 6;
constexpr int kStreamLevel = 1;

// Zip fields are little-endian; shifting out single bytes gives that order on any host. Higher
// bits are dropped silently, so callers mark or limit larger values first.
void put16(std::string& out, std::uint64_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, value & kMarker32);
    put32(out, value >> 32);
}

}  // namespace

// A caller can lower the limit at which ZIP64 fields are used, but not raise it above what the
// short fields hold.
ZipStream::ZipStream(QIODevice* device, std::uint64_t zip64Limit)
    : device_(device), limit_(std::min(zip64Limit, kZip64Limit)) {
    // MS-DOS time and date, in local time as zip tools write them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day = now.date();
    const QTime time = now.time();
    // Hours take the top 5 bits, minutes 6 and seconds 5, in steps of two: 14:30:20 is 14 * 2048 +
    // 30 * 32 + 10 = 29642.
    time_ = std::uint16_t(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
    // Years count from 1980; an earlier clock is held at 0, as a negative number would spoil the
    // other bits.
    date_ = std::uint16_t(std::max(day.year() - 1980, 0) << 9 | day.month() << 5 | day.day());
}

// Does not complete the archive: without finish() there is no central directory. Deleting what
// streaming_ holds needs ParallelDeflate's full type, which is included here.
ZipStream::~ZipStream() = default;

// Keeps the first reason only. When a device error stops the deflater, push() also reports a zlib
// failure, and that later message must not hide the real cause.
bool ZipStream::fail(const QString& reason) {
    if (error_.isEmpty()) {
        error_ = reason;
    }
    return false;
}

// Refusing after an error keeps later pieces from landing behind a gap, where the recorded offsets
// would be wrong.
bool ZipStream::writeBytes(std::string_view bytes) {
    if (!error_.isEmpty()) {
        return false;
    }
    // A short write is retried, so the device reports why it stopped.
    for (std::size_t done = 0; done < bytes.size();) {
        const qint64 n = device_->write(bytes.data() + done, qint64(bytes.size() - done));
        // Zero counts as a failure too, or the loop would never end on a device that takes
        // nothing.
        if (n <= 0) {
            return fail(n < 0 ? device_->errorString()
                              : QStringLiteral("The device took no more data."));
        }
        done += std::size_t(n);
    }
    // Counted only once all bytes are out. Offsets come from this count rather than from the
    // device's position, which a pipe does not have.
    written_ += bytes.size();
    return true;
}

// With kSizesFollow the checksum and sizes are still unknown and go out as zeros, or as markers in
// the 32-bit sizes of a ZIP64 entry.
std::string ZipStream::localHeader(const Entry& entry) const {
    const bool later = entry.flags & kSizesFollow;
    std::string out;
    put32(out, kLocalHeader);
    put16(out, entry.zip64 ? kVersionZip64 : kVersion);
    put16(out, entry.flags);
    put16(out, kDeflated);
    put16(out, time_);
    put16(out, date_);
    put32(out, later ? 0 : entry.crc);
    put32(out, entry.zip64 ? kMarker32 : later ? 0 : entry.compressedSize);
    put32(out, entry.zip64 ? kMarker32 : later ? 0 : entry.size);
    put16(out, entry.name.size());
    // 2 bytes of tag, 2 of length and the two 8-byte sizes make 20; the length field itself counts
    // only the 16.
    put16(out, entry.zip64 ? 20 : 0);
    out += entry.name;
    if (entry.zip64) {
        put16(out, kZip64Extra);
        put16(out, 16);
        // The extra field has the full size first and the packed size second, the reverse of the
        // header fields above. It is present for a streamed entry as well, telling readers that
        // the descriptor uses 64-bit sizes.
        put64(out, later ? 0 : entry.size);
        put64(out, later ? 0 : entry.compressedSize);
    }
    return out;
}

bool ZipStream::addEntry(std::string_view name, std::string_view content) {
    Entry entry;
    entry.name = name;
    // Taken before the header goes out, because the central directory must point at the header's
    // first byte.
    entry.offset = written_;
    std::string packed;
    if (!rawDeflate(content, kSmallLevel, packed)) {
        return fail(QStringLiteral("zlib could not compress %1.").arg(QLatin1String(name)));
    }
    // The checksum covers the unpacked content, not the deflated bytes.
    entry.crc =
        std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
    entry.size = content.size();
    entry.compressedSize = packed.size();
    entry.zip64 = entry.size >= limit_ || entry.compressedSize >= limit_;
    entries_.push_back(entry);
    return writeBytes(localHeader(entry)) && writeBytes(packed);
}

// `large` has to be decided in advance, as the header cannot be changed once written. Until
// endEntry(), no other entry may be begun or added: its bytes would mix with this one's, and
// push() and endEntry() take the last entry for the open one.
bool ZipStream::beginEntry(std::string_view name, bool large, int threads) {
    Entry entry;
    entry.name = name;
    entry.offset = written_;
    entry.flags = kSizesFollow;
    entry.zip64 = large;
    entries_.push_back(entry);
    if (!writeBytes(localHeader(entry))) {
        return false;
    }
    // Created after the header is written, so that the packed pieces handed to the callback follow
    // it.
    streaming_ = std::make_unique<ParallelDeflate>(
        [this](std::string_view piece) { return writeBytes(piece); }, kStreamLevel, threads);
    if (!streaming_->started()) {
        return fail(
            QStringLiteral("No thread could be started to compress %1.").arg(QLatin1String(name)));
    }
    return true;
}

bool ZipStream::push(ByteBuffer& chunk) {
    if (!streaming_) {
        return fail(QStringLiteral("No zip entry is open."));
    }
    if (streaming_->push(chunk)) {
        return true;
    }
    return fail(QStringLiteral("zlib could not compress %1.")
                    .arg(QString::fromStdString(entries_.back().name)));
}

bool ZipStream::endEntry() {
    if (!streaming_) {
        return fail(QStringLiteral("No zip entry is open."));
    }
    // The totals below are read after finish(), which ends the deflating, and before reset()
    // destroys their owner.
    const bool done = streaming_->finish();
    Entry& entry = entries_.back();
    entry.crc = streaming_->crc();
    entry.size = streaming_->size();
    entry.compressedSize = streaming_->compressedSize();
    streaming_.reset();
    const QString name = QString::fromStdString(entry.name);
    if (!done) {
        return fail(QStringLiteral("zlib could not compress %1.").arg(name));
    }
    // Sizes this large would need 64-bit fields, but the header already out promised 32-bit ones,
    // so the export fails instead of leaving a broken entry.
    if (!entry.zip64 && (entry.size >= limit_ || entry.compressedSize >= limit_)) {
        return fail(
            QStringLiteral("%1 grew past the sizes its zip entry was begun with.").arg(name));
    }
    std::string descriptor;
    put32(descriptor, kDataDescriptor);
    put32(descriptor, entry.crc);
    // The width must agree with the local header: 24 bytes in all for ZIP64, otherwise 16. The
    // packed size comes first here, unlike in the ZIP64 extra field.
    if (entry.zip64) {
        put64(descriptor, entry.compressedSize);
        put64(descriptor, entry.size);
    } else {
        put32(descriptor, entry.compressedSize);
        put32(descriptor, entry.size);
    }
    return writeBytes(descriptor);
}

std::string ZipStream::centralDirectory() const {
    std::string out;
    for (const Entry& entry : entries_) {
        // Each 32-bit field too small for its value is marked, and the value is in the extra
        // field, in this order.
        const bool bigSize = entry.zip64 || entry.size >= limit_;
        const bool bigPacked = entry.zip64 || entry.compressedSize >= limit_;
        const bool bigOffset = entry.offset >= limit_;
        std::string extra;
        if (bigSize) {
            put64(extra, entry.size);
        }
        if (bigPacked) {
            put64(extra, entry.compressedSize);
        }
        if (bigOffset) {
            put64(extra, entry.offset);
        }
        // A small entry that merely starts beyond the limit needs the higher version too, for its
        // offset; its extra data is then 8 bytes and the whole field 12.
        const std::uint16_t version = extra.empty() ? kVersion : kVersionZip64;
        put32(out, kCentralHeader);
        put16(out, version);  // made by: MS-DOS, so no Unix permission bits are read
        put16(out, version);
        put16(out, entry.flags);
        put16(out, kDeflated);
        put16(out, time_);
        put16(out, date_);
        put32(out, entry.crc);
        put32(out, bigPacked ? kMarker32 : entry.compressedSize);
        put32(out, bigSize ? kMarker32 : entry.size);
        put16(out, entry.name.size());
        put16(out, extra.empty() ? 0 : extra.size() + 4);
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, bigOffset ? kMarker32 : entry.offset);
        out += entry.name;
        if (!extra.empty()) {
            put16(out, kZip64Extra);
            put16(out, extra.size());
            out += extra;
        }
    }
    return out;
}

bool ZipStream::finish() {
    // The directory starts where the entries end, so this is read before anything more is written.
    const std::uint64_t start = written_;
    std::string out = centralDirectory();
    const std::uint64_t size = out.size();
    const std::uint64_t count = entries_.size();
    // One value too large is enough to need the ZIP64 records. They go between the directory and
    // the plain end record.
    if (count >= kMarker16 || start >= limit_ || size >= limit_) {
        // The record is appended directly behind the directory, hence this offset; the locator
        // below passes it on to readers, who search from the end of the file.
        const std::uint64_t recordAt = start + size;
        put32(out, kZip64End);
        // Two 2-byte, two 4-byte and four 8-byte fields: 4 + 8 + 32 = 44.
        put64(out, 44);  // the record's size after this field
        put16(out, kVersionZip64);
        put16(out, kVersionZip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // the disk of the central directory
        put64(out, count);
        put64(out, count);
        put64(out, size);
        put64(out, start);
        put32(out, kZip64Locator);
        put32(out, 0);
        put64(out, recordAt);
        put32(out, 1);  // disks in all
    }
    put32(out, kEnd);
    put16(out, 0);
    put16(out, 0);
    // From 65535 entries on, the minimum is the marker itself, and the true count stands in the
    // ZIP64 record.
    put16(out, std::min<std::uint64_t>(count, kMarker16));
    put16(out, std::min<std::uint64_t>(count, kMarker16));
    put32(out, size >= limit_ ? kMarker32 : size);
    put32(out, start >= limit_ ? kMarker32 : start);
    put16(out, 0);  // comment
    // After an earlier failure this writes nothing, so a broken archive never gets a directory
    // that makes it look complete.
    if (!writeBytes(out)) {
        return false;
    }
    // Files keep the last bytes in their own buffer; a full disk shows only when they go out.
    if (auto* file = qobject_cast<QFileDevice*>(device_); file && !file->flush()) {
        return fail(file->errorString());
    }
    return true;
}

}  // namespace kestrix
