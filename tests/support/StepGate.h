#pragma once

#include <memory>

#include "project/BackgroundTask.h"

// Holds a background work at the first report of one step until the test lets it go or the
// work is cancelled, so that a test acts while the work is surely at that step.
class StepGate {
public:
    explicit StepGate(kestrix::WorkProgress::Step step);

    // For BackgroundTask::setPacer.
    kestrix::BackgroundTask::Pacer pacer() const;
    // The work has reached the step (it waits there until it leaves).
    bool reached() const;
    // The work went on from the step, let go or cancelled.
    bool left() const;
    void release();

private:
    struct State;
    std::shared_ptr<State> state_;
};
