#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// `cmake --install` of this build into a scratch prefix: programs, desktop entry, icon.
class tst_Install : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programs_data();
    void programs();
    void desktopEntry();
    void icon();

private:
    QTemporaryDir prefix_;
};

void tst_Install::initTestCase() {
    QVERIFY(prefix_.isValid());
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral("cmake"),
                {QStringLiteral("--install"), QStringLiteral(KESTRIX_BIN_DIR "/.."),
                 QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(cmake.waitForFinished(120000), qPrintable(cmake.errorString()));
    QVERIFY2(cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0,
             cmake.readAll().constData());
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
    const QFileInfo installed(prefix_.filePath(QStringLiteral("bin/") + name));
    QVERIFY2(installed.isFile() && installed.isExecutable(), qPrintable(installed.filePath()));
}

void tst_Install::desktopEntry() {
    const QString path = prefix_.filePath(QStringLiteral("share/applications/kestrix.desktop"));
    QVERIFY(QFileInfo(path).isFile());
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Kestrix"));
    QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("kestrix %f"));
    QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("kestrix"));
    // QSettings reads "a;b;" as a list; the raw lines are what the desktop reads.
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(raw.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("MimeType=application/vnd.ms-access;")));
    QVERIFY(lines.contains(QStringLiteral("Categories=Science;")));
}

void tst_Install::icon() {
    QFile svg(prefix_.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/kestrix.svg")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));
    QCOMPARE(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 256 256"));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

QTEST_GUILESS_MAIN(tst_Install)
#include "tst_Install.moc"
