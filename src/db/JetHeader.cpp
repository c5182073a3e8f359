#include "db/JetHeader.h"

#include <sys/stat.h>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "db/DbError.h"
#include "db/ReadOnlyFd.h"
#include "format/JetHeaderMask.h"
#include "format/LittleEndian.h"

namespace kestrix::JetHeader {

namespace {

// Offsets in page 0, all within the masked area.
constexpr std::size_t kEncodingKeyAt = 0x3E;  // non-zero: the pages are encrypted
constexpr std::size_t kPasswordAt = 0x42;
constexpr std::size_t kPasswordJet3 = 20;  // bytes
constexpr std::size_t kPassword = 40;      // Jet 4 and ACE: 20 UTF-16 units
constexpr std::size_t kCreatedAt = 0x72;   // creation date (a Double), Jet 4 and ACE
constexpr std::size_t kHeaderSize = JetHeaderMask::kStart + JetHeaderMask::kLength;

// The creation date's whole days as a 32-bit number, saturated, 0 for no number.
std::uint32_t wholeDays(double days) {
    if (std::isnan(days)) {
        return 0;
    }
    if (days >= 2147483647.0) {
        return 0x7FFFFFFFu;
    }
    if (days <= -2147483648.0) {
        return 0x80000000u;
    }
    return std::uint32_t(std::int32_t(days));
}

// Refuses a file whose pages are encrypted or whose header sets a password: it cannot be read
// without the password, and reading it as plain pages would only find it damaged.
void checkUnprotected(const std::string& path, unsigned char* header, bool jet3) {
    JetHeaderMask::apply(header + JetHeaderMask::kStart,
                         jet3 ? JetHeaderMask::kLengthJet3 : JetHeaderMask::kLength);
    if (readLe32(header + kEncodingKeyAt) != 0) {
        throw DbError("The database file \"" + path +
                      "\" is encrypted, and Kestrix cannot read an encrypted file. Remove its "
                      "password or encryption in Access, then open it again.");
    }
    // Jet 4 and ACE also XOR the password with the creation date's whole days.
    unsigned char dayMask[4] = {};
    if (!jet3) {
        double created = 0;
        std::memcpy(&created, header + kCreatedAt, sizeof created);
        const std::uint32_t days = wholeDays(created);
        for (int i = 0; i < 4; ++i) {
            dayMask[i] = static_cast<unsigned char>(days >> (8 * i));
        }
    }
    const std::size_t length = jet3 ? kPasswordJet3 : kPassword;
    for (std::size_t i = 0; i < length; ++i) {
        if ((header[kPasswordAt + i] ^ dayMask[i % 4]) != 0) {
            throw DbError("The database file \"" + path +
                          "\" is protected by a password, and Kestrix cannot open a protected "
                          "file. Remove its password in Access, then open it again.");
        }
    }
}

}  // namespace

// Page 0 starts with 00 01 00 00 and "Standard Jet DB" or "Standard ACE DB"; the version at
// 0x14 gives the page size (0 is Jet 3, 2048-byte pages).
std::int64_t checkedPageSize(const std::string& path) {
    unsigned char header[kHeaderSize] = {};
    ssize_t got = 0;
    struct stat st {};
    bool statted = false;
    {
        const ReadOnlyFd fd(path.c_str());
        if (fd.get() < 0) {
            const int error = errno;
            throw DbError("The database file \"" + path +
                          "\" cannot be opened: " + std::strerror(error) + ".");
        }
        got = ::pread(fd.get(), header, sizeof header, 0);
        statted = ::fstat(fd.get(), &st) == 0;
    }
    static const unsigned char kMagic[4] = {0x00, 0x01, 0x00, 0x00};
    const bool magic = got >= 0x20 && std::memcmp(header, kMagic, 4) == 0 &&
                       (std::memcmp(header + 4, "Standard Jet DB", 16) == 0 ||
                        std::memcmp(header + 4, "Standard ACE DB", 16) == 0);
    if (!magic) {
        throw DbError("\"" + path +
                      "\" is not a Jet database file (an Access .mdb or .accdb file).");
    }
    const bool jet3 = readLe32(header + 0x14) == 0;
    const std::int64_t pageSize = jet3 ? 2048 : 4096;
    if (!statted || st.st_size < 3 * pageSize || st.st_size % pageSize != 0 ||
        got != ssize_t(sizeof header)) {
        throw DbError("The database file \"" + path +
                      "\" is damaged or truncated: its size is not a whole number of pages.");
    }
    checkUnprotected(path, header, jet3);
    return pageSize;
}

}  // namespace kestrix::JetHeader
