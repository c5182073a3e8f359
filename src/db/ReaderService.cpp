#include "db/ReaderService.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "db/JetFile.h"
#include "db/MessageSink.h"
#include "db/ReaderMessages.h"

namespace kestrix::ReaderService {

namespace {

// Runs `work`, sending its DbError (or any other failure) in place of what it would send;
// running out of memory sends `noMemory()`.
template <typename Work, typename NoMemory>
void guarded(MessageSink& sink, Work work, NoMemory noMemory) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        // What was built for the answer is gone with the stack; the message needs little.
        ReaderMessages::writeError(sink, noMemory());
    } catch (const std::exception& e) {
        ReaderMessages::writeError(sink, e.what());
    }
    sink.flush();
}

// The next table number the parent asks for; false once it has closed its end.
bool nextRequest(int fd, std::uint32_t& index) {
    std::size_t got = 0;
    while (got < sizeof index) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&index) + got, sizeof index - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += std::size_t(n);
    }
    return true;
}

}  // namespace

void serve(const std::string& path, int fd, pid_t parent) {
    // Ends with the parent's thread that started it, even when stuck inside libmdb; a parent
    // already gone is not waited for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(1);
    }
    // A crash leaves no core file behind.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);

    MessageSink sink(fd);
    std::unique_ptr<JetFile> file;
    guarded(
        sink,
        [&] {
            file = std::make_unique<JetFile>(path);
            ReaderMessages::writeCatalog(sink, file->tables());
        },
        [&] {
            file.reset();
            return "\"" + path + "\" cannot be read: there is not enough memory.";
        });
    std::uint32_t index = 0;
    while (file && nextRequest(fd, index)) {
        guarded(
            sink, [&] { ReaderMessages::writeRows(sink, *file, index); },
            [&] {
                const auto& tables = file->tables();
                const std::string name = index < tables.size() ? tables[index].name : "";
                return "The table \"" + name + "\" of \"" + path +
                       "\" cannot be loaded: there is not enough memory.";
            });
    }
    // No exit handlers: the parent may kill the reader at any time once it has its answer.
    ::_exit(0);
}

}  // namespace kestrix::ReaderService
