#pragma once

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pack/CsvBlock.h"
#include "pack/CsvReader.h"
#include "pack/PackInterrupt.h"
#include "pack/WorkerPool.h"

namespace kestrix::pack {

// How a file's records are read: record by record on the calling thread, or in blocks that
// `threads` threads read and encode while the calling thread takes their results in order.
struct BlockReading {
    unsigned threads = 0;  // 0: record by record
    size_t blockBytes = size_t(1) << 20;

    // As many threads as there are cores, up to 8, and blocks of 1 MiB.
    static BlockReading standard();
};

// Reads the rest of `reader`. With blocks, each is given to `work(block, result)` on a thread
// of its own, and each result to `take(result)` in the file's order. A block whose work returns
// false or throws is read again by `record(reader)`, which reads and takes one record and returns
// false at the end: that gives a refused record's exact message, as reading the whole file
// record by record would, and nothing after it is taken. A record that the blocks cannot cut
// (a quote within an unquoted field) is read so too, with the records of a block's size after it.
template <class Result, class Work, class Take, class Record>
void readInBlocks(CsvReader& reader, char separator, const BlockReading& how, Work work, Take take,
                  Record record) {
    if (how.threads == 0) {
        while (record(reader)) {
        }
        return;
    }
    struct Job {
        CsvBlock block;
        Result result;
        bool done = false;
    };
    std::vector<std::unique_ptr<Job>> spare;
    std::deque<std::unique_ptr<Job>> running;
    // Declared after the jobs, so that its threads end before the jobs go.
    WorkerPool pool(how.threads);
    // Blocks read ahead: enough to keep every thread busy while the oldest is taken, and few
    // enough to keep the memory small (about 40 MB with 8 threads).
    const size_t most = size_t(how.threads) + 2;

    auto takeOldest = [&] {
        pool.waitOldest();
        std::unique_ptr<Job> job = std::move(running.front());
        running.pop_front();
        PackInterrupt::check();
        if (job->done) {
            take(job->result);
        } else {
            const auto again = CsvReader::ofBlock(job->block, reader.path(), separator);
            while (record(*again)) {
            }
        }
        spare.push_back(std::move(job));
    };

    std::exception_ptr readFailure;
    for (bool more = true; more;) {
        PackInterrupt::check();
        std::unique_ptr<Job> job;
        if (spare.empty()) {
            job = std::make_unique<Job>();
        } else {
            job = std::move(spare.back());
            spare.pop_back();
        }
        CsvReader::BlockStep step = CsvReader::BlockStep::End;
        try {
            step = reader.nextBlock(job->block, how.blockBytes);
        } catch (...) {
            // The blocks before are taken first: one of them may hold an earlier refusal.
            readFailure = std::current_exception();
        }
        if (step != CsvReader::BlockStep::Block) {
            spare.push_back(std::move(job));
            while (!running.empty()) {
                takeOldest();
            }
            if (readFailure) {
                std::rethrow_exception(readFailure);
            }
            if (step == CsvReader::BlockStep::End) {
                break;
            }
            const uint64_t until = reader.offset() + how.blockBytes;
            do {
                more = record(reader);
            } while (more && reader.offset() < until);
            continue;
        }
        Job* j = job.get();
        j->done = false;
        pool.submit([j, &work] {
            try {
                j->done = PackInterrupt::noted() == 0 &&
                          work(static_cast<const CsvBlock&>(j->block), j->result);
            } catch (...) {
                j->done = false;
            }
        });
        running.push_back(std::move(job));
        while (running.size() >= most) {
            takeOldest();
        }
    }
    while (!running.empty()) {
        takeOldest();
    }
}

}  // namespace kestrix::pack
