#pragma once

#include <QString>
#include <list>
#include <memory>
#include <mutex>

namespace kestrix {

class Snapshot;

// The snapshots of the files read last, each reused while its file's identity (device, inode,
// size, modification and status-change times) is unchanged and read afresh once any of them
// changes. A snapshot let go of while some caller still holds it is found again as long as it
// lives.
// Safe to use from several threads; a snapshot runs one statement at a time.
class SnapshotCache {
public:
    static SnapshotCache& instance();

    // The snapshot of the file at `path` as it is now; DbError when it cannot be read.
    std::shared_ptr<Snapshot> get(const QString& path);
    // Forgets every snapshot.
    void clear();
    // Whether a snapshot of the file at `path` is kept; forgets it (its holders keep theirs).
    bool holds(const QString& path);
    void forget(const QString& path);

    // How many files are kept; the oldest goes first.
    static constexpr std::size_t kCapacity = 2;

private:
    SnapshotCache() = default;
    struct Entry {
        QString key;  // absolute path
        std::shared_ptr<Snapshot> snapshot;
    };
    std::mutex mutex_;
    std::list<Entry> entries_;  // most recently used first
    // Snapshots let go of while another holder kept them, found again while they live.
    struct Held {
        QString key;
        std::weak_ptr<Snapshot> snapshot;
    };
    std::list<Held> held_;
};

}  // namespace kestrix
