/*
 * Runs a statement against a database snapshot and gives access to its rows, either held as a
 * result with a current position or stepped one by one. Recordset::Open() finds the snapshot
 * through the connection string, runs the adapted statement and keeps the result until Close(),
 * takeRows() or the next Open(). The result may be shared with other recordsets, while the
 * position belongs to one. StatementStream keeps the snapshot and the statement instead, and goes
 * through the rows anew on each call of each().
 */
#include "db/Recordset.h"

#include "db/DbError.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"
#include "db/StatementAdapter.h"

namespace kestrix {

namespace {

const QString kDataSource = QStringLiteral("Data Source=");

std::shared_ptr<Snapshot> snapshotFor(const QString& connect) {
    // dataSourceOf() gives an empty string both for a missing part and for an empty path, so the
    // missing part is told apart here.
    if (connect.indexOf(kDataSource, 0, Qt::CaseInsensitive) < 0) {
        throw DbError(
            QStringLiteral("The connection string names no database file: it has no "
                           "\"Data Source=\" part."));
    }
    return SnapshotCache::instance().get(dataSourceOf(connect));
}

}  // namespace

// While `open` is true, `shared` and `snapshot` are set and `position` lies between 0 and the row
// count, where the row count itself means past the last row. The require functions check this
// state before a member uses it.
struct Recordset::Impl {
    bool open = false;
    std::shared_ptr<Snapshot> snapshot;
    std::shared_ptr<ResultSet> shared;
    qsizetype position = 0;

    void requireOpen() const {
        if (!open) {
            throw DbError(QStringLiteral("The recordset is not open."));
        }
    }
    void requireRows(const char* operation) const {
        requireOpen();
        if (shared->rows.rowCount() == 0) {
            throw DbError(QStringLiteral("%1 is not possible: the result has no rows.")
                              .arg(QString::fromLatin1(operation)));
        }
    }
    void requireCurrent() const {
        requireOpen();
        // An empty result has no current row even at position 0, as 0 >= 0 holds.
        if (position < 0 || position >= shared->rows.rowCount()) {
            throw DbError(
                QStringLiteral("There is no current row: the position is past the last row."));
        }
    }
    // Ignores case and gives the first match when two fields share a name. It reads `shared`
    // unchecked, so the caller must call requireOpen() first.
    int indexOf(const QString& name) const {
        for (int i = 0; i < shared->names.size(); ++i) {
            if (shared->names[i].compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        throw DbError(QStringLiteral("The result has no field named \"%1\".").arg(name));
    }
    void requireField(int index) const {
        requireOpen();
        if (index < 0 || index >= shared->names.size()) {
            throw DbError(QStringLiteral("The result has no field %1 (it has %2 fields).")
                              .arg(index)
                              .arg(shared->names.size()));
        }
    }
};

Recordset::Recordset() : d_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Recordset::~Recordset() = default;

void Recordset::Open(const QString& source, const QString& connect,
                     const std::function<void()>& beforeRows) {
    RunHooks hooks;
    hooks.beforeRows = beforeRows;
    Open(source, connect, hooks);
}

void Recordset::Open(const QString& source, const QString& connect, const RunHooks& hooks) {
    // The old result is let go before the new statement runs. If anything below throws, the
    // recordset is left closed, since its members are set only after run() has returned.
    Close();
    std::shared_ptr<Snapshot> snapshot = snapshotFor(connect);
    d_->shared = snapshot->run(adaptStatement(source), hooks);
    d_->snapshot = std::move(snapshot);
    d_->position = 0;
    d_->open = true;
}

void Recordset::Close() {
    d_->open = false;
    d_->shared.reset();
    d_->snapshot.reset();
    d_->position = 0;
}

bool Recordset::isOpen() const {
    return d_->open;
}

qsizetype Recordset::RecordCount() const {
    d_->requireOpen();
    return d_->shared->rows.rowCount();
}

void Recordset::MoveFirst() {
    d_->requireRows("MoveFirst");
    d_->position = 0;
}

void Recordset::MoveLast() {
    d_->requireRows("MoveLast");
    d_->position = d_->shared->rows.rowCount() - 1;
}

void Recordset::MoveNext() {
    d_->requireCurrent();
    // May step from the last row to one past it: with 3 rows, position 2 becomes 3. Another
    // MoveNext() then throws, but MoveFirst() and MoveLast() still work.
    ++d_->position;
}

int Recordset::fieldCount() const {
    d_->requireOpen();
    return int(d_->shared->names.size());
}

QString Recordset::fieldName(int index) const {
    d_->requireField(index);
    return d_->shared->names[index];
}

JetType Recordset::fieldType(int index) const {
    d_->requireField(index);
    return d_->shared->types[std::size_t(index)];
}

Value Recordset::fieldValue(int index) const {
    d_->requireField(index);
    // Checked after the field, so a bad index is reported as such even when there is no current
    // row.
    d_->requireCurrent();
    const TextTable& rows = d_->shared->rows;
    return Value(rows.cell(d_->position, index), rows.isNull(d_->position, index),
                 d_->shared->types[std::size_t(index)]);
}

Value Recordset::fieldValue(const QString& name) const {
    d_->requireOpen();
    return fieldValue(d_->indexOf(name));
}

const TextTable& Recordset::Rows() const {
    d_->requireOpen();
    // The reference leads into the held result, so it must not be used after Close(), Open() or
    // takeRows() on this recordset.
    return d_->shared->rows;
}

TextTable Recordset::takeRows() {
    d_->requireOpen();
    // Has to come before the count below is tested, as the rows are moved only if no other pointer
    // to the result is left.
    d_->snapshot->release(d_->shared);
    // Moved when this recordset is the only holder; another open one on the same result keeps
    // its rows, so this one gets a copy.
    TextTable rows = d_->shared.use_count() == 1 ? std::move(d_->shared->rows) : d_->shared->rows;
    Close();
    return rows;
}

QString dataSourceOf(const QString& connect) {
    const qsizetype at = connect.indexOf(kDataSource, 0, Qt::CaseInsensitive);
    // Takes everything up to the end of the string, including any later parts. In "Provider=P;Data
    // Source=/a.mdb" the match is at 11 and the key is 12 long, so the path starts at 23.
    return at < 0 ? QString() : connect.mid(at + kDataSource.size());
}

QString connectionStringFor(const QString& path) {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path;
}

StatementStream::StatementStream(const QString& source, const QString& connect,
                                 const RunHooks& hooks)
    : snapshot_(snapshotFor(connect)), statement_(adaptStatement(source)), hooks_(hooks) {
    // Needs the snapshot, statement and hooks already in place. The hooks are kept and used again
    // by each(), so whatever they refer to must outlive the stream.
    columns_ = snapshot_->columns(statement_, hooks_);
}

StatementStream::~StatementStream() = default;

std::int64_t StatementStream::each(const RowVisitor& visit) const {
    return snapshot_->each(statement_, hooks_, visit);
}

}  // namespace kestrix
