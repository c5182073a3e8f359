/*
 * Gives out readers that each start at the first byte of the same input. A regular file is simply
 * opened again by its path; a pipe or the like is first copied to its end into a scratch file, and
 * later readers work on duplicates of that one descriptor. Duplicates share a single file
 * position, so a reader must be finished with before the next is opened. The separator is settled
 * once, so that later passes split the rows as the first did.
 */
#include "pack/CsvSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "pack/PackError.h"
#include "pack/PackInterrupt.h"

namespace kestrix::pack {

namespace {

// Closes a descriptor when the scope ends, unless released.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, which the destructor takes as nothing to close.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string errorText() {
    return std::strerror(errno);
}

}  // namespace

CsvSource::CsvSource(std::string path, std::string scratchFolder, std::optional<char> separator)
    : path_(std::move(path)), scratchFolder_(std::move(scratchFolder)), separator_(separator) {}

CsvSource::~CsvSource() {
    if (scratch_ >= 0) {
        ::close(scratch_);
    }
}

CsvSource::CsvSource(CsvSource&& other) noexcept
    : path_(std::move(other.path_)),
      scratchFolder_(std::move(other.scratchFolder_)),
      separator_(other.separator_),
      scratch_(std::exchange(other.scratch_, -1)) {}

bool CsvSource::namedTabSeparated(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A name that is nothing but the ending, such as ".tsv", does not count, while "a.TSV" does.
    if (name.size() <= 4) {
        return false;
    }
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) {
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return ending == ".tsv" || ending == ".txt";
}

std::unique_ptr<CsvReader> CsvSource::open() {
    std::unique_ptr<CsvReader> reader = openReader();
    // Decided after the reader is made, because the guess needs its buffered first line. Nothing
    // has been parsed by then, so the separator can still be set.
    if (!separator_) {
        separator_ = namedTabSeparated(path_) || reader->firstLineLooksTabSeparated() ? '\t' : ',';
    }
    reader->setSeparator(*separator_);
    return reader;
}

std::unique_ptr<CsvReader> CsvSource::openReader() {
    if (scratch_ < 0) {
        struct stat st {};
        // A path that stat fails on goes to CsvReader as well, whose own attempt to open it
        // reports the error.
        if (::stat(path_.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
            return std::make_unique<CsvReader>(path_);
        }
        if (S_ISDIR(st.st_mode)) {
            throw PackError::input(path_ + " is a folder, not a CSV file");
        }
        spool();
    }
    // Each reader has a descriptor of its own, on the copy's first byte.
    Descriptor copy(::dup(scratch_));
    // The position has to be set back: copying left it at the end of the scratch file, and an
    // earlier reader moved it too.
    if (copy.get() < 0 || ::lseek(copy.get(), 0, SEEK_SET) != 0) {
        throw PackError::io(path_ + ": cannot read the copy of the input: " + errorText());
    }
    std::FILE* file = ::fdopen(copy.get(), "rb");
    if (!file) {
        throw PackError::io(path_ + ": cannot read the copy of the input: " + errorText());
    }
    // Given up only after fdopen succeeded, as the stream then owns the descriptor; on failure it
    // is still closed here.
    copy.release();
    return std::make_unique<CsvReader>(file, path_);
}

// Blocks until the input ends. scratch_ is set only after the whole copy is made, so an exception
// on the way leaves no partial copy to read from.
void CsvSource::spool() {
    // Opened without waiting for a FIFO's writer: the wait is in poll, with Ctrl+C's pipe.
    Descriptor in(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        throw PackError::io(path_ + ": cannot open for reading: " + errorText());
    }
    // mkstemp replaces the X's in place, so the string afterwards holds the real name for unlink.
    std::string pattern = scratchFolder_ + "/.kestrix-pack-input.XXXXXX";
    Descriptor out(::mkstemp(pattern.data()));
    if (out.get() < 0) {
        throw PackError::io(path_ + ": cannot create a file in " + scratchFolder_ +
                            " to hold the input: " + errorText());
    }
    ::unlink(pattern.c_str());
    std::vector<char> buffer(1 << 20);
    for (;;) {
        // A FIFO without a writer yet is not at its end: poll waits for the writer's bytes.
        pollfd ready[2] = {{in.get(), POLLIN, 0}, {PackInterrupt::wakeFd(), POLLIN, 0}};
        const int polled = ::poll(ready, ready[1].fd >= 0 ? 2 : 1, -1);
        PackInterrupt::check();
        if (polled < 0 && errno != EINTR) {
            throw PackError::io(path_ + ": read failed: " + errorText());
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        // The descriptor is non-blocking: EAGAIN means that no bytes are there yet, and the loop
        // goes back to waiting in poll.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            throw PackError::io(path_ + ": read failed: " + errorText());
        }
        if (n == 0) {
            break;
        }
        // write may take less than it is given: of 1000 bytes it may take 600, and the next round
        // then offers the other 400.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                throw PackError::io(path_ + ": cannot copy the input into " + scratchFolder_ +
                                    ": " + errorText());
            }
            done += w;
        }
    }
    scratch_ = out.release();
}

}  // namespace kestrix::pack
