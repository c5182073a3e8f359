#include "shell/SplashScreen.h"

#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTimer>

#include "ui/Logo.h"
#include "ui/WindowLayout.h"

namespace kestrix {

namespace {

// A change reaches splashes built afterwards; one already running keeps the interval its timer was
// given.
int splashInterval = SplashScreen::kDefaultInterval;

// The company and the version, in the splash's face.
QLabel* caption(QLabel* label, bool italic, const QColor& colour) {
    label->setFont(windowFont(Face::Verdana, 27.75, true, italic));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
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

    splashImage = place(new QLabel(this), "Image1", 0, 0, 140, 73);
    splashImage->setPixmap(Logo::splash(QSize(140, 73)));

    companyLabel =
        caption(place(new QLabel(QStringLiteral("Orvanta"), this), "Label1", 168, 12, 420, 56),
                false, QColor(0, 138, 156));
    versionLabel =
        caption(place(new QLabel(QStringLiteral("Kestrix V2.1"), this), "Label2", 0, 150, 603, 64),
                true, QColor(148, 36, 82));
    versionLabel->setAlignment(Qt::AlignCenter);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(splashInterval);
    connect(Timer1, &QTimer::timeout, this, &SplashScreen::Timer1_Timer);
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
