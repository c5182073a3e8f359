#include "db/ReaderService.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "db/BatchRing.h"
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

// Reads `size` bytes; false once the parent has closed its end. A descriptor sent with them
// goes to `fd` (closed first when it holds one), or is closed when `fd` is null.
bool receive(int socket, void* into, std::size_t size, int* fd) {
    std::size_t got = 0;
    while (got < size) {
        iovec io{static_cast<char*>(into) + got, size - got};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
                c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
                if (fd != nullptr && *fd < 0) {
                    *fd = passed;
                } else {
                    ::close(passed);
                }
            }
        }
        got += std::size_t(n);
    }
    return true;
}

// The next table number the parent asks for, taking up a ring it offers on the way; false
// once it has closed its end.
bool nextRequest(int socket, std::uint32_t& index, std::unique_ptr<BatchRing>& ring) {
    for (;;) {
        int fd = -1;
        if (!receive(socket, &index, sizeof index, &fd)) {
            return false;
        }
        if (index != ReaderMessages::kRingOffer) {
            if (fd >= 0) {
                ::close(fd);
            }
            return true;
        }
        std::uint32_t slots = 0;
        std::uint64_t slotBytes = 0;
        const bool shape = receive(socket, &slots, sizeof slots, nullptr) &&
                           receive(socket, &slotBytes, sizeof slotBytes, nullptr);
        if (fd >= 0) {
            // Without the ring (the mapping refused), every batch goes through the socket.
            ring = shape ? BatchRing::attach(fd, slots, std::size_t(slotBytes)) : nullptr;
            ::close(fd);
        }
        if (!shape) {
            return false;
        }
    }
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
    std::unique_ptr<BatchRing> ring;
    while (file && nextRequest(fd, index, ring)) {
        guarded(
            sink, [&] { ReaderMessages::writeRows(sink, *file, index, ring.get()); },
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
