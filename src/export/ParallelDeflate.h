#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export/ByteBuffer.h"

struct z_stream_s;

namespace kestrix {

// `input` as one raw deflate stream (no zlib header or trailer); false when zlib fails.
bool rawDeflate(std::string_view input, int level, std::string& output);

// Raw deflate of one long stream on worker threads. The stream comes in chunks; each is
// deflated on its own and ended with a sync flush (the last one with the final block), so the
// pieces joined in order are one deflate stream. The pieces go to the sink in order, from the
// thread that pushes, and only a few more pieces than threads are held at any time.
class ParallelDeflate {
public:
    // Takes compressed bytes in stream order; false stops the stream.
    using Sink = std::function<bool(std::string_view)>;

    ParallelDeflate(Sink sink, int level, int threads);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Takes the bytes of `chunk` as the stream's next piece and leaves `chunk` empty, with room
    // for the next one. False once the sink or zlib has failed.
    bool push(ByteBuffer& chunk);
    // Ends the stream and waits until every piece has reached the sink.
    bool finish();

    // CRC-32 and sizes of what has reached the sink so far.
    std::uint32_t crc() const { return crc_; }
    std::uint64_t size() const { return size_; }
    std::uint64_t compressedSize() const { return compressedSize_; }
    // Whether a worker thread could be started.
    bool started() const { return !threads_.empty(); }

private:
    struct Job {
        ByteBuffer input;
        ByteBuffer output;
        std::uint32_t crc = 0;
        bool last = false;
        bool done = false;
        bool failed = false;
    };

    void submit(ByteBuffer& chunk, bool last);
    // Hands finished pieces at the head to the sink; waits while more than `keep` are held.
    bool drain(std::size_t keep);
    void work();
    static bool deflateJob(::z_stream_s& stream, Job& job);

    Sink sink_;
    int level_;
    std::size_t maxHeld_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Job*> waiting_;                 // not started yet, oldest first
    std::deque<std::unique_ptr<Job>> held_;    // every piece not yet given to the sink
    std::vector<std::unique_ptr<Job>> spare_;  // done with, kept for their buffers
    bool stopping_ = false;
    std::vector<std::thread> threads_;

    bool ok_ = true;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t compressedSize_ = 0;
};

}  // namespace kestrix
