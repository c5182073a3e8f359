#pragma once

#include <QString>
#include <cstdint>

namespace kestrix {

// What tells one state of a file from another: device, inode, size, modification time and
// status-change time. The last one catches a rewrite whose modification time was set back, as
// no program can set it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity&) const = default;

    // The identity of a database file; DbError when the path is missing, a folder, not a
    // regular file, unreadable or empty.
    static FileIdentity of(const QString& path);
};

}  // namespace kestrix
