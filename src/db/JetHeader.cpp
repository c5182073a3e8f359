#include "db/JetHeader.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "db/DbError.h"
#include "db/ReadOnlyFd.h"
#include "format/LittleEndian.h"

namespace kestrix::JetHeader {

// Page 0 starts with 00 01 00 00 and "Standard Jet DB" or "Standard ACE DB"; the version at
// 0x14 gives the page size.
std::int64_t checkedPageSize(const std::string& path) {
    unsigned char header[0x20] = {};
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
    const bool magic = got == ssize_t(sizeof header) && std::memcmp(header, kMagic, 4) == 0 &&
                       (std::memcmp(header + 4, "Standard Jet DB", 16) == 0 ||
                        std::memcmp(header + 4, "Standard ACE DB", 16) == 0);
    if (!magic) {
        throw DbError("\"" + path + "\" is not a Jet (.mdb) database file.");
    }
    const std::int64_t pageSize = readLe32(header + 0x14) == 0 ? 2048 : 4096;
    if (!statted || st.st_size < 3 * pageSize || st.st_size % pageSize != 0) {
        throw DbError("The database file \"" + path +
                      "\" is damaged or truncated: its size is not a whole number of pages.");
    }
    return pageSize;
}

}  // namespace kestrix::JetHeader
