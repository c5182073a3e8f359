// kestrix-reader: reads one Jet file for the program that started it, over a socket on
// descriptor 3, so that a file that crashes or hangs libmdb cannot take that program down.
#include <sys/socket.h>
#include <sys/stat.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "db/ReaderService.h"

int main(int argc, char** argv) {
    struct stat st {};
    char* end = nullptr;
    const long parent = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || end == argv[1] || *end != '\0' || parent <= 0 ||
        ::fstat(kestrix::ReaderService::kSocketFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr,
                     "usage: kestrix-reader PARENT-PID FILE (started by Kestrix, with its "
                     "socket on descriptor %d)\n",
                     kestrix::ReaderService::kSocketFd);
        return 2;
    }
    // System error texts in the language the parent shows its own in.
    std::setlocale(LC_ALL, "");
    kestrix::ReaderService::serve(argv[2], kestrix::ReaderService::kSocketFd, pid_t(parent));
}
