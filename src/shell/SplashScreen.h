#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace kestrix {

// The splash window: logo, name and version, on screen until its timer's first tick.
class SplashScreen : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDefaultInterval = 2000;

    // Loads the window; Timer1 runs from here.
    explicit SplashScreen(QWidget* parent = nullptr);

    // Shows the splash modally and returns once Timer1 has unloaded it.
    static void showModal();

    // The interval of Timer1 for windows loaded from now on (tests shorten it).
    static void setTimerInterval(int milliseconds);
    static int timerInterval();

    void Timer1_Timer();

    QLabel* splashImage;
    QLabel* companyLabel;
    QLabel* versionLabel;
    QTimer* Timer1;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Only Timer1 ends the splash: Esc and the close request are ignored.
    void reject() override;
};

}  // namespace kestrix
