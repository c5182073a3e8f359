#pragma once

#include <QByteArray>
#include <QIODevice>

// A device like a pipe: it cannot seek, and given a capacity it fails every write past that
// many bytes as a full disk would. What it took is in `written`.
class PipeDevice : public QIODevice {
public:
    explicit PipeDevice(qint64 capacity = -1) : capacity_(capacity) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        if (capacity_ >= 0 && written.size() + len > capacity_) {
            setErrorString(QStringLiteral("No room left on the test pipe"));
            return -1;
        }
        written.append(data, len);
        return len;
    }

private:
    qint64 capacity_;
};
