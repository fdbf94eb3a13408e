#pragma once
// Timed routines as C++20 coroutines:
//   Routine Fill() { while (x < 1) { x += 0.1f; co_await WaitSeconds{0.1f}; } }
//   StartRoutine(Fill());
// The first step runs at once; later steps run between the frame tick and the late-frame step.
#include <coroutine>
#include <exception>
#include <utility>

namespace ts {

struct RoutineWait {
    enum Kind { None, Seconds, RealSeconds, Frame, Child } kind = None;
    double until = 0.0;   // for Seconds / RealSeconds: the clock value to reach
    long long frame = 0;  // for Frame: resume in a later frame than this
};

struct Routine {
    struct promise_type {
        RoutineWait wait;
        std::coroutine_handle<promise_type> child;  // a routine this one awaits
        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        ~promise_type() {
            if (child) child.destroy();
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h(h) {}
    Routine(Routine&& o) noexcept : h(std::exchange(o.h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h) h.destroy();
            h = std::exchange(o.h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h) h.destroy();
    }
    Handle release() { return std::exchange(h, {}); }

    // Awaiting a routine runs it to its end before the awaiting one goes on.
    bool await_ready() const noexcept { return !h || h.done(); }
    void await_suspend(Handle parent) noexcept {
        parent.promise().wait = {RoutineWait::Child};
        parent.promise().child = release();
    }
    void await_resume() const noexcept {}

    Handle h;
};

// Waits `seconds` of scaled game time.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Waits `seconds` of real time, unaffected by the time scale.
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Waits until the next frame's routine step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace ts
