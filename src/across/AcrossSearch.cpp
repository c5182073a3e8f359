/*
 * Asks one search of many project files and gathers their answers and failures. Typed text first
 * becomes request parts through readAcrossCriterion and identifiersOf; searchAcross then deals
 * file indexes to its workers. For each file a worker looks in the process-wide AnswerCache and,
 * finding nothing, calls answerProject, which turns the asked names into the project's own, checks
 * them and runs the statement built by acrossStatement. A DbError costs only its own file, while a
 * cancellation discards the whole run and empties both the answer and the snapshot cache.
 */
#include "across/AcrossSearch.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "across/NameMatch.h"
#include "db/FileIdentity.h"
#include "db/Recordset.h"
#include "db/Snapshot.h"
#include "db/SnapshotCache.h"
#include "project/IdentifierList.h"
#include "project/Project.h"
#include "query/SearchState.h"

namespace kestrix {

namespace {

// Throws DbError, which searchAcross records as this file's failure before going on to the next.
// Both texts are filled in by a single arg call, so a "%2" inside a path is not taken for a
// placeholder.
[[noreturn]] void cannotAnswer(const QString& database, const QString& what) {
    throw DbError(QStringLiteral("\"%1\" cannot answer: %2").arg(database, what));
}

// The project's name for `name` among `names`, `kind` saying what they are in a refusal.
QString ownName(const QString& database, const QStringList& names, const QString& name,
                const char* kind) {
    // What is returned is the project's spelling, not the one asked for. answerProject relies on
    // this when it later looks the name up with an exact indexOf.
    const qsizetype i = findMatchingName(names, name);
    if (i < 0) {
        cannotAnswer(database, QStringLiteral("it has no %1 \"%2\" (its %1s: %3).")
                                   .arg(QLatin1String(kind), name, quotedNames(names)));
    }
    return names.at(i);
}

// Copies cell by cell only when the rows refer to a store; other rows are returned as they are.
// The null flag is carried beside the text so that a null does not turn into an empty text.
TextTable ownRows(const TextTable& rows) {
    if (!rows.refersToStore()) {
        return rows;
    }
    TextTable own(rows.columnCount());
    own.reserve(rows.rowCount(), rows.textBytes());
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < rows.columnCount(); ++c) {
            const bool null = rows.isNull(r, c);
            own.appendCell(rows.cell(r, c), null);
        }
    }
    return own;
}

// Decides two things in answerProject: whether the wide statistic is refused, and whether the
// identifier list can be compared in the statement itself.
bool isTextType(JetType type) {
    return type == JetType::Text || type == JetType::Memo;
}

// The answers of the files searched last, each kept while its file's identity is unchanged,
// so that the same search again answers from memory. Only the rows found are kept (a search
// finds few), within a budget; the oldest go first.
class AnswerCache {
public:
    static AnswerCache& instance() {
        static AnswerCache cache;
        return cache;
    }

    // Both key and identity must match, so a changed file misses even for the same search. A hit
    // is spliced to the front, which makes the list run from last used to longest unused, and the
    // caller gets a copy made under the lock.
    std::optional<ProjectAnswer> find(const QString& key, const FileIdentity& identity) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->key == key && it->identity == identity) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().answer;
            }
        }
        return std::nullopt;
    }

    void keep(const QString& key, const FileIdentity& identity, const ProjectAnswer& answer) {
        const qsizetype bytes = weight(answer);
        // An answer above a quarter of the budget, 16 MiB, is not kept, as it would push out too
        // many others for one file.
        if (bytes > kBudget / 4) {
            return;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        // Leaves one entry a key: an answer kept under the file's former identity goes when the
        // new one comes in.
        entries_.remove_if([&key](const Entry& e) { return e.key == key; });
        entries_.push_front(Entry{key, identity, answer, bytes});
        // Summed afresh because the removal above does not tell how many bytes it freed.
        used_ = 0;
        for (const Entry& e : entries_) {
            used_ += e.bytes;
        }
        // Eviction starts at the back, with the longest unused. The new entry is at the front and
        // weighs at most a quarter of the budget, so it stays.
        while (used_ > kBudget && !entries_.empty()) {
            used_ -= entries_.back().bytes;
            entries_.pop_back();
        }
    }

    void clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
        used_ = 0;
    }

