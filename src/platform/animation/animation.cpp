/*
 * Plays keyframe clips by writing blended key values straight into an object and those below it.
 * Animation keeps a set of named clips, advances the one being played and fires its end event,
 * while Animator runs a single clip from its own clock without firing any event. Both go through
 * AnimationClip::sample, which writes absolute values and so overrides what other code set on the
 * same property. The codec and registration at the end let scene data supply clips and keys.
 */
#include "platform/animation/animation.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace ts {

// The latest last key among the tracks, which relies on keys being in time order. Tracks ending at
// 2 s and 4 s give 4; a clip without keys gives 0.
float AnimationClip::length() const {
    float len = 0.0f;
    for (auto& t : tracks)
        if (!t.keys.empty()) len = std::max(len, t.keys.back().time);
    return len;
}

namespace {
// Needs at least one key, in time order; sample() skips empty tracks before calling. Times outside
// the keys hold the first or last value.
glm::vec4 valueAt(const std::vector<AnimationKey>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key strictly later than t. The two checks above guarantee that it exists and
    // has a key before it, and of two keys at the same time the second one counts from that moment
    // on.
    auto hi = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float x, const AnimationKey& k) { return x < k.time; });
    auto lo = hi - 1;
    const float span = hi->time - lo->time;
    // With keys of 0 at 0 s and 180 at 4 s, t = 1 gives u = 0.25 and a value of 45. Angles are
    // blended as plain numbers, so 0 to 360 is a full turn.
    const float u = span > 0.0f ? (t - lo->time) / span : 1.0f;
    return glm::mix(lo->value, hi->value, u);
}
}  // namespace

void AnimationClip::sample(SceneObject& root, float t) const {
    for (const AnimationTrack& track : tracks) {
        if (track.keys.empty()) continue;
        SceneObject* target = track.path.empty() ? &root : root.find(track.path);
        // A path that finds nothing skips its track and the others still play.
        if (!target) continue;
        const glm::vec4 v = valueAt(track.keys, t);
        switch (track.property) {
            case AnimProperty::LocalPosition:
                target->setLocalPosition(glm::vec3(v));
                break;
            case AnimProperty::LocalEuler:
                target->setLocalEulerAngles(glm::vec3(v));
                break;
            case AnimProperty::LocalScale:
                target->setLocalScale(glm::vec3(v));
                break;
            case AnimProperty::Color:
                if (auto* g = target->GetComponent<Graphic>()) g->color = v;
                break;
        }
    }
}

// The pointer leads into `clips`, and playing_ keeps it, so the list must not change while a clip
// plays. The first of two clips with one name wins.
const AnimationClip* Animation::findClip(const std::string& name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

bool Animation::Play(const std::string& name) {
    const AnimationClip* c = findClip(name);
    if (!c) {
        logLine("Animation on " + object().path() + " has no clip \"" + name + "\"");
        // An unknown name leaves the clip now playing untouched.
        return false;
    }
    playing_ = c;
    time_ = 0.0f;
    // Shows the first pose at once instead of waiting for the next update.
    c->sample(object(), 0.0f);
    return true;
}

// Leaves the object in its last pose and does not fire the clip's end event.
void Animation::Stop() {
    playing_ = nullptr;
}

void Animation::OnEnable() {
    if (playAutomatically && !clip.empty()) Play(clip);
}

void Animation::FixedUpdate() {
    if (animatePhysics) advance(time().deltaTime);
}

void Animation::Update() {
    if (!animatePhysics) advance(time().deltaTime);
}

void Animation::advance(float dt) {
    if (!playing_) return;
    time_ += dt;
    const float len = playing_->length();
    // A looping clip wraps and never fires onEnd: at 9.5 s a 4 s clip shows its pose at 1.5 s. One
    // of length 0 takes the next branch and ends at once.
    if (playing_->loop && len > 0.0f) {
        playing_->sample(object(), std::fmod(time_, len));
    } else if (time_ >= len) {
        // Cleared before the event is invoked, so a clip started by the event is not wiped out
        // afterwards. Sampling at exactly len lands on the final pose however far the frame
        // overshot.
        const AnimationClip* ended = playing_;
        playing_ = nullptr;
        ended->sample(object(), len);
        // A copy: a call may play another clip, or this one again.
        Event<> onEnd = ended->onEnd;
        onEnd.Invoke();
    } else {
        playing_->sample(object(), time_);
    }
}

void Animator::Update() {
    time_ += ts::time().deltaTime * speed;
    const float len = clip.length();
    // A clip that does not loop is held at its end and still written every frame.
    if (clip.loop && len > 0.0f)
        clip.sample(object(), std::fmod(time_, len));
    else
        clip.sample(object(), std::min(time_, len));
}

void FieldCodec<AnimationKey>::read(AnimationKey& out, const Json& v, LoadContext& ctx) {
    if (!v.is_array() || v.size() < 2 || v.size() > 5)
        return ctx.error("expected a key [time, x, y, z] or [time, r, g, b, a], got " + jsonTypeName(v));
    float f[5] = {0, 0, 0, 0, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        const auto n = floatNumber(v[i]);
        if (!n) return ctx.error("expected numbers within a float's range in the key");
        f[i] = *n;
    }
    // Errors return before `out` is touched, so a bad key changes nothing.
    if (f[0] < 0.0f) return ctx.error("a key's time cannot be before 0");
    out.time = f[0];
    // Missing parts default to 0 and the fourth to 1: [2, 90] becomes time 2 with (90, 0, 0, 1),
    // and a color given without alpha is opaque.
    out.value = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    for (size_t i = 1; i < v.size(); ++i) out.value[static_cast<int>(i - 1)] = f[i];
}

void registerAnimationComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<AnimProperty>("AnimProperty", {{"LocalPosition", AnimProperty::LocalPosition},
                                                   {"LocalEuler", AnimProperty::LocalEuler},
                                                   {"LocalScale", AnimProperty::LocalScale},
                                                   {"Color", AnimProperty::Color}});
    reg.record<AnimationTrack>("AnimationTrack")
        .field("path", &AnimationTrack::path)
        .field("property", &AnimationTrack::property)
        .field("keys", &AnimationTrack::keys);
    reg.record<AnimationClip>("AnimationClip")
        .field("name", &AnimationClip::name)
        .field("loop", &AnimationClip::loop)
        .field("tracks", &AnimationClip::tracks)
        .field("onEnd", &AnimationClip::onEnd);
    // Play is overloaded; the cast picks the version without arguments for scene events.
    reg.add<Animation>("Animation")
        .field("clips", &Animation::clips)
        .field("clip", &Animation::clip)
        .field("playAutomatically", &Animation::playAutomatically)
        .field("animatePhysics", &Animation::animatePhysics)
        .method("Play", static_cast<void (Animation::*)()>(&Animation::Play))
        .method("Stop", &Animation::Stop);
    reg.add<Animator>("Animator").field("clip", &Animator::clip).field("speed", &Animator::speed);
}

}  // namespace ts
