#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Packs `csv` with kestrix-pack as table t of a new database in `dir` (with the given --type
// arguments); empty path on failure.
inline QString PackTable(const QTemporaryDir& dir, const QByteArray& csv,
                         const QStringList& options = {}) {
    static int serial = 0;
    const QString source = dir.filePath(QStringLiteral("t.csv"));
    QFile f(source);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size()) {
        return {};
    }
    f.close();
    const QString out = dir.filePath(QStringLiteral("db%1.mdb").arg(++serial));
    QProcess p;
    p.start(QStringLiteral(KESTRIX_BIN_DIR "/kestrix-pack"), options + QStringList{out, source});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("kestrix-pack: %s", p.readAllStandardError().constData());
        return {};
    }
    return out;
}
