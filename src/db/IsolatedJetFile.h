#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/BatchRing.h"
#include "db/JetRowSource.h"
#include "db/JetTable.h"

namespace kestrix {

// A Jet file read by a child process, the kestrix-reader program: it opens the file and
// sends the catalog over a socket, then the rows of each table asked for, in batches through
// a ring of shared memory (BatchRing) or, without one, the socket. libmdb can crash
// or loop on a damaged file; here that ends the child, the caller gets a DbError saying the
// file is damaged, and the next read starts a new child.
class IsolatedJetFile : public JetRowSource {
public:
    // A reader that sends nothing for this long is taken as hung and stopped.
    static constexpr int kSilenceLimitMs = 5000;

    struct Options {
        QString readerProgram;  // empty: defaultReaderProgram()
        int silenceLimitMs = kSilenceLimitMs;
        // The ring the rows come through (BatchRing); no slots: every batch on the socket.
        std::uint32_t ringSlots = BatchRing::kSlots;
        std::size_t ringSlotBytes = BatchRing::kSlotBytes;
    };

    // Reads the file's tables and columns; DbError when the file cannot be read.
    explicit IsolatedJetFile(const QString& path);
    IsolatedJetFile(const QString& path, const Options& options);
    ~IsolatedJetFile() override;
    IsolatedJetFile(const IsolatedJetFile&) = delete;
    IsolatedJetFile& operator=(const IsolatedJetFile&) = delete;

    const std::string& path() const override;
    const std::vector<JetTableInfo>& tables() const override;
    void readBatches(std::size_t index, const BatchHandler& handler) override;
    void prepareReading() override;

    // The installed kestrix-reader (libexec/kestrix beside the programs' bin), else the one in
    // the running program's folder, as in the build tree.
    static QString defaultReaderProgram();

private:
    class Reader;
    // A child that sends the catalog; it is checked against `tables_` when that is filled.
    std::unique_ptr<Reader> start();

    QString path_;
    std::string nativePath_;  // the file name's bytes
    Options options_;
    std::vector<JetTableInfo> tables_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace kestrix
