#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "db/JetFile.h"
#include "db/JetRowSource.h"

namespace kestrix {

// A Jet file read by a child process: it opens the file and sends the catalog, then the rows
// of each table asked for, over a pipe. libmdb can crash or loop on a damaged file; here that
// ends the child, the caller gets a DbError saying the file is damaged, and the next read
// starts a new child.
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
    class Reader;
    // A child that sends the catalog; it is checked against `tables_` when that is filled.
    std::unique_ptr<Reader> Start();

    QString path_;
    std::vector<JetTableInfo> tables_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace kestrix