private:
    // In bytes as weight() estimates them: 64 MiB.
    static constexpr qsizetype kBudget = qsizetype(64) << 20;

    // An estimate: the text, 8 bytes a cell and 4096 for the entry. With 100 rows of 10 columns
    // and 5000 bytes of text it gives 5000 + 8000 + 4096 = 17096. The fixed part makes answers
    // without rows count too, which limits the list to 16384 entries.
    static qsizetype weight(const ProjectAnswer& answer) {
        const TextTable& rows = answer.result.rows;
        return rows.textBytes() + rows.rowCount() * rows.columnCount() * 8 + 4096;
    }

    struct Entry {
        QString key;
        FileIdentity identity;
        ProjectAnswer answer;
        qsizetype bytes = 0;
    };
    // Guards both `entries_` and `used_`, which must change together.
    std::mutex mutex_;
    std::list<Entry> entries_;
    qsizetype used_ = 0;
};

// Atomic because workers read it while another thread may call keepAnswers.
std::atomic<bool> answersKept{true};

// What identifies a search of one file: its absolute path and everything asked.
QString answerKey(const QString& database, const AcrossRequest& request) {
    // Anything added to AcrossRequest that changes the answer must be added here, or one search
    // would be given another's rows. Order counts: the same fields in another order make another
    // key. The absolute path lets a relative and a full path to one file share an entry.
    QStringList parts{QFileInfo(database).absoluteFilePath(),
                      request.identifierColumn,
                      request.identifiers.join(u'\n'),
                      request.classes.join(u'\n'),
                      request.fields.join(u'\n'),
                      request.statistic};
    // The criterion's `text` is left out on purpose of the key: "P<0.05" and "P < 0.05" read to
    // the same parts and share an answer.
    for (const AcrossCriterion& c : request.criteria) {
        parts << c.statistic + u'\t' + QString::number(int(c.absolute)) + u'\t' +
                     QString::number(int(c.op)) + u'\t' + c.cutOff;
    }
    return parts.join(QChar(u'\x1f'));
}

}  // namespace

