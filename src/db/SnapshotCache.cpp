#include "db/SnapshotCache.h"

#include <QFileInfo>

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
    // Free the memory of the oldest copy before the new one is read.
    while (entries_.size() >= kCapacity) {
        entries_.pop_back();
    }
    auto snapshot = std::make_shared<Snapshot>(path, identity);
    entries_.push_front(Entry{key, snapshot});
    return snapshot;
}

void SnapshotCache::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace kestrix
