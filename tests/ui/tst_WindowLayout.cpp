// The window helpers: each face's families, places given in twips rounded number by number,
// a control named as it is placed, and a window centred on the screen.

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "ui/WindowLayout.h"

using kestrix::Face;

// Lets a Face be stored in a QVariant, as the test data table needs for its column.
Q_DECLARE_METATYPE(Face)

class tst_WindowLayout : public QObject {
    Q_OBJECT

private slots:
    void faces_data();
    void faces();
    void twipsToPixels_data();
    void twipsToPixels();
    void placesAndNames();
    void centreOnScreen();
};

void tst_WindowLayout::faces_data() {
    QTest::addColumn<Face>("face");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QStringList>("families");
    // Families are tried in order, and the test compares the lists with their order. MS Sans Serif
    // puts its own name before all of these, while Verdana falls back on DejaVu Sans alone.
    const QStringList sans = {"Liberation Sans", "Arial", "Nimbus Sans", "DejaVu Sans"};
    QTest::newRow("search and selection windows, bold")
        << Face::Sans << 9.75 << true << false << sans;
    QTest::newRow("search window, regular") << Face::Sans << 9.75 << false << false << sans;
    QTest::newRow("results window")
        << Face::MsSansSerif << 8.25 << false << false << QStringList{"MS Sans Serif"} + sans;
    QTest::newRow("splash, bold italic")
        << Face::Verdana << 27.75 << true << true << QStringList{"Verdana", "DejaVu Sans"};
}

void tst_WindowLayout::faces() {
    QFETCH(Face, face);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QStringList, families);
    const QFont font = kestrix::windowFont(face, points, bold, italic);
    QCOMPARE(font.families(), families);
    QCOMPARE(font.styleHint(), QFont::SansSerif);
    // Compared as a real number, since the sizes have fractions: pointSize() would round 9.75.
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
}

// A pixel is 15 twips, rounded to the nearest: 1000 / 15 = 66.67 gives 67, and 7 and 8 lie on
// either side of a half. The negative row shows that -8 goes to -1 and is not cut off to 0.
void tst_WindowLayout::twipsToPixels_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one pixel") << 15 << 1;
    QTest::newRow("just under half") << 7 << 0;
    QTest::newRow("just over half") << 8 << 1;
    QTest::newRow("window width") << 11700 << 780;
    QTest::newRow("column width") << 1000 << 67;
    QTest::newRow("negative") << -8 << -1;
}

void tst_WindowLayout::twipsToPixels() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(kestrix::twipsToPixels(twips), pixels);
}

void tst_WindowLayout::placesAndNames() {
    QWidget window;
    // The call hands back the label it was given, so making and placing fit in one line; `window`
    // owns the labels and deletes them.
    QLabel* label = kestrix::place(new QLabel(&window), "Label1", 16, 40, 250, 24);
    QCOMPARE(label->objectName(), QStringLiteral("Label1"));
    QCOMPARE(label->geometry(), QRect(16, 40, 250, 24));

    // Each number is rounded on its own: 7 and 22 twips are 0 and 1 pixel, though the right
    // edge at 29 twips would round to 2.
    QLabel* twips = kestrix::placeTwips(new QLabel(&window), "chkFields", 7, 120, 22, 375);
    QCOMPARE(twips->objectName(), QStringLiteral("chkFields"));
    QCOMPARE(twips->geometry(), QRect(0, 8, 1, 25));
    // Without a name, an existing widget is only moved and sized. These are exact multiples of 15,
    // such as 3255 / 15 = 217.
    kestrix::placeTwips(twips, 3255, 6060, 3990, 555);
    QCOMPARE(twips->geometry(), QRect(217, 404, 266, 37));

    QLabel* kept = kestrix::hidden(new QLabel(&window), "lstClassID");
    QCOMPARE(kept->objectName(), QStringLiteral("lstClassID"));
    // Shown before the checks, because no child is visible until its window is. Showing a window
    // also shows its children, except those hidden explicitly.
    window.show();
    QVERIFY(!kept->isVisible());
    QVERIFY(label->isVisible());
}

void tst_WindowLayout::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QWidget window;
    window.resize(282, 183);
    // Starts in the corner, so that the window cannot be centred by chance.
    window.move(0, 0);
    kestrix::centreOnScreen(&window);
    // The frame with its title bar is centred, within the part of the screen that panels leave
    // free.
    QCOMPARE(window.frameGeometry().center(), screen->availableGeometry().center());
    QCOMPARE(window.size(), QSize(282, 183));
}

QTEST_MAIN(tst_WindowLayout)
#include "tst_WindowLayout.moc"
