/*
 * Tells whether two readings of an input saw the same unchanged file, by comparing fstat
 * identities, record counts and byte counts.
 */
#include "pack/InputPass.h"

#include <sys/stat.h>

namespace kestrix::pack {

std::optional<FileIdentity> FileIdentity::of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec),
                        st.st_mtim.tv_nsec};
}

bool InputPass::steady() const {
    if (opened != finished) {
        return false;
    }
    // Without an identity at either end there is no size to hold the byte count against.
    return !opened || uint64_t(opened->size) == bytes;
}

bool InputPass::agree(const InputPass& first, const InputPass& second) {
    return first.steady() && second.steady() && first.opened == second.opened &&
           first.records == second.records && first.bytes == second.bytes;
}

}  // namespace kestrix::pack
