/*
 * Animates up to four floats per tween through a getter and a setter, with tweens kept in reusable
 * slots addressed by index and generation. The typed starters such as moveLocal() and color() wrap
 * tween(), and the returned builder sets options on the slot. update() waits out the delay, lets
 * begin() fix the start and end values, then writes progress through apply() until finish() frees
 * the slot. The target's handle is checked before values are read or written, because getters and
 * setters hold raw pointers.
 */
#include "platform/core/tween.h"

#include <algorithm>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/object.h"

namespace ts {

// ---- builder ------------------------------------------------------------------------------------

TweenBuilder& TweenBuilder::ease(Ease e, EaseParams params) {
    // The slot is looked up by handle on each builder call, so options set after the tween has
    // ended are ignored.
    if (auto* t = engine_.find(h_)) {
        t->easeType = e;
        t->easeParams = params;
    }
    return *this;
}
TweenBuilder& TweenBuilder::delay(float seconds) {
    if (auto* t = engine_.find(h_)) t->delay = std::max(seconds, 0.0f);
    return *this;
}
TweenBuilder& TweenBuilder::loops(int count, LoopType type) {
    if (auto* t = engine_.find(h_)) {
        // Zero counts as one loop. A negative count never meets the last-loop test in update(), so
        // the tween repeats until it is killed or its target goes, unless its duration is zero.
        t->loops = count == 0 ? 1 : count;
        t->loopType = type;
    }
    return *this;
}
TweenBuilder& TweenBuilder::relative(bool on) {
    if (auto* t = engine_.find(h_)) t->relative = on;
    return *this;
}
TweenBuilder& TweenBuilder::realTime(bool on) {
    if (auto* t = engine_.find(h_)) t->realTime = on;
    return *this;
}
TweenBuilder& TweenBuilder::onComplete(std::function<void()> fn) {
    if (auto* t = engine_.find(h_)) t->onComplete = std::move(fn);
    return *this;
}
TweenBuilder& TweenBuilder::from(std::array<float, 4> values) {
    // Only stored here: begin() writes it to the target, so with a delay the value does not jump
    // until the delay is over.
    if (auto* t = engine_.find(h_)) {
        t->hasFrom = true;
        t->fromValue = values;
    }
    return *this;
}

// ---- engine -------------------------------------------------------------------------------------

TweenBuilder TweenEngine::tween(Handle target, int dims, Getter get, Setter set, std::array<float, 4> to,
                                float duration) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(tweens_.size());
        tweens_.emplace_back();
    }
    Tween& t = tweens_[index];
    // Worked out before the slot is reset, since the reset would lose the old generation and let
    // handles to the previous tween match again.
    const uint32_t gen = t.generation + 1 == 0 ? 1 : t.generation + 1;
    t = Tween{};
    t.generation = gen;
    t.alive = true;
    t.target = target;
    // Values travel in arrays of four, so apply() must not index past that.
    t.dims = std::clamp(dims, 1, 4);
    t.get = std::move(get);
    t.set = std::move(set);
    t.to = to;
    t.duration = std::max(duration, 0.0f);
    ++alive_;
    return TweenBuilder(*this, TweenHandle{index, gen});
}

// The pointer is used for as long as the target's handle resolves, so v must live at least as long
// as the target.
TweenBuilder TweenEngine::value(Handle target, float* v, float to, float duration) {
    return tween(
        target, 1,
        [v] {
            return std::array<float, 4>{*v, 0, 0, 0};
        },
        [v](const auto& a) { *v = a[0]; }, {to, 0, 0, 0}, duration);
}

namespace {
std::array<float, 4> arr(glm::vec3 v) {
    return {v.x, v.y, v.z, 0};
}
glm::vec3 vec(const std::array<float, 4>& a) {
    return {a[0], a[1], a[2]};
}
}  // namespace

TweenBuilder TweenEngine::moveLocal(SceneObject& o, glm::vec3 to, float duration) {
    SceneObject* p = &o;
    return tween(
        o.handle(), 3, [p] { return arr(p->localPosition()); },
        [p](const auto& a) { p->setLocalPosition(vec(a)); }, arr(to), duration);
}

