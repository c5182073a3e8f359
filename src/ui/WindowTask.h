#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "project/BackgroundTask.h"

class QWidget;

namespace kestrix {

class BusyCursor;
class ProgressDialog;

// The background work of one window, one at a time: the worker it runs its steps on, the wait
// pointer while it goes on and, once it takes long, a progress dialog modal to the window. A
// work begins, runs one or more steps on the worker, and ends before any message is shown.
class WindowTask : public QObject {
    Q_OBJECT

public:
    WindowTask(QWidget* window, const QString& title);
    // Stops the worker, waiting for it.
    ~WindowTask() override;

    // Begins a work whose first step is `first`; false while one goes on.
    bool begin(const WorkProgress& first);
    // Runs `work` on the worker as a step of the work begun; `done` runs on this thread once
    // it returned.
    void run(BackgroundTask::Work work, std::function<void()> done);
    // The same for a step that gives an outcome, which `done` gets.
    template <class Outcome>
    void run(std::function<Outcome(BackgroundTask&)> work, std::function<void(Outcome&)> done) {
        auto outcome = std::make_shared<Outcome>();
        run([work = std::move(work), outcome](BackgroundTask& task) { *outcome = work(task); },
            [done = std::move(done), outcome] { done(*outcome); });
    }
    // Shows a step done on this thread.
    void show(const WorkProgress& progress);
    // What the dialog says of a step: progressText unless the window words it otherwise.
    void setStepText(std::function<QString(const WorkProgress&)> text) { text_ = std::move(text); }
    // Asks the work to stop, as Cancel in the dialog does; its `done` still runs.
    void cancel();
    // The work ended: the wait pointer and the dialog go.
    void end();
    // Cancels the worker, waits for it and ends the work without calling its `done`: for a
    // window that closes and a program that quits.
    void stop();

    // From begin() until end() or stop().
    bool isBusy() const { return busy_ != nullptr; }
    // Cancel was asked during the work begun last.
    bool isCancelled() const { return cancelled_; }

    BackgroundTask& task() { return task_; }
    ProgressDialog* dialog() const { return dialog_; }

private:
    BackgroundTask task_;
    ProgressDialog* dialog_;
    std::unique_ptr<BusyCursor> busy_;
    std::function<void()> done_;
    std::function<QString(const WorkProgress&)> text_ = progressText;
    bool cancelled_ = false;
};

}  // namespace kestrix
