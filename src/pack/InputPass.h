#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace kestrix::pack {

// What identifies the content of an open file: replacing the file changes its device or inode,
// writing to it its size or modification time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
    // The identity of the file open as `fd`; nothing when fstat fails.
    static std::optional<FileIdentity> of(int fd);
};

// What one pass over a CSV input saw: the file's identity when it was opened and once it was
// read to its end, and the records and bytes read. kestrix-pack reads each input twice (types,
// then rows); the rows are written only when both passes saw the same file.
struct InputPass {
    std::optional<FileIdentity> opened;
    std::optional<FileIdentity> finished;
    long records = 0;
    uint64_t bytes = 0;

    // The file did not change during this pass: one identity throughout, and every byte of it
    // read.
    bool steady() const;
    // Both passes read the same file, unchanged: each steady, with the same identity, records
    // and bytes.
    static bool agree(const InputPass& first, const InputPass& second);
};

}  // namespace kestrix::pack
