/*
 * Ties a worker, a wait pointer and a progress dialog together for one window. begin() turns on
 * the pointer and the dialog, run() stores a callback and starts a step, and the worker's signals
 * update the dialog or call that callback. A finished or cancelled step does not end the work;
 * that takes end() or stop().
 */
#include "ui/WindowTask.h"

#include <QCoreApplication>
#include <QWidget>

#include "ui/BusyCursor.h"
#include "ui/ProgressDialog.h"

namespace kestrix {

WindowTask::WindowTask(QWidget* window, const QString& title)
    : QObject(window), dialog_(new ProgressDialog(title, window)) {
    connect(dialog_, &ProgressDialog::cancelRequested, this, &WindowTask::cancel);
    connect(&task_, &BackgroundTask::progressed, this, &WindowTask::show);
    connect(&task_, &BackgroundTask::finished, this, [this] {
        if (done_) {
            // Emptied before the call, since the callback may itself run() the next step and store
            // a new one.
            std::exchange(done_, nullptr)();
        }
    });
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WindowTask::stop);
}

WindowTask::~WindowTask() {
    task_.stop();
}

bool WindowTask::begin(const WorkProgress& first) {
    if (isBusy()) {
        return false;
    }
    busy_ = std::make_unique<BusyCursor>();
    cancelled_ = false;
    dialog_->begin(text_(first));
    return true;
}

void WindowTask::run(BackgroundTask::Work work, std::function<void()> done) {
    done_ = std::move(done);
    task_.start(std::move(work));
    // A cancel asked for before this step started is passed on to it here.
    if (cancelled_) {
        task_.cancel();
    }
}

void WindowTask::show(const WorkProgress& progress) {
    if (!isBusy()) {
        return;
    }
    dialog_->setText(text_(progress));
    dialog_->setProgress(progress.done, progress.total);
}

void WindowTask::end() {
    dialog_->end();
    busy_.reset();
}

void WindowTask::stop() {
    task_.stop();
    // With no callback stored, a finished signal that still arrives does nothing.
    done_ = nullptr;
    end();
}

void WindowTask::cancel() {
    cancelled_ = true;
    task_.cancel();
}

}  // namespace kestrix
