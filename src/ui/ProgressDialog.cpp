/*
 * Shows the state of a long work and passes on the wish to cancel it. begin() resets the state and
 * starts a single-shot timer, which shows the dialog if end() has not come first. A cancel only
 * changes the dialog and emits cancelRequested(); the owner has to call end() to make it go.
 */
#include "ui/ProgressDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrix {

namespace {

// The bar counts in steps of a thousandth, so that byte and row counts of any size fit.
constexpr int kBarSteps = 1000;

}  // namespace

ProgressDialog::ProgressDialog(const QString& title, QWidget* window)
    : QDialog(window), delay_(new QTimer(this)) {
    setObjectName(QStringLiteral("dlgProgress"));
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    lblStep = new QLabel(this);
    lblStep->setObjectName(QStringLiteral("lblStep"));
    // Wide enough for every step's text, so the dialog keeps its size as the text changes.
    lblStep->setFixedWidth(360);
    barProgress = new QProgressBar(this);
    barProgress->setObjectName(QStringLiteral("barProgress"));
    barProgress->setTextVisible(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Keeps Enter from pressing Cancel, which QDialog would otherwise do with an auto-default
    // button.
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &ProgressDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStep);
    layout->addWidget(barProgress);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());

    delay_->setSingleShot(true);
    delay_->setInterval(kDelayMs);
    connect(delay_, &QTimer::timeout, this, [this] {
        if (waiting_) {
            show();
        }
    });
}

void ProgressDialog::begin(const QString& text) {
    waiting_ = true;
    // Must be cleared before setText(), which drops its text while a cancel is under way.
    cancelling_ = false;
    cmdCancel->setEnabled(true);
    setText(text);
    setProgress(0, 0);
    delay_->start();
}

void ProgressDialog::setText(const QString& text) {
    if (!cancelling_) {
        lblStep->setText(text);
    }
}

void ProgressDialog::setProgress(qint64 done, qint64 total) {
    if (total <= 0) {
        // An empty range puts QProgressBar in its busy state, without a measured value.
        barProgress->setRange(0, 0);
        return;
    }
    barProgress->setRange(0, kBarSteps);
    // Done is capped at the total, and the division rounds down: 750 of 3000 gives 250, 2999 of
    // 3000 gives 999. Multiplying first keeps the fraction, and in 64 bits it holds for counts up
    // to about 9 quadrillion.
    barProgress->setValue(int(std::min(done, total) * kBarSteps / total));
}

void ProgressDialog::end() {
    waiting_ = false;
    delay_->stop();
    hide();
}

void ProgressDialog::reject() {
    if (!waiting_ || cancelling_) {
        return;
    }
    cancelling_ = true;
    // Written straight to the label, because setText() ignores its text from here on.
    lblStep->setText(QStringLiteral("Cancelling\u2026"));
    cmdCancel->setEnabled(false);
    emit cancelRequested();
}

}  // namespace kestrix
