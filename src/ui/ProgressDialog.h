#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kestrix {

// A small window over another one that says what a long piece of work is doing, with a Cancel
// button (Esc and the close box do the same). It is modal to that window and appears only once
// the work has gone on for kDelayMs, so a quick one shows none.
class ProgressDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDelayMs = 500;

    ProgressDialog(const QString& title, QWidget* window);

    // A work begins: the dialog appears after kDelayMs unless end() comes first.
    void begin(const QString& text);
    // What the work does now. `total` 0 means not known: the bar only shows that work goes on.
    void setText(const QString& text);
    void setProgress(qint64 done, qint64 total);
    // The work ended: the dialog goes, or never appears.
    void end();
    // Between begin() and end().
    bool isWaiting() const { return waiting_; }

    QLabel* lblStep;
    QProgressBar* barProgress;
    QPushButton* cmdCancel;

signals:
    // Cancel, Esc or the close box, once per work; the dialog stays until end().
    void cancelRequested();

public slots:
    void reject() override;

private:
    QTimer* delay_;
    bool waiting_ = false;
    bool cancelling_ = false;
};

}  // namespace kestrix
