// The folders of src/ include downwards only: each may include the folders below it and no
// other, so no two folders ever include each other.

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// What each folder may include besides itself.
const QMap<QString, QSet<QString>>& Allowed() {
    // Each set is complete in itself and nothing is inherited: results may include plotview, yet
    // must still list plot to include it directly.
    static const QMap<QString, QSet<QString>> allowed = {
        {"format", {}},
        {"db", {"format"}},
        {"query", {}},
        {"pack", {"format", "db"}},
        {"project", {"format", "db", "query"}},
        {"plot", {"format", "db", "query", "project"}},
        // The windows' shared widgets; a window's background work runs on project's worker.
        {"ui", {"format", "db", "query", "project"}},
        {"plotview", {"format", "db", "query", "project", "plot", "ui"}},
        {"results", {"format", "db", "query", "project", "ui", "plot", "plotview"}},
        {"search", {"format", "db", "query", "project", "ui"}},
        {"shell", {"format", "db", "query", "project", "ui", "results", "search", "plot",
                   "plotview"}},
    };
    return allowed;
}

}  // namespace

class tst_IncludeLayers : public QObject {
    Q_OBJECT

private slots:
    void foldersIncludeDownwardsOnly();
};

// Gathers every violation before failing, so one run shows them all.
void tst_IncludeLayers::foldersIncludeDownwardsOnly() {
    const QString src = QStringLiteral(KESTRIX_SOURCE_DIR "/src/");
    // Captures the folder of a quoted include: "db/DbError.h" gives db. Names without a slash and
    // includes in angle brackets don't match. The folder part allows lowercase letters only.
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"),
                                     QRegularExpression::MultilineOption);
    QStringList wrong;
    int files = 0;
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // src ends in a slash, so "db/Recordset.h" remains and gives db. A file directly in src/
        // gives its own name and is reported as having no place.
        const QString folder = path.mid(src.size()).section(u'/', 0, 0);
        if (!Allowed().contains(folder)) {
            wrong << QStringLiteral("%1: a folder without a place in the layers").arg(path);
            continue;
        }
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            // A target missing from the table is reported too, since no set contains it.
            if (target != folder && !Allowed()[folder].contains(target)) {
                wrong << QStringLiteral("%1 includes %2/").arg(path.mid(src.size()), target);
            }
        }
    }
    // A wrong path would yield no files and therefore no violations; this keeps that from passing.
    QVERIFY2(files > 50, "the sources were not found");
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_IncludeLayers)
#include "tst_IncludeLayers.moc"
