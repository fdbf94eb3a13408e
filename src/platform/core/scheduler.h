#pragma once
// Delayed calls by method name and timed routines, both owned by a scene and addressed by the
// handle of the component they belong to: a destroyed component's work simply never runs.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

namespace ts {

class Scheduler {
  public:
    ~Scheduler();

    // Delayed calls run in scaled game time, whether or not the component is active.
    void invoke(Component& c, const MethodDesc& method, float delay, float interval, bool repeating);
    void cancelInvokes(Handle component);
    void cancelInvokes(Handle component, std::string_view method);
    bool isInvoking(Handle component) const;
    bool isInvoking(Handle component, std::string_view method) const;
    size_t pendingCalls() const { return calls_.size(); }

    Handle startRoutine(Component& c, Routine routine);
    void stopRoutine(Handle routine);
    void stopRoutines(Handle component);
    size_t runningRoutines() const;

    // Runs every delayed call and routine step that is due, in the order they fell due.
    void run(double scaledNow, double realNow, long long frame);
    void clear();

  private:
    struct Call {
        Handle component;
        const MethodDesc* method;
        double due;
        float interval;
        bool repeating;
        uint64_t seq;
        bool cancelled = false;
    };
    struct RoutineSlot {
        Handle component;
        Routine::Handle h;
        uint32_t generation = 0;
        bool busy = false;  // being resumed: stopping it now defers the free
        bool stopped = false;
    };
    // Resumes the innermost awaited routine; true once the whole chain is done.
    bool step(Routine::Handle h, double scaledNow, double realNow, long long frame);
    void freeRoutine(size_t i);

    std::vector<Call> calls_;
    uint64_t seq_ = 0;
    std::vector<RoutineSlot> routines_;
    std::vector<uint32_t> freeRoutines_;
};

}  // namespace ts
