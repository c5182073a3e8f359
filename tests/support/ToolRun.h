#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a run of one of the programs in build/bin gave back.
struct ToolOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs build/bin/`program` with `args`; a run that does not end normally within a minute has
// exit code -1 and says so on err. With `asUser` (a numeric uid, as root only) it runs through
// setpriv as that user and its group, without supplementary groups.
ToolOutcome RunTool(const QString& program, const QStringList& args, int asUser = -1);
