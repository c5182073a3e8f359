#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

#include "SharedFiles.h"
#include "ToolRun.h"

namespace {

// exitCode stays -1 unless the program ended normally, so a caller's test for 0 also catches one
// that never started, and err then holds the reason.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks for up to 60 seconds. The default environment is read anew at each call, so programs
// started after initTestCase see its XDG_DATA_DIRS.
Run RunProgram(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Run run;
    // A crashed program has finished too, so its exit status is tested separately from the wait.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = "did not end: " + process.errorString().toUtf8();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The desktop entry's MimeType list.
QStringList DesktopMimeTypes(const QString& path) {
    QFile raw(path);
    if (!raw.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "MimeType=" is nine characters, hence mid(9). The list ends in a semicolon, and
    // SkipEmptyParts drops the empty piece after it: "MimeType=a;b;" gives a and b.
    for (const QString& line : QString::fromUtf8(raw.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(u';', Qt::SkipEmptyParts);
    }
    // A missing key gives the same empty list as an unreadable file, so a caller's contains()
    // fails in both cases.
    return {};
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kDesktopId = QStringLiteral("com.orvanta.kestrix");

}  // namespace

// `cmake --install` of this build into a scratch prefix: programs, manual pages, desktop entry,
// AppStream metainfo, MIME type, icons, licence and demo, each checked with the tool the desktop
// reads it with, and the installed programs run from there.
class tst_Install : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void readerNotInBin();
    void versions_data();
    void versions();
    void demoSearch_data();
    void demoSearch();
    void licence();
    void manPages_data();
    void manPages();
    void desktopEntry();
    void desktopEntryValidates();
    void mimeTypes_data();
    void mimeTypes();
    void metainfo();
    void icon();
    void iconSizes_data();
    void iconSizes();
    void caches();

private:
    // Only builds the path; whether the file exists is for each test to check.
    QString installed(const QString& relative) const { return prefix_.filePath(relative); }

    // Lives as long as the test object, and its destructor removes the installed tree.
    QTemporaryDir prefix_;
};

void tst_Install::initTestCase() {
    QVERIFY(prefix_.isValid());
    QProcess cmake;
    // Merged so that the readAll() in the failure message below includes what cmake wrote to
    // standard error.
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // --prefix overrides the prefix the build was configured with. A failure in this method makes
    // Qt Test skip the remaining tests.
    cmake.start(QStringLiteral("cmake"),
                {QStringLiteral("--install"), QStringLiteral(KESTRIX_BIN_DIR "/.."),
                 QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(cmake.waitForFinished(120000), qPrintable(cmake.errorString()));
    QVERIFY2(cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0,
             cmake.readAll().constData());
    // The MIME database of the scratch prefix, as a package's installation builds it, read
    // before the system's: this process's QMimeDatabase is first used after this.
    const Run update = RunProgram(QStringLiteral(KESTRIX_UPDATE_MIME_DATABASE),
                                  {installed(QStringLiteral("share/mime"))});
    QVERIFY2(update.exitCode == 0, update.err.constData());
    // When the variable is unset or empty, the standard default is spelled out, because a value
    // naming only the scratch prefix would hide the system's types. A prefix of /tmp/x then gives
    // "/tmp/x/share:/usr/local/share:/usr/share".
    const QByteArray system = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(installed(QStringLiteral("share"))) + ':' +
                                 (system.isEmpty() ? "/usr/local/share:/usr/share" : system));
}

void tst_Install::programs_data() {
    QTest::addColumn<QString>("path");
    // Every program is listed whether or not the build made it, so a missing one fails here.
    for (const char* name : {"kestrix", "kestrix-search", "kestrix-pack"}) {
        QTest::newRow(name) << QStringLiteral("bin/") + QLatin1String(name);
    }
    // Only the programs start the reader: it is no command of its own.
    QTest::newRow("kestrix-reader") << "libexec/kestrix/kestrix-reader";
}

void tst_Install::programs() {
    QFETCH(QString, path);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile() && file.isExecutable(), qPrintable(file.filePath()));
}

// With no reader beside the installed programs, a search that reads the demo (demoSearch) can
// only have found the one in libexec.
void tst_Install::readerNotInBin() {
    QVERIFY(!QFileInfo::exists(installed(QStringLiteral("bin/kestrix-reader"))));
}

void tst_Install::versions_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");  // as the first line names it
    QTest::newRow("kestrix") << "kestrix"
                             << "Kestrix";
    QTest::newRow("kestrix-search") << "kestrix-search"
                                    << "kestrix-search";
    QTest::newRow("kestrix-pack") << "kestrix-pack"
                                  << "kestrix-pack";
}

// Every program names the one version of the build, its copyright and its licence.
void tst_Install::versions() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    const Run run =
        RunProgram(installed(QStringLiteral("bin/") + program), {QStringLiteral("--version")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    QCOMPARE(lines.constFirst(), name + QStringLiteral(" " KESTRIX_VERSION));
    QVERIFY2(lines.size() > 2 && lines.at(1).startsWith(QLatin1String("Copyright (C) ")),
             run.out.constData());
    QVERIFY2(lines.at(2).startsWith(QLatin1String("License " KESTRIX_LICENSE ": ")),
             run.out.constData());
}

void tst_Install::demoSearch_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("info") << QStringList{"--info"};
    QTest::newRow("search") << QStringList{"-c", "HypoxiaUp",  "-w",    "FDR < 0.05",
                                           "-s", "FoldChange", "--desc"};
}

// The installed kestrix-search reads the installed demo (through the installed reader) as the
// build's reads the build's demo.
void tst_Install::demoSearch() {
    QFETCH(QStringList, args);
    const QString demo = installed(QStringLiteral("share/kestrix/demo.mdb"));
    QVERIFY2(QFileInfo(demo).isFile(), qPrintable(demo));
    QCOMPARE(FileBytes(demo), FileBytes(QStringLiteral(KESTRIX_BIN_DIR "/../examples/demo.mdb")));
    const Run run =
        RunProgram(installed(QStringLiteral("bin/kestrix-search")), QStringList(args) << demo);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    QVERIFY(!run.out.isEmpty());
    const ToolOutcome build = RunTool(QStringLiteral("kestrix-search"), QStringList(args) << demo);
    QCOMPARE(build.exitCode, 0);
    QCOMPARE(run.out, build.out);
}

// The licence's text and the copyright in Debian's machine-readable form.
void tst_Install::licence() {
    const QByteArray text = FileBytes(installed(QStringLiteral("share/doc/kestrix/LICENSE")));
    QVERIFY(
        text.startsWith("                    GNU GENERAL PUBLIC LICENSE\n"
                        "                       Version 3, 29 June 2007\n"));
    QCOMPARE(text, FileBytes(QStringLiteral(KESTRIX_SOURCE_DIR "/LICENSE")));
    const QStringList copyright =
        QString::fromUtf8(FileBytes(installed(QStringLiteral("share/doc/kestrix/copyright"))))
            .split(u'\n');
    QCOMPARE(copyright.constFirst(),
             QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/"));
    QVERIFY(copyright.contains(QStringLiteral("Files: *")));
    QVERIFY(copyright.contains(QStringLiteral("License: GPL-3+")));
    QVERIFY(copyright.filter(QRegularExpression(QStringLiteral("^Copyright: \\d{4} \\S"))).size() ==
            1);
}

void tst_Install::manPages_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"kestrix", "kestrix-search", "kestrix-pack"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// Each page renders with man without a warning, names its program for whatis, and has the
// sections a reader looks for.
void tst_Install::manPages() {
    QFETCH(QString, name);
    const QString page = installed(QStringLiteral("share/man/man1/%1.1").arg(name));
    QVERIFY2(QFileInfo(page).isFile(), qPrintable(page));
    // The version of the build, as every --version says it.
    const QByteArray source = FileBytes(page);
    QVERIFY2(source.startsWith(".TH ") &&
                 source.left(source.indexOf('\n')).contains("\"Kestrix " KESTRIX_VERSION "\""),
             source.left(source.indexOf('\n')).constData());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const Run man =
        RunProgram(QStringLiteral(KESTRIX_MAN), {QStringLiteral("--warnings"), "-l", page}, env);
    QVERIFY2(man.exitCode == 0, man.err.constData());
    QVERIFY2(man.err.isEmpty(), man.err.constData());
    const QString text = QString::fromUtf8(man.out);
    const QRegularExpression whatis(
        QStringLiteral("^NAME\\n +") + QRegularExpression::escape(name) + QStringLiteral(" +- "),
        QRegularExpression::MultilineOption);
    QVERIFY2(text.contains(whatis), qPrintable(text.left(400)));
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
        QVERIFY2(text.contains(u'\n' + QLatin1String(section) + u'\n'), section);
    }
}

void tst_Install::desktopEntry() {
    const QString path = installed(QStringLiteral("share/applications/%1.desktop").arg(kDesktopId));
    QVERIFY(QFileInfo(path).isFile());
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestrix"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("kestrix %f"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("kestrix"));
    QVERIFY(!QFileInfo::exists(installed(QStringLiteral("share/applications/kestrix.desktop"))));
    // QSettings reads "a;b;" as a list; the raw lines are what the desktop reads.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(raw.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("MimeType=application/vnd.ms-access;")));
    QVERIFY(lines.contains(QStringLiteral("Categories=Science;Biology;")));
}

void tst_Install::desktopEntryValidates() {
    const Run check =
        RunProgram(QStringLiteral(KESTRIX_DESKTOP_FILE_VALIDATE),
                   {installed(QStringLiteral("share/applications/%1.desktop").arg(kDesktopId))});
    QVERIFY2(check.exitCode == 0, (check.out + check.err).constData());
    QVERIFY2(check.out.isEmpty() && check.err.isEmpty(), (check.out + check.err).constData());
}

void tst_Install::mimeTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fixture");  // a file of that format, looked at by content
    QTest::newRow(".mdb") << "project.mdb"
                          << "fixtures/demo.mdb";
    QTest::newRow(".accdb") << "project.accdb"
                            << "fixtures/demo.accdb";
    // Repeats the .accdb row with a name in capitals, to check that matching ignores case.
    QTest::newRow(".ACCDB") << "PROJECT.ACCDB"
                            << "fixtures/demo.accdb";
}

// The type shared-mime-info (with the installed package) gives a name of each format, and
// gives a file of that format by its content, is one the desktop entry opens.
void tst_Install::mimeTypes() {
    QFETCH(QString, name);
    QFETCH(QString, fixture);
    QFile globs(installed(QStringLiteral("share/mime/globs2")));
    QVERIFY(globs.open(QIODevice::ReadOnly));
    QVERIFY(globs.readAll().contains("application/vnd.ms-access:*.accdb\n"));
    const QStringList opened = DesktopMimeTypes(
        installed(QStringLiteral("share/applications/%1.desktop").arg(kDesktopId)));
    const QMimeDatabase types;
    const QMimeType byName = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QVERIFY2(opened.contains(byName.name()), qPrintable(byName.name()));

    KESTRIX_SHARED_FILE(file, fixture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString unnamed = dir.filePath(QStringLiteral("no extension"));
    QVERIFY(QFile::copy(file, unnamed));
    const QMimeType byContent = types.mimeTypeForFile(unnamed, QMimeDatabase::MatchContent);
    QVERIFY2(opened.contains(byContent.name()), qPrintable(byContent.name()));
}

// The metainfo passes appstreamcli, launches the installed desktop entry of its own id, describes
// the program, points at a screenshot, and names the licence and the build's version.
void tst_Install::metainfo() {
    const QString path =
        installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kDesktopId));
    const Run check = RunProgram(QStringLiteral(KESTRIX_APPSTREAMCLI),
                                 {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                  QStringLiteral("--pedantic"), path});
    QVERIFY2(check.exitCode == 0, (check.out + check.err).constData());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString id;
    QString launchable;
    QStringList images;
    QString projectLicense;
    QStringList releases;
    int paragraphs = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto tag = xml.name();
        if (tag == QLatin1String("id"))
            id = xml.readElementText();
        else if (tag == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (tag == QLatin1String("image"))
            images << xml.readElementText();
        else if (tag == QLatin1String("project_license"))
            projectLicense = xml.readElementText();
        else if (tag == QLatin1String("release"))
            releases << xml.attributes().value(QStringLiteral("version")).toString();
        else if (tag == QLatin1String("p"))
            paragraphs += xml.readElementText().trimmed().isEmpty() ? 0 : 1;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id + QStringLiteral(".metainfo.xml"), QFileInfo(path).fileName());
    QCOMPARE(id, kDesktopId);
    QCOMPARE(launchable, id + QStringLiteral(".desktop"));
    QVERIFY(QFileInfo(installed(QStringLiteral("share/applications/") + launchable)).isFile());
    QCOMPARE(projectLicense, QStringLiteral(KESTRIX_LICENSE));
    QCOMPARE(releases.value(0), QStringLiteral(KESTRIX_VERSION));
    QVERIFY(paragraphs >= 1);
    // The results window first (the default), the plot window, the search window: each an
    // https PNG whose file is installed under share/kestrix/screenshots, under 300 KB.
    QCOMPARE(images.size(), 3);
    QStringList names;
    for (const QString& text : images) {
        const QUrl image(text);
        QCOMPARE(image.scheme(), QStringLiteral("https"));
        QVERIFY(image.path().endsWith(QLatin1String(".png")));
        names << image.fileName();
        const QFileInfo shot(
            installed(QStringLiteral("share/kestrix/screenshots/") + names.last()));
        QVERIFY2(shot.isFile(), qPrintable(shot.filePath()));
        QVERIFY2(shot.size() > 0 && shot.size() < 300 * 1024, qPrintable(shot.filePath()));
    }
    QCOMPARE(names, (QStringList{"results-window.png", "plot-window.png", "search-window.png"}));
}

