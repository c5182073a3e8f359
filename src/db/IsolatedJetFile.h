#pragma once

#include <QString>
#include <vector>

#include "db/JetFile.h"
#include "db/JetRowSource.h"

namespace kestrix {

// A Jet file read by a child process: the catalog when it is opened, each table's rows when
// they are read, streamed back over a pipe. libmdb can crash or loop on a damaged file; here
// that ends the child, and the caller gets a DbError saying the file is damaged.
class IsolatedJetFile : public JetRowSource {
public:
    // Reads the file's tables and columns; DbError when the file cannot be read.
    explicit IsolatedJetFile(const QString& path);
    ~IsolatedJetFile() override;
    IsolatedJetFile(const IsolatedJetFile&) = delete;
    IsolatedJetFile& operator=(const IsolatedJetFile&) = delete;

    const QString& path() const override;
    const std::vector<JetTableInfo>& tables() const override;
    void ReadRows(std::size_t index, const RowHandler& handler) override;

    // A reader that sends nothing for this long is taken as hung and stopped.
    static constexpr int kSilenceLimitMs = 5000;

private:
    QString path_;
    std::vector<JetTableInfo> tables_;
};

}  // namespace kestrix
