/*
 * Parks a background work inside its own progress callback, while the test watches and sets atomic
 * flags. The callback shares ownership of the state, so the gate may be destroyed first; a work
 * still parked then waits until it is cancelled.
 */
#include "StepGate.h"

#include <atomic>
#include <chrono>
#include <thread>

struct StepGate::State {
    kestrix::WorkProgress::Step step;
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};
    std::atomic<bool> left{false};
};

StepGate::StepGate(kestrix::WorkProgress::Step step) : state_(std::make_shared<State>()) {
    state_->step = step;
}

kestrix::BackgroundTask::Pacer StepGate::pacer() const {
    return
        [state = state_](const kestrix::WorkProgress& progress, const std::atomic<bool>& cancel) {
            // The exchange lets just the first report of the step wait; later reports of it pass
            // straight through.
            if (progress.step != state->step || state->reached.exchange(true)) {
                return;
            }
            // The cancel flag has no way to wake a waiter, so both are looked at in turn.
            while (!state->released.load() && !cancel.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            state->left = true;
        };
}

bool StepGate::reached() const {
    return state_->reached.load();
}

bool StepGate::left() const {
    return state_->left.load();
}

void StepGate::release() {
    state_->released = true;
}