void tst_Install::icon() {
    QFile svg(installed(QStringLiteral("share/icons/hicolor/scalable/apps/kestrix.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));
    // Compared as text, so an equal box written with commas would fail.
    QCOMPARE(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 256 256"));
    // Nothing more is examined; reading to the end brings out any XML error in the rest of the
    // file.
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void tst_Install::iconSizes_data() {
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QTest::addRow("%dx%d", size, size) << size;
    }
}

void tst_Install::iconSizes() {
    QFETCH(int, size);
    // arg() fills both places: 16 gives hicolor/16x16/apps/kestrix.png.
    const QString path =
        installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/kestrix.png").arg(size));
    const QImage image(path);
    // The image is null when the file is missing and also when it can't be decoded.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
}

// The caches the README has a hand-made installation refresh, for a prefix that holds no icon
// theme index of its own, as any prefix but /usr.
void tst_Install::caches() {
    const QString icons = installed(QStringLiteral("share/icons/hicolor"));
    QVERIFY(!QFileInfo::exists(icons + QStringLiteral("/index.theme")));
    const Run iconCache =
        RunProgram(QStringLiteral(KESTRIX_GTK_UPDATE_ICON_CACHE), {"-f", "-t", icons});
    QVERIFY2(iconCache.exitCode == 0, (iconCache.out + iconCache.err).constData());
    QVERIFY(QFileInfo(icons + QStringLiteral("/icon-theme.cache")).size() > 0);
    const Run desktop = RunProgram(QStringLiteral(KESTRIX_UPDATE_DESKTOP_DATABASE),
                                   {installed(QStringLiteral("share/applications"))});
    QVERIFY2(desktop.exitCode == 0, (desktop.out + desktop.err).constData());
    const QString mimeinfo = QString::fromUtf8(
        FileBytes(installed(QStringLiteral("share/applications/mimeinfo.cache"))));
    QVERIFY2(
        mimeinfo.contains(QStringLiteral("application/vnd.ms-access=%1.desktop;").arg(kDesktopId)),
        qPrintable(mimeinfo));
}

// No display is needed, since QImage works without a GUI application.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_Install.moc"
