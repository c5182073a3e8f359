#pragma once

#include <sys/types.h>
#include <string>

namespace kestrix {

// The work of the kestrix-reader program, which IsolatedJetFile starts: opens one Jet file,
// sends its catalog over the socket `fd`, then answers each table number the parent sends
// until the parent closes its end.
namespace ReaderService {

// The descriptor the parent hands the socket over on.
inline constexpr int kSocketFd = 3;

// Serves `path` (the file name's bytes) over `fd` for the process `parent`; ends the process.
[[noreturn]] void serve(const std::string& path, int fd, pid_t parent);

}  // namespace ReaderService

}  // namespace kestrix
