/*
 * Runs delayed method calls and coroutine routines on behalf of components, each held by its
 * component's handle. invoke() and startRoutine() add work; run() is one pass that makes the due
 * calls in time order, then steps the routines in slot order. A routine suspends through an
 * awaiter that writes a wait into its promise, and step() reads that wait to decide whether to
 * resume it. Called code may add, cancel or stop work during a pass, so calls are looked up again
 * by sequence number and slots by index.
 */
#include "platform/core/scheduler.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace ts {

// ---- awaiters -----------------------------------------------------------------------------------

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    // The deadline is fixed in scaled time when the routine suspends: two seconds awaited at 10.0
    // gives 12.0, and it stays out of reach while scaled time stands still.
    h.promise().wait = {RoutineWait::Seconds, time().time + seconds, 0};
}
void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = {RoutineWait::RealSeconds, time().unscaledTime + seconds, 0};
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    // step() asks for a frame greater than the stored one, so a routine that suspends in frame 7
    // is not resumed by a pass in that same frame.
    h.promise().wait = {RoutineWait::Frame, 0.0, time().frameCount};
}

// ---- delayed calls ------------------------------------------------------------------------------

Scheduler::~Scheduler() {
    // Coroutine handles do not free their frames when they go away, so clear() has to destroy
    // them.
    clear();
}

void Scheduler::invoke(Component& c, const MethodDesc& method, float delay, float interval, bool repeating) {
    // A negative delay counts as zero. The sequence number orders calls with equal due times and
    // lets run() find a call again.
    calls_.push_back({c.handle(), &method, time().time + std::max(delay, 0.0f), interval, repeating, seq_++});
}

void Scheduler::cancelInvokes(Handle component) {
    for (auto& c : calls_)
        if (c.component == component) c.cancelled = true;
    std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
}

void Scheduler::cancelInvokes(Handle component, std::string_view method) {
    for (auto& c : calls_)
        if (c.component == component && c.method->name == method) c.cancelled = true;
    std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
}

bool Scheduler::isInvoking(Handle component) const {
    return std::any_of(calls_.begin(), calls_.end(),
                       [&](const Call& c) { return c.component == component && !c.cancelled; });
}

bool Scheduler::isInvoking(Handle component, std::string_view method) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return c.component == component && !c.cancelled && c.method->name == method;
    });
}

// ---- routines -----------------------------------------------------------------------------------

Handle Scheduler::startRoutine(Component& c, Routine routine) {
    // From here the scheduler owns the coroutine frame; an empty routine takes no slot.
    Routine::Handle h = routine.release();
    if (!h) return {};
    uint32_t index;
    if (!freeRoutines_.empty()) {
        index = freeRoutines_.back();
        freeRoutines_.pop_back();
    } else {
        index = static_cast<uint32_t>(routines_.size());
        routines_.push_back({});
    }
    RoutineSlot& slot = routines_[index];
    slot.component = c.handle();
    slot.h = h;
    slot.stopped = false;
    // A new generation for each use of the slot makes handles to its earlier routines stop
    // matching; zero is skipped on wraparound.
    if (++slot.generation == 0) slot.generation = 1;
    const Handle id{index, slot.generation};
    // The first step runs at once, as the caller expects side effects before StartRoutine returns.
    slot.busy = true;
    const double now = time().time, real = time().unscaledTime;
    const long long frame = time().frameCount;
    h.promise().wait = {};
    const bool done = step(h, now, real, frame);
    RoutineSlot& after = routines_[index];  // the vector may have grown during the step
    after.busy = false;
    // A routine that ends or is stopped in its first step is freed here, so the returned id is
    // already stale and stopRoutine() ignores it.
    if (done || after.stopped) freeRoutine(index);
    return id;
}

void Scheduler::freeRoutine(size_t i) {
    RoutineSlot& s = routines_[i];
    if (s.h) s.h.destroy();
    s.h = {};
    s.component = {};
    s.stopped = false;
    if (++s.generation == 0) s.generation = 1;
    freeRoutines_.push_back(static_cast<uint32_t>(i));
}