namespace {
// One coordinate of the local position, the others left as they are when the tween writes.
TweenBuilder moveLocalAxis(TweenEngine& e, SceneObject& o, int axis, float to, float duration) {
    SceneObject* p = &o;
    return e.tween(
        o.handle(), 1,
        [p, axis] {
            return std::array<float, 4>{p->localPosition()[axis], 0, 0, 0};
        },
        [p, axis](const auto& a) {
            // Reading the position at each write lets moveLocalX() and moveLocalY() run on one
            // object together; moveLocal() writes all three coordinates.
            glm::vec3 lp = p->localPosition();
            lp[axis] = a[0];
            p->setLocalPosition(lp);
        },
        {to, 0, 0, 0}, duration);
}
}  // namespace

TweenBuilder TweenEngine::moveLocalX(SceneObject& o, float to, float duration) {
    return moveLocalAxis(*this, o, 0, to, duration);
}

TweenBuilder TweenEngine::moveLocalY(SceneObject& o, float to, float duration) {
    return moveLocalAxis(*this, o, 1, to, duration);
}

TweenBuilder TweenEngine::move(SceneObject& o, glm::vec3 to, float duration) {
    SceneObject* p = &o;
    return tween(
        o.handle(), 3, [p] { return arr(p->position()); }, [p](const auto& a) { p->setPosition(vec(a)); },
        arr(to), duration);
}

TweenBuilder TweenEngine::scale(SceneObject& o, glm::vec3 to, float duration) {
    SceneObject* p = &o;
    return tween(
        o.handle(), 3, [p] { return arr(p->localScale()); }, [p](const auto& a) { p->setLocalScale(vec(a)); },
        arr(to), duration);
}

TweenBuilder TweenEngine::scaleX(SceneObject& o, float to, float duration) {
    SceneObject* p = &o;
    return tween(
        o.handle(), 1,
        [p] {
            return std::array<float, 4>{p->localScale().x, 0, 0, 0};
        },
        [p](const auto& a) {
            glm::vec3 s = p->localScale();
            s.x = a[0];
            p->setLocalScale(s);
        },
        {to, 0, 0, 0}, duration);
}

TweenBuilder TweenEngine::rotateLocalEuler(SceneObject& o, glm::vec3 toDegrees, float duration) {
    SceneObject* p = &o;
    // Euler angles are tweened as numbers so a turn of more than 180 degrees goes the long way round.
    auto angles = std::make_shared<glm::vec3>(o.localEulerAngles());
    // The getter returns the angles captured when the tween was made. Going from 0 to 270 degrees,
    // the halfway value is 135, not a point on the shorter turn backwards.
    return tween(
        o.handle(), 3, [angles] { return arr(*angles); },
        [p, angles](const auto& a) {
            *angles = vec(a);
            p->setLocalEulerAngles(*angles);
        },
        arr(toDegrees), duration);
}

// As with value(), c must stay valid for as long as the target's handle resolves.
TweenBuilder TweenEngine::color(Handle target, glm::vec4* c, glm::vec4 to, float duration) {
    return tween(
        target, 4,
        [c] {
            return std::array<float, 4>{c->r, c->g, c->b, c->a};
        },
        [c](const auto& a) {
            *c = {a[0], a[1], a[2], a[3]};
        },
        {to.r, to.g, to.b, to.a}, duration);
}

// Returns null for a slot that is free or has been reused, which is how old handles are told apart
// from the tween now in it.
TweenEngine::Tween* TweenEngine::find(TweenHandle h) {
    if (h.index >= tweens_.size()) return nullptr;
    Tween& t = tweens_[h.index];
    return t.alive && t.generation == h.generation ? &t : nullptr;
}
const TweenEngine::Tween* TweenEngine::find(TweenHandle h) const {
    return const_cast<TweenEngine*>(this)->find(h);
}

bool TweenEngine::isActive(TweenHandle h) const {
    return find(h) != nullptr;
}

// Runs after the delay, so the start is the value the target has by then. A relative tween adds
// its numbers to the start: from 2 with a target of 3, it ends at 5.
void TweenEngine::begin(Tween& t) {
    t.started = true;
    t.start = t.hasFrom ? t.fromValue : t.get();
    for (int i = 0; i < 4; ++i) t.end[i] = t.relative ? t.start[i] + t.to[i] : t.to[i];
    if (t.hasFrom) t.set(t.start);
}

