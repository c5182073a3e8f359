/*
 * Shows a frameless splash and blocks the caller until its timer runs out. showModal() builds the
 * dialog on the stack and spins a local event loop; the constructor starts the timer, whose
 * timeout accepts the dialog, and the finished signal then ends the loop. The interval is shared
 * by all splashes and read at construction.
 */
#include "shell/SplashScreen.h"

#include <QEventLoop>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "ui/Logo.h"

namespace kestrix {

namespace {

// A change reaches splashes built afterwards; one already running keeps the interval its timer was
// given.
int splashInterval = SplashScreen::kDefaultInterval;

QFont splashFont(bool italic) {
    QFont font;
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(27.75);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                  const QColor& colour, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    // Works on a copy of the label's palette, so the other colour roles stay as they were. The
    // parent owns the label and deletes it.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setGeometry(place);
    return label;
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(603, 257);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    splashImage = new QLabel(this);
    splashImage->setObjectName(QStringLiteral("Image1"));
    splashImage->setGeometry(0, 0, 140, 73);
    splashImage->setPixmap(Logo::splash(QSize(140, 73)));

    companyLabel = makeLabel(this, "Label1", QStringLiteral("Orvanta"), splashFont(false),
                             QColor(0, 138, 156), QRect(168, 12, 420, 56));
    // Spans the full 603 pixels of the window, so centring the text in the label centres it in the
    // window.
    versionLabel = makeLabel(this, "Label2", QStringLiteral("Kestrix V2.1"), splashFont(true),
                             QColor(148, 36, 82), QRect(0, 150, 603, 64));
    versionLabel->setAlignment(Qt::AlignCenter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(splashInterval);
    connect(Timer1, &QTimer::timeout, this, &SplashScreen::Timer1_Timer);
    // Time counts from construction, not from the moment the splash becomes visible.
    Timer1->start();
}

void SplashScreen::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // A frameless window needs an edge of its own against the desktop.
    QPainter painter(this);
    painter.setPen(QPen(QColor(0, 138, 156), 2));
    // The 2 pixel pen straddles its path, so the path lies 1 pixel inside the edge: from (1, 1) to
    // (602, 256) in a 603 by 257 window. On the window's very edge, half the line would be
    // clipped.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// QDialog calls this for Esc and for a close request. Doing nothing keeps the splash up until the
// timer accepts it.
void SplashScreen::reject() {}

void SplashScreen::showModal() {
    SplashScreen splash;
    // A modal loop of our own rather than QDialog::exec(): the timer may end the splash while
    // it is still being shown, before exec() would have entered its loop and could see it.
    bool ended = false;
    QEventLoop loop;
    // The loop is the connection's context, so the connection ends with it and the captured locals
    // outlive every call.
    connect(&splash, &QDialog::finished, &loop, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    splash.setWindowModality(Qt::ApplicationModal);
    splash.show();
    // A quit() sent before exec() has no effect on it, so entering the loop after the splash has
    // finished would wait forever.
    if (!ended)
        loop.exec(QEventLoop::DialogExec);
}

void SplashScreen::setTimerInterval(int milliseconds) {
    splashInterval = milliseconds;
}

int SplashScreen::timerInterval() {
    return splashInterval;
}

void SplashScreen::Timer1_Timer() {
    // A QTimer repeats by default; stopping it first keeps the splash from being accepted twice.
    Timer1->stop();
    accept();
}

}  // namespace kestrix
