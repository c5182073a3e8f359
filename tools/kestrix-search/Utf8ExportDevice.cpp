/*
 * Re-encodes or trims a byte stream on its way to another device. The constructor builds a UTF-8
 * string for each byte value; writes then look bytes up there or, for UTF-8 input, forward them
 * unchanged. The target is borrowed and must outlive the writes.
 */
#include "Utf8ExportDevice.h"

#include <QString>
#include <algorithm>

namespace kestrix {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

Utf8ExportDevice::Utf8ExportDevice(QIODevice* target, Source source)
    : target_(target), source_(source), bomLeft_(source == Source::Utf8WithBom ? 3 : 0) {
    for (int b = 0; b < 256; ++b) {
        // Byte 0x80 maps to U+20AC, stored as three UTF-8 bytes; 0xE9 keeps its value and becomes
        // two.
        const char16_t unit = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
        table_[size_t(b)] = QString(QChar(unit)).toStdString();
    }
    setOpenMode(QIODevice::WriteOnly);
}

qint64 Utf8ExportDevice::readData(char*, qint64) {
    return -1;
}

qint64 Utf8ExportDevice::writeData(const char* data, qint64 size) {
    // The count persists between calls, so a mark split over several writes is still dropped
    // whole; its bytes aren't compared.
    const qint64 skipped = std::min(bomLeft_, size);
    bomLeft_ -= skipped;
    const char* begin = data + skipped;
    const char* end = data + size;
    qint64 written = 0;
    if (source_ == Source::Utf8WithBom) {
        written = begin == end ? 0 : target_->write(begin, end - begin);
    } else {
        buffer_.clear();
        for (const char* p = begin; p != end; ++p) {
            const auto byte = static_cast<unsigned char>(*p);
            if (byte < 0x80) {
                buffer_.push_back(char(byte));
            } else {
                buffer_ += table_[byte];
            }
        }
        written = target_->write(buffer_.data(), qint64(buffer_.size()));
        // Converts encoded length back to input length: one 0x80 byte writes three but counts as
        // one.
        if (written == qint64(buffer_.size())) {
            written = end - begin;
        }
    }
    if (written != end - begin) {
        setErrorString(target_->errorString());
        return -1;
    }
    // Includes skipped bytes, so callers don't see a short write.
    return size;
}

}  // namespace kestrix
