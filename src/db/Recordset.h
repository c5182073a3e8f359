#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "db/RowStream.h"
#include "db/RunHooks.h"
#include "db/TextTable.h"
#include "db/Value.h"
#include "format/JetType.h"

namespace kestrix {

// A static, read-only result of one SELECT over a Jet file: exact count, moves both ways.
// Every failure raises DbError with a message naming the file and what went wrong.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Runs `source` on the file named by `connect` ("Provider=...;Data Source=PATH").
    // `beforeRows` runs once the statement is known to have rows, before they are read, so a
    // caller holding an earlier result can release it and keep the peak memory low.
    void Open(const QString& source, const QString& connect,
              const std::function<void()>& beforeRows = {});
    // The same, with progress and cancel (see RunHooks); may run on any thread.
    void Open(const QString& source, const QString& connect, const RunHooks& hooks);
    void Close();
    bool isOpen() const;

    qsizetype RecordCount() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();

    int fieldCount() const;
    QString fieldName(int index) const;
    JetType fieldType(int index) const;
    // The current row's value; DbError when there is no current row or no such field.
    Value fieldValue(int index) const;
    Value fieldValue(const QString& name) const;

    // All rows at once, for the grid and the export; the recordset keeps its position.
    const TextTable& Rows() const;
    // Hands the rows over without a copy; the recordset is closed afterwards.
    TextTable takeRows();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class Snapshot;

// The rows of one SELECT over a Jet file stepped afresh on each read and never held, for a writer
// that takes them as they come: the cells a Recordset's rows would hold, in the same order.
class StatementStream : public RowStream {
public:
    // Reads the tables `source` needs (with `hooks` for progress and cancel) but steps nothing.
    StatementStream(const QString& source, const QString& connect, const RunHooks& hooks = {});
    ~StatementStream() override;

    const StatementColumns& columns() const override { return columns_; }
    std::int64_t each(const RowVisitor& visit) const override;

private:
    std::shared_ptr<Snapshot> snapshot_;
    QString statement_;
    RunHooks hooks_;
    StatementColumns columns_;
};

// The file path of a connection string: the text after "Data Source=", as it stands.
QString dataSourceOf(const QString& connect);

// The connection string for a file path.
QString connectionStringFor(const QString& path);

}  // namespace kestrix
