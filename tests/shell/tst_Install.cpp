/*
 * Installs the build once into a temporary prefix, then checks what landed there, partly by
 * reading the files and partly by running the platform's own tools on them. Qt Test calls
 * initTestCase before the others, and it does the install, builds the MIME database and changes
 * XDG_DATA_DIRS for the whole process. The later tests find their files through installed() and
 * only read the prefix, so they don't depend on each other's order. External checks go through
 * RunProgram, which turns a failed start, crash or timeout into an ordinary failed result.
 */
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

}  // namespace

// `cmake --install` of this build into a scratch prefix: programs, manual pages, desktop entry,
// AppStream metainfo, MIME type and icons, each checked with the tool the desktop reads it with.
class tst_Install : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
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
    QTest::addColumn<QString>("name");
    // Every program is listed whether or not the build made it, so a missing one fails here.
    for (const char* name : {"kestrix", "kestrix-search", "kestrix-pack", "kestrix-reader"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void tst_Install::programs() {
    QFETCH(QString, name);
    const QFileInfo file(installed(QStringLiteral("bin/") + name));
    // isFile() is needed as well, since a directory usually counts as executable.
    QVERIFY2(file.isFile() && file.isExecutable(), qPrintable(file.filePath()));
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
    // Only "%1" is a placeholder and the ".1" after it is the section suffix, so "kestrix" gives
    // share/man/man1/kestrix.1.
    const QString page = installed(QStringLiteral("share/man/man1/%1.1").arg(name));
    QVERIFY2(QFileInfo(page).isFile(), qPrintable(page));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A fixed width keeps line breaks independent of the terminal. An empty MAN_KEEP_FORMATTING
    // overrides an inherited value that would leave bold and underline codes in the text, where
    // the searches below would miss. The C.UTF-8 locale keeps headings in English and the output
    // decodable as UTF-8.
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    env.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // -l reads the page as a local file, so a copy installed on the system can't be rendered in
    // its place.
    const Run man =
        RunProgram(QStringLiteral(KESTRIX_MAN), {QStringLiteral("--warnings"), "-l", page}, env);
    QVERIFY2(man.exitCode == 0, man.err.constData());
    // Formatting warnings go to standard error and need not change the exit code.
    QVERIFY2(man.err.isEmpty(), man.err.constData());
    const QString text = QString::fromUtf8(man.out);
    // Matches a NAME heading at the start of a line, then an indented "kestrix - ". The space
    // required after the name keeps the kestrix-search page from passing as kestrix.
    const QRegularExpression whatis(
        QStringLiteral("^NAME\\n +") + QRegularExpression::escape(name) + QStringLiteral(" +- "),
        QRegularExpression::MultilineOption);
    QVERIFY2(text.contains(whatis), qPrintable(text.left(400)));
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
        // The newlines on both sides accept only an unindented heading alone on its line, not the
        // word in running text.
        QVERIFY2(text.contains(u'\n' + QLatin1String(section) + u'\n'), section);
    }
}

void tst_Install::desktopEntry() {
    const QString path = installed(QStringLiteral("share/applications/kestrix.desktop"));
    QVERIFY(QFileInfo(path).isFile());
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestrix"));
    // %f hands the program a single file per launch.
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("kestrix %f"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("kestrix"));
    // QSettings reads "a;b;" as a list; the raw lines are what the desktop reads.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(raw.readAll()).split(QLatin1Char('\n'));
    // contains() on a list compares whole lines, so adding a type or reordering the categories
    // means changing these two checks.
    QVERIFY(lines.contains(QStringLiteral("MimeType=application/vnd.ms-access;")));
    QVERIFY(lines.contains(QStringLiteral("Categories=Science;Biology;")));
}

void tst_Install::desktopEntryValidates() {
    const Run check = RunProgram(QStringLiteral(KESTRIX_DESKTOP_FILE_VALIDATE),
                                 {installed(QStringLiteral("share/applications/kestrix.desktop"))});
    QVERIFY2(check.exitCode == 0, (check.out + check.err).constData());
    // The validator can print warnings or hints and still exit with 0, so silence is required too.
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
    // A globs2 line is weight:type:pattern. Searching for its tail leaves the weight open, and the
    // newline rules out a longer pattern. This also proves that the installed package supplies the
    // pattern, whatever the system knows.
    QVERIFY(globs.readAll().contains("application/vnd.ms-access:*.accdb\n"));
    const QStringList opened =
        DesktopMimeTypes(installed(QStringLiteral("share/applications/kestrix.desktop")));
    const QMimeDatabase types;
    // MatchExtension looks at the name alone, so no file called project.mdb has to exist.
    const QMimeType byName = types.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QVERIFY2(opened.contains(byName.name()), qPrintable(byName.name()));

    KESTRIX_SHARED_FILE(file, fixture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Without a suffix the copy's name says nothing about its format.
    const QString unnamed = dir.filePath(QStringLiteral("no extension"));
    QVERIFY(QFile::copy(file, unnamed));
    const QMimeType byContent = types.mimeTypeForFile(unnamed, QMimeDatabase::MatchContent);
    QVERIFY2(opened.contains(byContent.name()), qPrintable(byContent.name()));
}

// The metainfo passes appstreamcli, launches the installed desktop entry, describes the
// program and points at a screenshot.
void tst_Install::metainfo() {
    const QString path =
        installed(QStringLiteral("share/metainfo/com.orvanta.kestrix.metainfo.xml"));
    // --no-net keeps the result independent of the network. Output isn't required to be empty
    // here, as the tool also reports success in words.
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
    int paragraphs = 0;
    // Tags are matched at any depth. readElementText() raises an error on a child element, so
    // markup inside a paragraph would end the loop and fail the hasError() check.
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
        else if (tag == QLatin1String("p"))
            paragraphs += xml.readElementText().trimmed().isEmpty() ? 0 : 1;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id + QStringLiteral(".metainfo.xml"), QFileInfo(path).fileName());
    // Without a launchable element this path is the applications folder itself, which isFile()
    // rejects.
    QVERIFY(QFileInfo(installed(QStringLiteral("share/applications/") + launchable)).isFile());
    QVERIFY(paragraphs >= 1);
    // Must come before constFirst(), which needs a non-empty list.
    QCOMPARE(images.size(), 1);
    const QUrl image(images.constFirst());
    QCOMPARE(image.scheme(), QStringLiteral("https"));
    QVERIFY(image.path().endsWith(QLatin1String(".png")));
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

// No display is needed, since QImage works without a GUI application.
QTEST_GUILESS_MAIN(tst_Install)
#include "tst_Install.moc"
