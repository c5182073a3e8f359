#pragma once

#include <QIODevice>
#include <array>
#include <string>

namespace kestrix {

// Takes the bytes the CSV writer produces and passes them on to `target` as UTF-8 without a
// byte-order mark: Windows-1252 bytes are re-encoded, a leading UTF-8 byte-order mark is dropped.
// So --encoding utf-8 writes exactly the export's text, through the same writer.
class Utf8ExportDevice : public QIODevice {
public:
    enum class Source { Windows1252, Utf8WithBom };

    Utf8ExportDevice(QIODevice* target, Source source);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice* target_;
    Source source_;
    qint64 bomLeft_ = 0;
    std::array<std::string, 256> table_;
    std::string buffer_;
};

}  // namespace kestrix
