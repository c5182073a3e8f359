/*
 * Writes a fuzz input to a uniquely named file that lasts as long as its object, and hands out
 * further names from the same counter for outputs, which the caller has to remove.
 */
#include "FuzzTempFile.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string folder() {
    // /dev/shm keeps the fuzzers off the disk; fall back to the temporary folder.
    static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder;
}

std::string uniqueName(const char* suffix) {
    static unsigned counter = 0;
    return folder() + "/kestrix-fuzz-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + suffix;
}

}  // namespace

FuzzTempFile::FuzzTempFile(const char* suffix, const std::uint8_t* data, std::size_t size)
    : path_(uniqueName(suffix)) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    // The close is checked too, since buffered bytes may reach the file only then; an empty input
    // skips fwrite and leaves an empty file.
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
        std::perror(path_.c_str());
        std::abort();
    }
}

FuzzTempFile::~FuzzTempFile() {
    std::remove(path_.c_str());
}

std::string fuzzScratchPath(const char* suffix) {
    return uniqueName(suffix);
}