void TweenEngine::apply(Tween& t, float progress) {
    const float k = ease(t.easeType, progress, t.easeParams);
    // Starting from a copy of the start keeps the components beyond dims at their start values.
    std::array<float, 4> v = t.start;
    for (int i = 0; i < t.dims; ++i) v[i] = t.start[i] + (t.end[i] - t.start[i]) * k;
    t.set(v);
}

// The callback is moved out and run last, once the slot is free, because it may start a tween that
// takes this very slot. Clearing the getter and setter also releases what they captured.
void TweenEngine::finish(size_t index, bool runCallback) {
    Tween& t = tweens_[index];
    auto cb = std::move(t.onComplete);
    t.alive = false;
    t.get = nullptr;
    t.set = nullptr;
    free_.push_back(static_cast<uint32_t>(index));
    --alive_;
    if (runCallback && cb) cb();
}

void TweenEngine::kill(TweenHandle h, bool complete) {
    Tween* t = find(h);
    if (!t) return;
    if (complete && HandleTable::get(t->target)) {
        // A tween killed during its delay has no start or end values yet, so they are fixed now.
        if (!t->started) begin(*t);
        // Ping-pong loops end where an even number of legs ends: back at the start.
        const bool atStart = t->loopType == LoopType::PingPong && t->loops > 0 && t->loops % 2 == 0;
        // Four ping-pong loops finish at the start and three at the far end; an endless one is
        // also put at the far end.
        apply(*t, atStart ? 0.0f : 1.0f);
    }
    finish(h.index, complete);
}

int TweenEngine::killTarget(Handle target, bool complete) {
    int n = 0;
    for (size_t i = 0; i < tweens_.size(); ++i)
        if (tweens_[i].alive && tweens_[i].target == target) {
            kill({static_cast<uint32_t>(i), tweens_[i].generation}, complete);
            ++n;
        }
    return n;
}

bool TweenEngine::isTweening(Handle target) const {
    // Tweens still waiting out their delay count as well.
    return std::any_of(tweens_.begin(), tweens_.end(),
                       [&](const Tween& t) { return t.alive && t.target == target; });
}

size_t TweenEngine::activeCount() const {
    return alive_;
}

void TweenEngine::update(float scaledDt, float realDt) {
    // Tweens that callbacks append past this point wait for the next update.
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        Tween& t = tweens_[i];
        if (!t.alive) continue;
        // With its target gone, the tween ends without a write and without its callback.
        if (!HandleTable::get(t.target)) {
            finish(i, false);
            continue;
        }
        float dt = t.realTime ? realDt : scaledDt;
        if (t.delay > 0.0f) {
            // Time left over from the delay goes into the tween: a delay of 0.3 in a frame of 0.5
            // leaves 0.2 of progress.
            const float used = std::min(t.delay, dt);
            t.delay -= used;
            dt -= used;
            if (t.delay > 0.0f) continue;
        }
        if (!t.started) begin(t);
        t.elapsed += dt;
        bool done = false;
        // Whole loops that fit in this frame are passed over; the frame ends inside the last one.
        while (t.duration <= 0.0f || t.elapsed >= t.duration) {
            const bool lastLoop = t.loops > 0 && t.loopsDone + 1 >= t.loops;
            if (lastLoop || t.duration <= 0.0f) {
                // Odd-numbered legs, counted from zero, run backwards, so a ping-pong of two loops
                // ends on the start value.
                const bool backward = t.loopType == LoopType::PingPong && (t.loopsDone % 2 == 1);
                apply(t, backward ? 0.0f : 1.0f);
                done = true;
                break;
            }
            t.elapsed -= t.duration;
            ++t.loopsDone;
            if (t.loopType == LoopType::Restart) apply(t, 0.0f);
        }
        if (done) {
            finish(i, true);
            continue;
        }
        // The duration is above zero here, because the loop above finishes any tween without one.
        float p = t.elapsed / t.duration;
        if (t.loopType == LoopType::PingPong && (t.loopsDone % 2 == 1)) p = 1.0f - p;
        apply(t, p);
    }
}

// Drops the tweens as they stand, with no final values written and no callbacks run.
void TweenEngine::clear() {
    tweens_.clear();
    free_.clear();
    alive_ = 0;
}

}  // namespace ts
