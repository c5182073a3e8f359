/*
 * Runs a built program to its end and gathers its exit code and both output streams.
 */
#include "ToolRun.h"

#include <QProcess>

ToolOutcome RunTool(const QString& program, const QStringList& args, int asUser) {
    const QString binary = QStringLiteral(KESTRIX_BIN_DIR "/") + program;
    QProcess p;
    if (asUser >= 0) {
        const QString id = QString::number(asUser);
        // setpriv replaces itself with the binary after changing the ids, so the exit code read
        // below is the program's own.
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                            QStringLiteral("--clear-groups"), binary} +
                    args);
    } else {
        p.start(binary, args);
    }
    ToolOutcome o;
    // A program that could not start also ends up here, with the exit code still at -1.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        o.err = program.toUtf8() + " did not finish normally: " + p.errorString().toUtf8();
        return o;
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}
