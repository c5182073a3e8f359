/*
 * Passes writes through to a target device, testing the cancel flag before each and reporting the
 * running byte total after it.
 */
#include "export/WatchedDevice.h"

namespace kestrix {

WatchedDevice::WatchedDevice(QIODevice* target, WriteHooks hooks, QObject* parent)
    : QIODevice(parent), target_(target), hooks_(std::move(hooks)) {}

QString WatchedDevice::cancelledText() {
    return QStringLiteral("The export was cancelled.");
}

qint64 WatchedDevice::readData(char*, qint64) {
    return -1;
}

qint64 WatchedDevice::writeData(const char* data, qint64 size) {
    if (hooks_.cancelled()) {
        setErrorString(cancelledText());
        return -1;
    }
    const qint64 n = target_->write(data, size);
    if (n < 0) {
        // Copied because a caller holding this device reads the reason from its errorString().
        setErrorString(target_->errorString());
        return -1;
    }
    // Counts what the target accepted, not what was offered: 40 of 100 bytes taken adds 40.
    written_ += n;
    if (hooks_.progress) {
        hooks_.progress(written_);
    }
    return n;
}

}  // namespace kestrix
