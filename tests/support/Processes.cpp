/*
 * Reads Linux's /proc to tell a test which processes and threads exist at the moment of the call.
 * The process queries walk the numeric directory names and parse one small file for each; the
 * thread query does the same under self/task. A process may end between the listing and the read:
 * its file then reads as empty and matches nothing.
 */
#include "Processes.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

namespace {

QStringList ProcessIds() {
    return QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
}

QByteArray ReadProc(const QString& pid, const char* file) {
    QFile proc(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file)));
    return proc.open(QIODevice::ReadOnly) ? proc.readAll() : QByteArray();
}

// The fields of a stat file after the name ("pid (name) state ppid ..."), which may hold spaces
// and parentheses: the state first, then the parent's pid.
QList<QByteArray> StatFields(const QByteArray& stat) {
    // The name may itself hold a parenthesis, so the last one ends it: "7 (a) b) S 3" gives S and
    // 3.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 ? stat.mid(close + 2).split(' ') : QList<QByteArray>();
}

}  // namespace

QSet<qint64> ChildProcesses() {
    QSet<qint64> children;
    const qint64 self = ::getpid();
    for (const QString& pid : ProcessIds()) {
        const QList<QByteArray> fields = StatFields(ReadProc(pid, "stat"));
        if (fields.size() > 1 && fields[1].toLongLong() == self) {
            children.insert(pid.toLongLong());
        }
    }
    return children;
}

QSet<qint64> ReadersOf(qint64 parent) {
    QSet<qint64> readers;
    for (const QString& pid : ProcessIds()) {
        // Each argument ends with a zero byte. A zombie's cmdline is empty, splits into one empty
        // item and fails the size test.
        const QList<QByteArray> argv = ReadProc(pid, "cmdline").split('\0');
        if (argv.size() > 1 && argv[0] == "kestrix-reader" && argv[1].toLongLong() == parent) {
            readers.insert(pid.toLongLong());
        }
    }
    return readers;
}

// Linux keeps at most 15 bytes of a thread's name, so a longer `name` finds nothing.
char ThreadState(const QByteArray& name) {
    const QString tasks = QStringLiteral("self/task");
    for (const QString& tid :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString task = tasks + u'/' + tid;
        if (ReadProc(task, "comm").trimmed() == name) {
            const QList<QByteArray> fields = StatFields(ReadProc(task, "stat"));
            return fields.isEmpty() || fields[0].isEmpty() ? 0 : fields[0].at(0);
        }
    }
    return 0;
}
