#include "db/SnapshotCache.h"

#include <QFileInfo>
#include <algorithm>

#include "db/FileIdentity.h"
#include "db/Snapshot.h"

namespace kestrix {

SnapshotCache& SnapshotCache::instance() {
    static SnapshotCache cache;
    return cache;
}

std::shared_ptr<Snapshot> SnapshotCache::get(const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const FileIdentity identity = FileIdentity::of(path);
    const QString key = QFileInfo(path).absoluteFilePath();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) {
            continue;
        }
        if (it->snapshot->identity() == identity) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().snapshot;
        }
        entries_.erase(it);
        break;
    }
    // A snapshot let go by the cache that someone still holds is taken back rather than read
    // again (a search across projects holds each of its files while it answers).
    std::shared_ptr<Snapshot> snapshot;
    for (auto it = held_.begin(); it != held_.end();) {
        std::shared_ptr<Snapshot> alive = it->snapshot.lock();
        if (!alive) {
            it = held_.erase(it);
            continue;
        }
        if (it->key == key && alive->identity() == identity) {
            snapshot = std::move(alive);
            held_.erase(it);
            break;
        }
        ++it;
    }
    // Free the memory of the oldest copy before the new one is read.
    while (entries_.size() >= kCapacity) {
        if (entries_.back().snapshot.use_count() > 1) {
            held_.push_back(Held{entries_.back().key, entries_.back().snapshot});
        }
        entries_.pop_back();
    }
    if (!snapshot) {
        snapshot = std::make_shared<Snapshot>(path, identity);
    }
    entries_.push_front(Entry{key, snapshot});
    return snapshot;
}

bool SnapshotCache::holds(const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const QString key = QFileInfo(path).absoluteFilePath();
    return std::any_of(entries_.begin(), entries_.end(),
                       [&key](const Entry& e) { return e.key == key; });
}

void SnapshotCache::forget(const QString& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const QString key = QFileInfo(path).absoluteFilePath();
    entries_.remove_if([&key](const Entry& e) { return e.key == key; });
}

void SnapshotCache::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    held_.clear();
}

}  // namespace kestrix
