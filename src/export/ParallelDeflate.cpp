/*
 * Compresses one long byte stream on several threads into a single raw deflate stream. push and
 * finish swap their bytes into a Job that enters held_, which keeps the stream order, and
 * waiting_, from which the workers take it. drain then passes finished pieces from the front of
 * held_ to the sink, adds up checksum and sizes, and keeps the Job for reuse. mutex_ covers
 * waiting_, stopping_ and the done flags, while the totals, spare_ and ok_ belong to the pushing
 * thread. Nothing may be pushed after finish, whose final block ends the stream.
 */
#include "export/ParallelDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <system_error>

namespace kestrix {

namespace {

// A worker's raw deflate state (no zlib header or trailer: the zip entry has its own).
struct RawDeflater {
    // The negative window size is what tells zlib to leave out its header and trailer.
    explicit RawDeflater(int level)
        : ready(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) ==
                Z_OK) {}
    ~RawDeflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
    // A copy would free the same zlib state twice, and that state also points back at its own
    // z_stream.
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    // Must stay declared before `ready`: members are initialised in this order, and deflateInit2
    // needs the zeroed stream, whose null allocators select zlib's own.
    z_stream stream{};
    bool ready;
};

// Pieces held beyond one a thread: enough that the threads never run dry while the head piece
// is still in work, few enough that the memory held stays a few megabytes.
constexpr std::size_t kHeldBeyondThreads = 4;

}  // namespace

bool rawDeflate(std::string_view input, int level, std::string& output) {
    RawDeflater deflater(level);
    if (!deflater.ready) {
        return false;
    }
    // With deflateBound's room, one Z_FINISH call can take the whole input; the unused tail is cut
    // off below, so 1000 bytes of room with 700 left over give an output of 300.
    output.resize(deflateBound(&deflater.stream, uLong(input.size())));
    deflater.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    deflater.stream.avail_in = uInt(input.size());
    deflater.stream.next_out = reinterpret_cast<Bytef*>(output.data());
    deflater.stream.avail_out = uInt(output.size());
    const bool done = deflate(&deflater.stream, Z_FINISH) == Z_STREAM_END;
    output.resize(output.size() - deflater.stream.avail_out);
    return done;
}

ParallelDeflate::ParallelDeflate(Sink sink, int level, int threads)
    : sink_(std::move(sink)),
      level_(level),
      maxHeld_(std::size_t(std::max(threads, 1)) + kHeldBeyondThreads) {
    threads_.reserve(std::size_t(std::max(threads, 1)));
    try {
        for (int i = 0; i < std::max(threads, 1); ++i) {
            threads_.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
        // The threads that did start do the work; with none, nothing can be deflated.
        ok_ = !threads_.empty();
    }
}

// Pieces not yet started are dropped, so each worker ends at most the one in its hands. The join
// has to come before the members go, as that piece lives in held_.
ParallelDeflate::~ParallelDeflate() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.clear();
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool ParallelDeflate::push(ByteBuffer& chunk) {
    if (!ok_) {
        return false;
    }
    submit(chunk, false);
    return drain(maxHeld_);
}

bool ParallelDeflate::finish() {
    if (!ok_) {
        return false;
    }
    // An empty piece carries the final block, so push never needs to know whether its chunk is the
    // last one.
    ByteBuffer last;
    submit(last, true);
    return drain(0);
}

void ParallelDeflate::submit(ByteBuffer& chunk, bool last) {
    std::unique_ptr<Job> job;
    if (!spare_.empty()) {
        job = std::move(spare_.back());
        spare_.pop_back();
    } else {
        job = std::make_unique<Job>();
    }
    // The caller gets back the buffer of an earlier piece, with its room but also its old bytes,
    // hence the clear.
    job->input.swap(chunk);
    chunk.clear();
    job->last = last;
    job->done = false;
    job->failed = false;
    Job* queued = job.get();
    {
        const std::lock_guard lock(mutex_);
        held_.push_back(std::move(job));
        waiting_.push_back(queued);
    }
    queued_.notify_one();
}

bool ParallelDeflate::drain(std::size_t keep) {
    while (!held_.empty()) {
        Job& head = *held_.front();
        {
            std::unique_lock lock(mutex_);
            // A finished head goes out even when few pieces are held; only an unfinished one is
            // left alone, up to `keep`. With 4 threads maxHeld_ is 8, so a ninth piece makes push
            // wait for the head, and with 0 every piece is waited for.
            if (!head.done && held_.size() <= keep) {
                return true;
            }
            finished_.wait(lock, [&head] { return head.done; });
        }
        if (head.failed) {
            ok_ = false;
            return false;
        }
        if (!sink_(std::string_view(head.output.data(), head.output.size()))) {
            ok_ = false;
            return false;
        }
        // Joins two checksums without reading the bytes again; for this zlib needs the
        // uncompressed length of the second part, not the deflated one.
        crc_ = std::uint32_t(crc32_combine(crc_, head.crc, z_off_t(head.input.size())));
        size_ += head.input.size();
        compressedSize_ += head.output.size();
        spare_.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    return true;
}

void ParallelDeflate::work() {
    RawDeflater deflater(level_);
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // stopping_ alone does not end a worker: it leaves when no piece waits, which the
            // destructor brings about by clearing the queue.
            if (waiting_.empty()) {
                return;
            }
            job = waiting_.front();
            waiting_.pop_front();
        }
        // A worker whose zlib state failed to start still takes pieces and marks them failed;
        // otherwise drain would wait for them without end.
        const bool ok = deflater.ready && deflateJob(deflater.stream, *job);
        {
            const std::lock_guard lock(mutex_);
            job->failed = !ok;
            job->done = true;
        }
        finished_.notify_all();
    }
}

bool ParallelDeflate::deflateJob(z_stream& stream, Job& job) {
    // After the reset a piece refers to no bytes of an earlier one, so pieces can be deflated in
    // any order.
    if (deflateReset(&stream) != Z_OK) {
        return false;
    }
    // Room for the worst case and the flush marker, so one call always completes the piece;
    // the buffer is not zero-filled, so only the pages deflate writes are ever touched.
    job.output.resize(deflateBound(&stream, uLong(job.input.size())) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(job.input.data());
    stream.avail_in = uInt(job.input.size());
    stream.next_out = reinterpret_cast<Bytef*>(job.output.data());
    stream.avail_out = uInt(job.output.size());
    // A sync flush ends on a byte boundary without marking the block as final, which is why the
    // next piece can simply be appended.
    const int status = deflate(&stream, job.last ? Z_FINISH : Z_SYNC_FLUSH);
    // Z_OK alone does not prove that the flush is complete: with the output full, zlib may still
    // hold bytes back. Room left over shows that it does not.
    const bool complete = job.last ? status == Z_STREAM_END
                                   : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    job.output.resize(job.output.size() - stream.avail_out);
    job.crc = std::uint32_t(
        crc32_z(0, reinterpret_cast<const Bytef*>(job.input.data()), job.input.size()));
    return complete;
}

}  // namespace kestrix
