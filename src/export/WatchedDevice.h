#pragma once

#include <QIODevice>
#include <atomic>
#include <functional>

namespace kestrix {

// What a write may report and be asked while it runs: the bytes written so far, and a flag
// that stops it.
struct WriteHooks {
    std::function<void(qint64 bytes)> progress;
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    bool any() const { return progress || cancel != nullptr; }
};

// A write-only device that passes every write on to another one and counts the bytes; once the
// cancel flag is set each write fails, so the writer stops with an error on its next write.
class WatchedDevice : public QIODevice {
    Q_OBJECT

public:
    WatchedDevice(QIODevice* target, WriteHooks hooks, QObject* parent = nullptr);

    // The reason a write gives once cancelled.
    static QString cancelledText();

    bool isSequential() const override { return true; }
    qint64 written() const { return written_; }
    // The device written into.
    QIODevice* target() const { return target_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice* target_;
    WriteHooks hooks_;
    qint64 written_ = 0;
};

}  // namespace kestrix
