/*
 * Builds the Debian package with cpack into a temporary folder, unpacks it into a second one and
 * checks the result. initTestCase must succeed first, since it sets deb_ and fills unpacked_,
 * which the tests after it rely on. The control tests ask dpkg-deb for single fields of deb_, the
 * file test looks up paths below unpacked_, and the last test runs a program from there beside the
 * build's own.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "ToolRun.h"

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and collects both output streams. A failed start, a timeout or a crash
// leaves exitCode at -1 and out empty, with the reason in err, so callers need only compare the
// code with 0. A program still running at the timeout is killed when process goes out of scope.
Run RunProgram(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess process;
    process.start(program, args);
    Run run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        run.err = "did not end: " + process.errorString().toUtf8();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

}  // namespace

// The Debian package of this build, as `cpack -G DEB` makes it: its control fields, its files,
// lintian's verdict, and the programs run from its unpacked files.
class tst_Package : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void control_data();
    void control();
    void dependencies();
    void files_data();
    void files();
    void lintian();
    void unpackedSearch();

private:
    QString field(const QString& name) const;

    // Both temporary folders are deleted with the test object, so deb_, a path inside work_, is
    // good only while that object lives.
    QTemporaryDir work_;
    QString deb_;
    QTemporaryDir unpacked_;
};

void tst_Package::initTestCase() {
    // A skip here skips every test of the class, not just this function.
    if (QStringLiteral(KESTRIX_DPKG_DEB).isEmpty()) {
        QSKIP("dpkg-deb or dpkg-shlibdeps is not installed (Debian's dpkg-dev)");
    }
    QVERIFY(work_.isValid() && unpacked_.isValid());
    // The package goes into the fresh work_ folder, so the single .deb expected below cannot be
    // left over from an earlier build. Packing gets five minutes instead of the default one.
    const Run cpack =
        RunProgram(QStringLiteral(KESTRIX_CPACK),
                   {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                    QStringLiteral(KESTRIX_BIN_DIR "/../CPackConfig.cmake"), QStringLiteral("-B"),
                    work_.path()},
                   300000);
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());
    const QStringList debs = QDir(work_.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    deb_ = work_.filePath(debs.constFirst());
    QVERIFY2(debs.constFirst().startsWith(QStringLiteral("kestrix_" KESTRIX_VERSION "_")),
             qPrintable(debs.constFirst()));
    const Run unpack = RunProgram(QStringLiteral(KESTRIX_DPKG_DEB),
                                  {QStringLiteral("-x"), deb_, unpacked_.path()});
    QVERIFY2(unpack.exitCode == 0, unpack.err.constData());
}

// Gives empty text both for a field the package lacks and for a dpkg-deb that failed. Trimming
// drops the line end, which would break the exact comparison in control().
QString tst_Package::field(const QString& name) const {
    const Run run =
        RunProgram(QStringLiteral(KESTRIX_DPKG_DEB), {QStringLiteral("-f"), deb_, name});
    return run.exitCode == 0 ? QString::fromUtf8(run.out).trimmed() : QString();
}

void tst_Package::control_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("Package") << "Package"
                             << "kestrix";
    QTest::newRow("Version") << "Version" << KESTRIX_VERSION;
    QTest::newRow("Section") << "Section"
                             << "science";
    QTest::newRow("Priority") << "Priority"
                              << "optional";
}

void tst_Package::control() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(field(name), value);
}

// dpkg-shlibdeps named the libraries the programs load, and the maintainer has an address.
void tst_Package::dependencies() {
    const QString depends = field(QStringLiteral("Depends"));
    for (const char* package : {"libc6", "libqt6core6", "libqt6widgets6", "libsqlite3-0"}) {
        // The text after the name demands a version bound and keeps a longer name from matching:
        // an entry for libc6-dev does not pass for libc6.
        QVERIFY2(depends.contains(QLatin1String(package) + QLatin1String(" (>= ")),
                 qPrintable(package + QStringLiteral(" in ") + depends));
    }
    // The address must close the field, in angle brackets and with something on each side of the
    // @.
    QVERIFY2(field(QStringLiteral("Maintainer"))
                 .contains(QRegularExpression(QStringLiteral("<[^@>]+@[^>]+>$"))),
             qPrintable(field(QStringLiteral("Maintainer"))));
    QVERIFY(!field(QStringLiteral("Description")).isEmpty());
}

void tst_Package::files_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("held");
    for (const char* path :
         {"usr/bin/kestrix", "usr/bin/kestrix-search", "usr/bin/kestrix-pack",
          "usr/libexec/kestrix/kestrix-reader", "usr/share/doc/kestrix/copyright",
          "usr/share/doc/kestrix/changelog.gz", "usr/share/kestrix/demo.mdb",
          "usr/share/applications/com.orvanta.kestrix.desktop",
          "usr/share/metainfo/com.orvanta.kestrix.metainfo.xml", "usr/share/man/man1/kestrix.1.gz",
          "usr/share/man/man1/kestrix-search.1.gz", "usr/share/man/man1/kestrix-pack.1.gz",
          "usr/share/mime/packages/kestrix.xml",
          "usr/share/icons/hicolor/scalable/apps/kestrix.svg"}) {
        QTest::newRow(path) << QString::fromLatin1(path) << true;
    }
    // The licence's text is Debian's own /usr/share/common-licenses/GPL-3, which the copyright
    // file names; the reader is no command; the manual pages are compressed.
    for (const char* path : {"usr/share/doc/kestrix/LICENSE", "usr/bin/kestrix-reader",
                             "usr/share/man/man1/kestrix.1"}) {
        QTest::newRow(path) << QString::fromLatin1(path) << false;
    }
}

void tst_Package::files() {
    QFETCH(QString, path);
    QFETCH(bool, held);
    // When held is false the path must be absent. QFileInfo::exists follows links, so a link whose
    // target is not there counts as absent.
    QCOMPARE(QFileInfo::exists(QDir(unpacked_.path()).filePath(path)), held);
}

// lintian finds no error and no warning.
void tst_Package::lintian() {
    if (QStringLiteral(KESTRIX_LINTIAN).isEmpty()) {
        QSKIP("lintian is not installed");
    }
    const Run run =
        RunProgram(QStringLiteral(KESTRIX_LINTIAN),
                   {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb_}, 300000);
    const QString report = QString::fromUtf8(run.out);
    QVERIFY2(run.exitCode == 0, qPrintable(report + QString::fromUtf8(run.err)));
    // The report is searched as well as the exit code. MultilineOption lets ^ match at the start
    // of each line, so a "W: " on the third line is found, while a line starting with "I: "
    // passes.
    const QRegularExpression flagged(QStringLiteral("^[EW]: "),
                                     QRegularExpression::MultilineOption);
    QVERIFY2(!report.contains(flagged), qPrintable(report));
}

// The unpacked kestrix-search finds the unpacked reader in usr/libexec and reads the demo as the
// build's kestrix-search does.
void tst_Package::unpackedSearch() {
    const QDir usr(QDir(unpacked_.path()).filePath(QStringLiteral("usr")));
    const QString demo = usr.filePath(QStringLiteral("share/kestrix/demo.mdb"));
    const QStringList args = {QStringLiteral("-c"), QStringLiteral("HypoxiaDown"),
                              QStringLiteral("-s"), QStringLiteral("FoldChange"), demo};
    const Run run = RunProgram(usr.filePath(QStringLiteral("bin/kestrix-search")), args);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Two empty outputs would compare equal below, so the unpacked program must have printed
    // something.
    QVERIFY(!run.out.isEmpty());
    const ToolOutcome build = RunTool(QStringLiteral("kestrix-search"), args);
    QCOMPARE(build.exitCode, 0);
    QCOMPARE(run.out, build.out);
}

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_Package.moc"
