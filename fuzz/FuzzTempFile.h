#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file in memory-backed storage holding one fuzz input, removed when it goes out of scope.
class FuzzTempFile {
public:
    FuzzTempFile(const char* suffix, const std::uint8_t* data, std::size_t size);
    ~FuzzTempFile();
    FuzzTempFile(const FuzzTempFile&) = delete;
    FuzzTempFile& operator=(const FuzzTempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A path next to the input's that no file holds yet (for outputs of the code under test).
std::string fuzzScratchPath(const char* suffix);