void Scheduler::stopRoutine(Handle routine) {
    if (routine.index >= routines_.size()) return;
    RoutineSlot& s = routines_[routine.index];
    if (s.generation != routine.generation || !s.h) return;
    // A coroutine may only be destroyed while suspended, so one that is stopped from inside its
    // own step is just marked.
    if (s.busy)
        s.stopped = true;  // freed once its current step returns
    else
        freeRoutine(routine.index);
}

void Scheduler::stopRoutines(Handle component) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& s = routines_[i];
        if (!s.h || s.component != component) continue;
        if (s.busy)
            s.stopped = true;
        else
            freeRoutine(i);
    }
}

size_t Scheduler::runningRoutines() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const RoutineSlot& s) { return s.h && !s.stopped; }));
}

// Returns true once h has run to its end. An awaited child is stepped first, recursively, so the
// innermost wait decides; the parent resumes only after the child is done and its frame destroyed.
bool Scheduler::step(Routine::Handle h, double scaledNow, double realNow, long long frame) {
    auto& p = h.promise();
    switch (p.wait.kind) {
        case RoutineWait::Seconds:
            if (scaledNow < p.wait.until) return false;
            break;
        case RoutineWait::RealSeconds:
            if (realNow < p.wait.until) return false;
            break;
        case RoutineWait::Frame:
            if (frame <= p.wait.frame) return false;
            break;
        case RoutineWait::Child:
            if (!step(p.child, scaledNow, realNow, frame)) return false;
            p.child.destroy();
            p.child = {};
            break;
        case RoutineWait::None:
            break;
    }
    // Cleared before resuming, because the awaiters write the next wait during resume().
    p.wait = {};
    h.resume();
    if (h.done()) return true;
    // A freshly awaited child takes its first step now, as a started routine does.
    if (p.wait.kind == RoutineWait::Child && p.child) {
        p.child.promise().wait = {};
        // This second call steps the child; if the child ends without waiting, the parent goes on
        // within the same step.
        return step(h, scaledNow, realNow, frame);
    }
    return false;
}

void Scheduler::run(double scaledNow, double realNow, long long frame) {
    // Delayed calls: every call due by now, earliest first; calls made by these calls wait for a
    // later frame even with no delay, so a repeating call with a zero interval cannot lock the frame.
    std::vector<size_t> due;
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].due <= scaledNow) due.push_back(i);
    std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
        return calls_[a].due != calls_[b].due ? calls_[a].due < calls_[b].due : calls_[a].seq < calls_[b].seq;
    });
    // Erasing a call shifts the indices collected above, while sequence numbers stay valid.
    std::vector<uint64_t> dueSeqs;
    for (size_t i : due) dueSeqs.push_back(calls_[i].seq);
    for (uint64_t seq : dueSeqs) {
        auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.seq == seq; });
        if (it == calls_.end() || it->cancelled) continue;
        // Copied because the entry may be erased or moved before the method has returned.
        Call call = *it;
        if (call.repeating) {
            // Rescheduled before the method runs, so the method can cancel its own repetition. A
            // late call moves on by one interval per pass: due at 1.0 with interval 0.5, it runs
            // at 2.2, becomes due at 1.5 and runs again in the next pass.
            it->due += std::max(call.interval, 1e-4f);
            it->seq = seq_++;
        } else {
            calls_.erase(it);
        }
        auto* target = static_cast<Component*>(HandleTable::get(call.component));
        if (!target) {
            // The component is gone, so its other calls are dropped along with this one.
            cancelInvokes(call.component);
            continue;
        }
        call.method->call(*target, Arg{});
    }

    // Routines: each one started before this pass gets at most one step.
    const size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        if (!routines_[i].h || routines_[i].stopped) continue;
        if (!HandleTable::get(routines_[i].component)) {
            freeRoutine(i);
            continue;
        }
        // The step may start routines and grow the vector, so the slot is indexed afresh each time
        // instead of held by reference.
        routines_[i].busy = true;
        const bool done = step(routines_[i].h, scaledNow, realNow, frame);
        routines_[i].busy = false;
        if (done || routines_[i].stopped) freeRoutine(i);
    }
}

void Scheduler::clear() {
    calls_.clear();
    for (size_t i = 0; i < routines_.size(); ++i)
        if (routines_[i].h) {
            routines_[i].h.destroy();
            routines_[i].h = {};
        }
    routines_.clear();
    freeRoutines_.clear();
}

}  // namespace ts
