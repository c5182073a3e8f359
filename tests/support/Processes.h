#pragma once

#include <QSet>
#include <QtGlobal>

// The processes whose parent is this one (zombies included), by pid.
QSet<qint64> ChildProcesses();
// The kestrix-reader processes started by process `parent` (their first argument).
QSet<qint64> ReadersOf(qint64 parent);
// The state of this process's thread of that name ('R' running, 'S' waiting...), or 0.
char ThreadState(const QByteArray& name);
