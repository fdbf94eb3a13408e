#pragma once
// Tweens of floats, vectors, colours and fill amounts on any target. A tween is tied to the handle
// of its target (a scene object or component); it stops silently when the target is destroyed.
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "platform/core/ease.h"
#include "platform/core/handle.h"

namespace ts {

class SceneObject;
class TweenEngine;

enum class LoopType { Restart, PingPong };

struct TweenHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
};

// Fluent set-up of a tween just created: engine.moveLocalY(obj, 0, 0.3f).ease(Ease::Linear).delay(0.2f)
class TweenBuilder {
  public:
    TweenBuilder(TweenEngine& e, TweenHandle h) : engine_(e), h_(h) {}
    TweenBuilder& ease(Ease e, EaseParams params = {});
    TweenBuilder& delay(float seconds);
    TweenBuilder& loops(int count, LoopType type = LoopType::Restart);  // -1 = forever
    TweenBuilder& relative(bool on = true);
    TweenBuilder& realTime(bool on = true);
    TweenBuilder& onComplete(std::function<void()> fn);
    TweenBuilder& from(std::array<float, 4> values);  // start value instead of the current one
    TweenHandle handle() const { return h_; }
    operator TweenHandle() const { return h_; }

  private:
    TweenEngine& engine_;
    TweenHandle h_;
};

class TweenEngine {
  public:
    using Getter = std::function<std::array<float, 4>()>;
    using Setter = std::function<void(const std::array<float, 4>&)>;

    // The general form: `dims` floats read by get and written by set, going to `to`.
    TweenBuilder tween(Handle target, int dims, Getter get, Setter set, std::array<float, 4> to,
                       float duration);

    TweenBuilder value(Handle target, float* value, float to, float duration);
    TweenBuilder moveLocal(SceneObject& o, glm::vec3 to, float duration);
    TweenBuilder moveLocalX(SceneObject& o, float to, float duration);
    TweenBuilder moveLocalY(SceneObject& o, float to, float duration);
    TweenBuilder move(SceneObject& o, glm::vec3 to, float duration);  // world position
    TweenBuilder scale(SceneObject& o, glm::vec3 to, float duration);
    TweenBuilder scaleX(SceneObject& o, float to, float duration);
    TweenBuilder rotateLocalEuler(SceneObject& o, glm::vec3 toDegrees, float duration);
    TweenBuilder color(Handle target, glm::vec4* colour, glm::vec4 to, float duration);

    bool isActive(TweenHandle h) const;
    void kill(TweenHandle h, bool complete = false);
    // Every tween on the target; `complete` jumps each to its end value (and runs its callback).
    int killTarget(Handle target, bool complete = false);
    bool isTweening(Handle target) const;
    size_t activeCount() const;

    void update(float scaledDt, float realDt);
    void clear();

  private:
    friend class TweenBuilder;
    struct Tween {
        uint32_t generation = 0;
        bool alive = false;
        Handle target;
        int dims = 1;
        Getter get;
        Setter set;
        std::array<float, 4> start{}, end{}, to{};
        bool hasFrom = false;
        std::array<float, 4> fromValue{};
        float duration = 0, delay = 0, elapsed = 0;
        Ease easeType = Ease::Unset;
        EaseParams easeParams;
        int loops = 1, loopsDone = 0;
        LoopType loopType = LoopType::Restart;
        bool relative = false, realTime = false, started = false;
        std::function<void()> onComplete;
    };
    Tween* find(TweenHandle h);
    const Tween* find(TweenHandle h) const;
    void begin(Tween& t);
    void apply(Tween& t, float progress);
    void finish(size_t index, bool runCallback);

    std::vector<Tween> tweens_;
    std::vector<uint32_t> free_;
    size_t alive_ = 0;
};

}  // namespace ts
