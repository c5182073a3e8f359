// The folders of src/ are layers: each may include only itself and the folders below it, and
// the core folders (up to across) include no widget folder and no Qt Widgets header.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// From the bottom; the folders after `across` are the windows.
const QStringList& Layers() {
    // A folder's index is its rank, from format at 0 to shell at 13, and the comparisons in
    // Violations rest on this order. A folder added to src/ needs a place here, or each source in
    // it is reported.
    static const QStringList layers = {"format",  "query",    "db",         "pack", "project",
                                       "export",  "plot",     "across",     "ui",   "search",
                                       "results", "plotview", "acrossview", "shell"};
    return layers;
}
// This comes to 8. Layers() builds its list on the first call, so the initialiser can use it at
// program start.
const qsizetype FirstWidgetLayer = Layers().indexOf(QStringLiteral("ui"));

// The headers of Qt Widgets, by the names a source includes them with.
const QSet<QString>& WidgetHeaders() {
    // The folder is read once, on the first call. Each file gives two entries, such as QWidget and
    // QtWidgets/QWidget, for the two ways of including it. A folder that is not found gives an
    // empty set, which matches nothing.
    static const QSet<QString> headers = [] {
        QSet<QString> names;
        QDirIterator it(QStringLiteral(KESTRIX_QT_WIDGETS_DIR), QDir::Files);
        while (it.hasNext()) {
            it.next();
            names << it.fileName() << QStringLiteral("QtWidgets/") + it.fileName();
        }
        return names;
    }();
    return headers;
}

// What is wrong with the includes of `text`, a source of `folder`.
QStringList Violations(const QString& folder, const QString& text) {
    // Captures the first folder of a quoted include. A quoted name without a folder does not match
    // and is not judged.
    static const QRegularExpression local(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"),
                                          QRegularExpression::MultilineOption);
    static const QRegularExpression system(QStringLiteral("^\\s*#\\s*include\\s+<([^>]+)>"),
                                           QRegularExpression::MultilineOption);
    const qsizetype rank = Layers().indexOf(folder);
    if (rank < 0)
        return {QStringLiteral("a folder without a place in the layers")};
    QStringList wrong;
    for (auto m = local.globalMatch(text); m.hasNext();) {
        const QString target = m.next().captured(1);
        const qsizetype targetRank = Layers().indexOf(target);
        // Equal ranks pass, as a folder may include itself. So export (5) may include db (2), but
        // db may not include project (4). A target missing from the list has rank -1 and is
        // reported too.
        if (targetRank < 0 || targetRank > rank)
            wrong << QStringLiteral("includes %1/, which is not below it").arg(target);
    }
    // Only ranks 0 to 7 are held to this; from ui upwards, system includes are not looked at.
    if (rank < FirstWidgetLayer) {
        for (auto m = system.globalMatch(text); m.hasNext();) {
            const QString header = m.next().captured(1);
            if (WidgetHeaders().contains(header))
                wrong << QStringLiteral("includes the widget header <%1>").arg(header);
        }
    }
    return wrong;
}

}  // namespace

class tst_IncludeLayers : public QObject {
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void foldersIncludeDownwardsOnly();
};

void tst_IncludeLayers::rules_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("own folder") << "export"
                                << "#include \"export/CsvWriter.h\"\n"
                                << true;
    QTest::newRow("a folder below") << "export"
                                    << "#include \"db/DbError.h\"\n"
                                    << true;
    QTest::newRow("a folder above") << "db"
                                    << "#include \"project/Project.h\"\n"
                                    << false;
    QTest::newRow("core includes a window folder")
        << "export"
        << "#include <QString>\n#include \"ui/Prompts.h\"\n"
        << false;
    QTest::newRow("core includes a widget header") << "plot"
                                                   << "#include <QWidget>\n"
                                                   << false;
    // The odd spacing tries the pattern's allowance for blanks around the #, and the module prefix
    // tries the second form kept in WidgetHeaders().
    QTest::newRow("core includes a module header") << "project"
                                                   << "  #  include <QtWidgets/QDialog>\n"
                                                   << false;
    QTest::newRow("core includes Qt Gui") << "plot"
                                          << "#include <QPainter>\n"
                                          << true;
    QTest::newRow("window includes widgets") << "ui"
                                             << "#include <QDialog>\n"
                                             << true;
    QTest::newRow("window includes a window below") << "shell"
                                                    << "#include \"results/GridView.h\"\n"
                                                    << true;
    QTest::newRow("window includes a window above") << "results"
                                                    << "#include \"plotview/PlotWindow.h\"\n"
                                                    << false;
    // This is wrong even with no include, because the folder's rank is checked before the text is
    // searched.
    QTest::newRow("unknown folder") << "misc"
                                    << "" << false;
}

void tst_IncludeLayers::rules() {
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(bool, allowed);
    // With an empty header set the rows on widget headers would fail without a clear cause, and
    // the scan of src/ would let such headers through.
    QVERIFY2(WidgetHeaders().contains(QStringLiteral("QWidget")),
             "the Qt Widgets headers were not found");
    QCOMPARE(Violations(folder, text).isEmpty(), allowed);
}

void tst_IncludeLayers::foldersIncludeDownwardsOnly() {
    const QString src = QStringLiteral(KESTRIX_SOURCE_DIR "/src/");
    QStringList wrong;
    int files = 0;
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // As src ends in a slash, src/db/DbError.h leaves db/DbError.h and so the folder db. A
        // source lying directly in src/ yields its own file name, which has no rank and is
        // reported.
        const QString folder = path.mid(src.size()).section(u'/', 0, 0);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        for (const QString& w : Violations(folder, QString::fromUtf8(file.readAll())))
            wrong << path.mid(src.size()) + QStringLiteral(": ") + w;
    }
    // A wrong path would give no files and therefore no violations; the count keeps that from
    // passing.
    QVERIFY2(files > 50, "the sources were not found");
    // The messages are gathered over all sources first, so one failing run lists every violation
    // found.
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_IncludeLayers)
#include "tst_IncludeLayers.moc"
