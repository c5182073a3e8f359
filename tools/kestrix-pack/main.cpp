/*
 * Runs the pack command on the program's arguments and returns its status, unless a success could
 * not be fully written to standard output.
 */
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "pack/PackCommand.h"
#include "pack/PackError.h"
#include "pack/PackInterrupt.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    kestrix::pack::PackInterrupt::install();
    const int status = kestrix::pack::PackCommand::run(args, std::cout, std::cerr);
    // What went to standard output (the version) must have reached it.
    errno = 0;
    // A failed run keeps its own status; EIO stands in when the flush leaves errno unset.
    if (status == 0 && !std::cout.flush()) {
        std::cerr << "kestrix-pack: standard output could not be written: "
                  << std::strerror(errno != 0 ? errno : EIO) << "\n";
        return kestrix::pack::PackError::kExitIo;
    }
    return status;
}