AcrossCriterionRead readAcrossCriterion(const QString& text) {
    // The first part is lazy, so the split falls at the first run of operator signs, and that run
    // is taken whole: "P<=0.05" gives "P", "<=" and "0.05". A run such as "=>" also gets through
    // here and is judged by checkCriterion.
    static const QRegularExpression shape(QStringLiteral("^\\s*(.*?)\\s*([<>=!]+)\\s*(.*?)\\s*$"));
    // Applied to the first part only: "ABS(logFC) >= 1" leaves "ABS(logFC)", from which this takes
    // "logFC".
    static const QRegularExpression abs(QStringLiteral("^ABS\\s*\\(\\s*(.*?)\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    AcrossCriterionRead read;
    read.criterion.text = text;
    const QRegularExpressionMatch m = shape.match(text);
    // The shape also matches with nothing on either side of the operator, as in "< 0.05", so the
    // two captures are tested as well.
    if (!m.hasMatch() || m.captured(1).isEmpty() || m.captured(3).isEmpty()) {
        read.error =
            QStringLiteral("\"%1\": expected \"STAT OP CUTOFF\" or \"ABS(STAT) OP CUTOFF\".")
                .arg(text);
        return read;
    }
    QString stat = m.captured(1);
    const QRegularExpressionMatch absMatch = abs.match(stat);
    read.criterion.absolute = absMatch.hasMatch();
    if (read.criterion.absolute) {
        stat = absMatch.captured(1);
    }
    const CriterionCheck check =
        checkCriterion(stat, m.captured(2), m.captured(3), read.criterion.absolute);
    // One error is reported, the first that applies. The empty statistic is still possible here
    // because "ABS()" passes the test above and loses its name only when the ABS is taken off.
    if (check.unknownOperator) {
        read.error = QStringLiteral("\"%1\": unknown operator \"%2\" (use = < > <= >=).")
                         .arg(text, m.captured(2));
    } else if (check.cutOffNotNumber) {
        read.error =
            QStringLiteral("\"%1\": the cut-off \"%2\" is not a number.").arg(text, m.captured(3));
    } else if (stat.isEmpty()) {
        read.error = QStringLiteral("\"%1\": no statistic is named.").arg(text);
    }
    // Filled in even when `error` is set, so a caller must look at `error` before using the
    // criterion.
    read.criterion.statistic = stat;
    read.criterion.op = check.criterion.op;
    read.criterion.cutOff = check.criterion.cutOff;
    return read;
}

QStringList identifiersOf(const QString& text, const QString& column) {
    QList<QStringList> lines = parseIdentifierLines(text);
    // With no column given, the first line is kept as identifiers. Otherwise one field naming the
    // column is enough for the whole line to go, its other fields included.
    if (!lines.isEmpty() && !column.isEmpty()) {
        const QString key = nameKey(column);
        const QStringList& first = lines.constFirst();
        if (std::any_of(first.cbegin(), first.cend(),
                        [&key](const QString& field) { return nameKey(field) == key; })) {
            lines.removeFirst();
        }
    }
    // The folded form serves only for comparing; the first spelling met is the one kept. "Abc",
    // "ABC", "x" gives "Abc", "x".
    QStringList identifiers;
    QSet<QString> seen;
    for (const QStringList& line : std::as_const(lines)) {
        for (const QString& identifier : line) {
            const QString folded = identifier.toCaseFolded();
            if (!seen.contains(folded)) {
                seen.insert(folded);
                identifiers << identifier;
            }
        }
    }
    return identifiers;
}

// Files that failed add nothing, and a project where nothing matched adds 0.
qsizetype AcrossOutcome::rowCount() const {
    qsizetype rows = 0;
    for (const ProjectAnswer& answer : answers) {
        rows += answer.result.count();
    }
    return rows;
}

// `values` must not be empty, or the where clause would be "()"; `column` must hold no ']' and the
// class ids must be plain identifiers. answerProject sees to all three. Column Name with values A
// and O'B and class C1 gives: where (Results.[Name] = 'A' or Results.[Name] = 'O''B') And
// ([Class-Indicator].C1 = 1).
QString acrossStatement(const QString& column, const QStringList& values,
                        const QStringList& classIds, const QList<Criterion>& criteria) {
    QString sql = QStringLiteral("select Results.* from  Results ");
    // Joined only when classes are asked for: the inner join drops Results rows whose ID has no
    // Class-Indicator row, which a search without classes must still return.
    if (!classIds.isEmpty()) {
        sql += QStringLiteral("inner join [Class-Indicator] on Results.ID = [Class-Indicator].ID ");
    }
    QStringList matches;
    // Taken by value, so the doubling of quotes below changes a copy and not the caller's list.
    for (QString literal : values) {
        literal.replace(u'\'', QStringLiteral("''"));
        matches << QStringLiteral("Results.[") + column + QStringLiteral("] = '") + literal + u'\'';
    }
    // One flat chain, as the sequence search writes it: the engine's adapter makes it one IN
    // list, looked up once a row.
    sql += QStringLiteral(" where (") + matches.join(QStringLiteral(" or ")) + u')';
    if (!classIds.isEmpty()) {
        QStringList classes;
        for (const QString& id : classIds) {
            classes << QStringLiteral("[Class-Indicator].") + id + QStringLiteral(" = 1");
        }
        // The parentheses are needed because And binds tighter than or: without them a row of the
        // first class would skip the criteria that follow.
        sql += QStringLiteral(" And (") + joinBalanced(classes, QStringLiteral(" or ")) + u')';
    }
    for (const QString& line : criterionTexts(criteria)) {
        sql += QStringLiteral(" And ") + line;
    }
    return sql;
}

// Names are resolved and checked before the search statement is built, so a refusal comes before
// any matching rows are read. The result always describes its columns, even when no row matched.
ProjectAnswer answerProject(const QString& database, const AcrossRequest& request,
                            const RunHooks& hooks,
                            const std::function<void(const QString&)>& named) {
    const QString connect = connectionStringFor(database);
    const Project project(connect);
    ProjectAnswer answer;
    answer.database = database;
    hooks.throwIfCancelled();
    const std::optional<ProjectInfo> info = project.info();
    if (!info) {
        cannotAnswer(database, QStringLiteral("Unable To Find Project Information."));
    }
    answer.project = info->project;
    // Told before the lookups, so progress already shows the project's name if a later check
    // refuses the file.
    if (named) {
        named(answer.project);
    }

    // Filled step by step: the class and statistic lists are loaded only when the request uses
    // them.
    ProjectLookups lookups;
    project.loadSequenceColumns(lookups);
    answer.identifierColumn =
        ownName(database, lookups.sequenceColumns, request.identifierColumn, "identifier column");
    // The name will stand between brackets in the statement, where a ']' would end it early.
    if (answer.identifierColumn.contains(u']')) {
        cannotAnswer(database, bracketInNameMessage(answer.identifierColumn));
    }
    QStringList classIds;
    if (!request.classes.isEmpty()) {
        project.loadClasses(lookups);
        for (const QString& id : request.classes) {
            const QString own = ownName(database, lookups.classIds, id, "class");
            // The id goes into the statement without brackets, so it must be plain. The project's
            // own spelling is tested, since that is what the statement will hold.
            if (!isPlainIdentifier(own)) {
                cannotAnswer(database, notPlainNameMessage(QStringLiteral("class id"), own));
            }
            classIds << own;
        }
    }
    QList<Criterion> criteria;
    if (!request.criteria.isEmpty()) {
        project.loadStatistics(lookups);
        for (const AcrossCriterion& asked : request.criteria) {
            Criterion criterion;
            criterion.statistic =
                ownName(database, lookups.statistics, asked.statistic, "statistic");
            if (!isPlainIdentifier(criterion.statistic)) {
                cannotAnswer(database,
                             notPlainNameMessage(QStringLiteral("statistic"), criterion.statistic));
            }
            criterion.absolute = asked.absolute;
            criterion.op = asked.op;
            criterion.cutOff = asked.cutOff;
            criteria << criterion;
        }
    }

    // The columns and their types, read with the table.
    SearchResult columns = runStatement(resultsColumnsStatement(), connect, hooks);
    // One name a field asked, in the same order, so position i here answers request.fields[i]. The
    // statement still selects every column of Results.
    for (const QString& field : request.fields) {
        answer.fields << ownName(database, columns.columnNames, field, "column");
    }
    if (!request.statistic.isEmpty()) {
        answer.statistic = ownName(database, columns.columnNames, request.statistic, "column");
        // Cannot be -1: ownName returned an element of this same list.
        const qsizetype i = columns.columnNames.indexOf(answer.statistic);
        if (isTextType(columns.columnTypes[size_t(i)])) {
            cannotAnswer(
                database,
                QStringLiteral("its column %1 holds text, not numbers.").arg(answer.statistic));
        }
    }
    checkCriteriaTypes(criteria, connect, hooks);

    // The values the list names. A text column compares them ignoring case, as Paste List
    // matches them, so the list is the statement's; a column of numbers or dates, whose values
    // a text literal might not meet, is read whole and its own values that the list names taken.
    const qsizetype idColumn = columns.columnNames.indexOf(answer.identifierColumn);
    QStringList matched;
    // The index can be -1, because the identifier column was found among the sequence columns and
    // not in this list. Its type is then unknown and the column's values are read instead.
    if (idColumn >= 0 && isTextType(columns.columnTypes[std::size_t(idColumn)])) {
        matched = request.identifiers;
    } else {
        const QStringList values = project.matchValues(answer.identifierColumn, hooks);
        QSet<QString> wanted;
        for (const QString& identifier : request.identifiers) {
            wanted.insert(identifier.toCaseFolded());
        }
        // What is taken is the column's own value, not the spelling in the list, so the statement
        // compares with text that came from the project.
        for (const QString& value : values) {
            if (wanted.contains(value.toCaseFolded())) {
                matched << value;
            }
        }
    }
    // Returns before acrossStatement, which cannot take an empty list. The answer then has no
    // matches but keeps the column names and types for the caller's headings.
    if (matched.isEmpty()) {
        answer.result = std::move(columns);
        return answer;
    }
    answer.result = runStatement(
        acrossStatement(answer.identifierColumn, matched, classIds, criteria), connect, hooks);
    // The rows found refer to the project's whole table; copied, they let it go once the next
    // projects are read.
    answer.result.rows = ownRows(answer.result.rows);
    // A result without column names is replaced by the column description, so that callers find
    // headings here too.
    if (answer.result.columnNames.isEmpty()) {
        answer.result = std::move(columns);
    }
    return answer;
}

void keepAnswers(bool keep) {
    // The flag changes before the cache is emptied: the other way round, an answer finished in
    // between would be put back.
    answersKept.store(keep);
    if (!keep) {
        AnswerCache::instance().clear();
    }
}

AcrossOutcome searchAcross(const QStringList& databases, const AcrossRequest& request,
                           const RunHooks& hooks,
                           const std::function<void(const AcrossProgress&)>& progress) {
    AcrossOutcome outcome;
    const int total = int(databases.size());
    // Each file's answer or failure, in the order given, whatever order they end in.
    struct Slot {
        // At most one of the two is set; both stay empty for a file no worker finished. Only the
        // worker that drew the index writes to its slot and the vector is not resized, so no lock
        // is needed. The slots are read after the join.
        std::optional<ProjectAnswer> answer;
        std::optional<ProjectFailure> failure;
    };
    std::vector<Slot> perFile(static_cast<std::size_t>(total));
    std::atomic<int> next{0};
    // Shared, so that a cancellation seen by one worker stops the others before their next file.
    std::atomic<bool> cancelled{false};
    // The hooks and the progress are called from every worker: one at a time.
    std::mutex told;
    // A copy in which the hooks that are set take the lock; an unset hook stays unset. The mutex
    // is not recursive, so neither these wrappers nor `tell` may be called while `told` is held.
    RunHooks shared = hooks;
    if (hooks.progress) {
        shared.progress = [&told, &hooks](const RunProgress& p) {
            const std::lock_guard<std::mutex> lock(told);
            hooks.progress(p);
        };
    }
    if (hooks.beforeRows) {
        shared.beforeRows = [&told, &hooks] {
            const std::lock_guard<std::mutex> lock(told);
            hooks.beforeRows();
        };
    }
    auto tell = [&](int number, const QString& name) {
        if (progress) {
            const std::lock_guard<std::mutex> lock(told);
            progress({number, total, name});
        }
    };
    auto work = [&] {
        // fetch_add returns the value before the addition, so each index goes to exactly one
        // worker. With 3 files the draws are 0, 1 and 2, and a draw of 3 or more ends the loop.
        for (int i = next.fetch_add(1); i < total; i = next.fetch_add(1)) {
            if (cancelled.load() || hooks.cancelled()) {
                cancelled.store(true);
                return;
            }
            const QString& database = databases.at(i);
            tell(i + 1, QFileInfo(database).fileName());
            try {
                // The file's snapshot held for the whole answer: its statements read it once.
                // One the cache did not keep before is let go once the file has answered, so
                // that the run holds no more than the files being read.
                SnapshotCache& cache = SnapshotCache::instance();
                // Must be asked before get(), which may itself put the snapshot into the cache and
                // make every file look as if it had been kept.
                const bool kept = cache.holds(database);
                std::shared_ptr<Snapshot> held;
                try {
                    held = cache.get(database);
                } catch (const DbError&) {
                    // Reported, as for one project, by the answer's first reading.
                }
                // A destructor does this so that it happens on each way out: the `continue` after
                // a known answer, a failure and a cancellation. Being declared after `held`, it
                // runs before that reference is dropped.
                struct LetGo {
                    SnapshotCache& cache;
                    const QString& database;
                    bool keep;
                    ~LetGo() {
                        if (!keep) {
                            cache.forget(database);
                        }
                    }
                } letGo{cache, database, kept};
                // A file unchanged since it gave this search's answer gives it again.
                const QString key = answerKey(database, request);
                // Taken before the answering: if the file changes meanwhile, the answer is stored
                // under the old identity and is not found next time. Without an identity the
                // search still runs, but its answer is neither looked up nor kept.
                std::optional<FileIdentity> identity;
                try {
                    identity = FileIdentity::of(database);
                } catch (const DbError&) {
                }
                if (identity) {
                    if (std::optional<ProjectAnswer> known =
                            AnswerCache::instance().find(key, *identity)) {
                        tell(i + 1, known->project);
                        perFile[std::size_t(i)].answer = std::move(known);
                        continue;
                    }
                }
                // Gets `shared` and not `hooks`, so that calls made deep inside the reading also
                // take the lock.
                perFile[std::size_t(i)].answer = answerProject(
                    database, request, shared, [&](const QString& name) { tell(i + 1, name); });
                if (identity && answersKept.load()) {
                    AnswerCache::instance().keep(key, *identity, *perFile[std::size_t(i)].answer);
                }
            } catch (const RunCancelled&) {
                // Returning ends only this worker; the flag is what tells the others.
                cancelled.store(true);
                return;
            } catch (const DbError& error) {
                // Stopping a read can also surface as a DbError. With the hooks cancelled it
                // counts as a cancellation, not as a fault of the file.
                if (hooks.cancelled()) {
                    cancelled.store(true);
                    return;
                }
                perFile[std::size_t(i)].failure =
                    ProjectFailure{database, error.message(), error.details()};
            }
        }
    };
    // kAcrossWorkers files at once (see there).
    const int workers = std::clamp(total, 1, kAcrossWorkers);
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works too. With kAcrossWorkers at 1 no thread is
    // started and the callbacks come on the caller's own thread. An empty list still gives one
    // worker, whose first draw ends it.
    for (int w = 1; w < workers; ++w) {
        threads.emplace_back(work);
    }
    work();
    // The workers use this function's locals by reference, so all must have ended before the slots
    // are read or the function returns.
    for (std::thread& t : threads) {
        t.join();
    }
    // Answers already finished are dropped as well: a cancelled outcome holds neither answers nor
    // failures.
    if (cancelled.load()) {
        // A file whose reading was stopped part way is read afresh next time.
        SnapshotCache::instance().clear();
        AnswerCache::instance().clear();
        outcome.cancelled = true;
        return outcome;
    }
    // Going through the slots by index puts both lists in the order of `databases`, whichever file
    // ended first.
    for (Slot& slot : perFile) {
        if (slot.answer) {
            outcome.answers.push_back(std::move(*slot.answer));
        } else if (slot.failure) {
            outcome.failures << std::move(*slot.failure);
        }
    }
    return outcome;
}

}  // namespace kestrix
