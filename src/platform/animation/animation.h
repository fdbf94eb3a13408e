#pragma once
// Keyframed animation clips (transform and colour tracks) described in scene data, the animation
// player that plays them by name, and the animator that plays one clip while it is enabled.
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/data/reflect.h"

namespace ts {

// Which value a track drives on its object.
enum class AnimProperty { LocalPosition = 0, LocalEuler = 1, LocalScale = 2, Color = 3 };

// In scene data: [time, x, y, z] (or [time, r, g, b, a] for colour).
struct AnimationKey {
    float time = 0.0f;
    glm::vec4 value{0.0f};
};

struct AnimationTrack {
    std::string path;  // child path from the animated object; empty = the object itself
    AnimProperty property = AnimProperty::LocalPosition;
    std::vector<AnimationKey> keys;  // sorted by time
};

struct AnimationClip {
    std::string name;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    // Raised by the animation player when the clip, not looping, has played to its end (not when
    // it is stopped or replaced before).
    Event<> onEnd;
    float length() const;
    // Puts every track's value at time t (clamped to the keys) onto the objects under `root`.
    void sample(SceneObject& root, float t) const;
};

// Plays named clips in scaled time; the last frame of a clip that does not loop stays applied.
class Animation : public Component {
  public:
    std::vector<AnimationClip> clips;
    std::string clip;  // played when enabled, if playAutomatically
    bool playAutomatically = false;
    // Advances in the physics ticks instead of the frame: a kinematic body it moves then moves once
    // per step by the step's share, so what rides it sees a steady velocity at any frame rate.
    bool animatePhysics = false;

    bool Play(const std::string& name);  // false (and a log line) for an unknown clip
    void Play() { Play(clip); }
    void Stop();
    bool isPlaying() const { return playing_ != nullptr; }
    bool IsPlaying(const std::string& name) const { return playing_ && playing_->name == name; }
    const AnimationClip* findClip(const std::string& name) const;

    void OnEnable() override;
    void FixedUpdate() override;
    void Update() override;

  private:
    void advance(float dt);
    const AnimationClip* playing_ = nullptr;
    float time_ = 0.0f;
};

// Runs its clip while enabled; disabling pauses it where it is, enabling resumes.
class Animator : public Component {
  public:
    AnimationClip clip;
    float speed = 1.0f;

    float time() const { return time_; }
    bool finished() const { return !clip.loop && time_ >= clip.length(); }
    void Update() override;

  private:
    float time_ = 0.0f;
};

template <>
struct FieldCodec<AnimationKey> {
    static void read(AnimationKey& out, const Json& v, LoadContext& ctx);
    static void remap(AnimationKey&, const std::function<Handled*(Handled*)>&) {}
};

void registerAnimationComponents();

}  // namespace ts
