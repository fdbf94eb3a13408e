#pragma once
// The instant replay: the run so far, kept in memory a physics step at a time with every contact the
// player's car made, and a viewer that plays it again over the paused game. The viewer never touches
// the simulation: it stops the clock, hides the live car's drawn parts and poses a stand-in of them
// from the track, and puts everything back as it was when it closes. Everything it does follows from
// the input between frames and the frames' lengths, so a recorded run that used it plays back alike.
//
// Keys while it is open: Space or Return (a pad's A) plays and pauses, Left and Right (the D-pad)
// step a physics step back and on, 1, 2 and 3 pick x0.25, x0.5 and x1 (a pad's right shoulder
// goes round them), T or the camera action switches to the top view and back, Escape (a pad's B)
// or the replay action closes it. The replay action (V, a pad's left shoulder) opens it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/physics/world.h"
#include "platform/render/render_list.h"

namespace ts {

class Canvas;
class MeshRenderer;
class Text;
class VehicleController;

// The player's car after a physics step.
struct TrackPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float time = 0.0f;  // the game clock
};

// A touch of the player's car with a solid, as it began.
struct TrackContact {
    std::int64_t step = 0;  // the step whose pose shows it
    float time = 0.0f;
    std::string other;  // the object hit
    bool bump = false;  // a hurdle: it counted against the car
    glm::vec3 point{0.0f}, normal{0.0f};
    // True world shapes of both sides at that moment.
    std::vector<gfx::ColliderOverlay> car, hit;
};

// The run so far, bounded: beyond the caps the oldest poses and contacts go first. A pose is 32
// bytes and each wheel 28 more, so a car on four wheels costs 144 bytes a step: a three-minute run
// at 50 steps a second is about 1.3 MB, and the cap keeps it under 2.2 MB.
class RunTrack {
  public:
    static constexpr std::size_t kMaxPoses = 15000;  // five minutes at the 0.02 s step
    static constexpr std::size_t kMaxContacts = 200;
    static constexpr std::size_t kMaxContactCorners = 3000;  // a mesh hit beyond this keeps no shape

    void clear();
    // Steps come in order; one again replaces its pose (a pose taken between steps), and a gap
    // starts the track over. Every pose of a track has the same number of wheels.
    void addPose(std::int64_t step, const TrackPose& pose, const std::vector<Pose>& wheels);
    void addContact(TrackContact contact);

    bool empty() const { return poses_.empty(); }
    std::int64_t firstStep() const { return first_; }
    std::int64_t lastStep() const { return first_ + static_cast<std::int64_t>(poses_.size()) - 1; }
    // Clamped into the track; `at` may fall between steps.
    TrackPose poseAt(double at) const;
    Pose wheelAt(double at, std::size_t wheel) const;  // in the car's own frame
    std::size_t wheelCount() const { return wheelCount_; }
    const std::deque<TrackContact>& contacts() const { return contacts_; }
    // What the track holds now, in bytes.
    std::size_t bytes() const;

  private:
    std::int64_t first_ = 0;
    std::size_t wheelCount_ = 0;
    std::deque<TrackPose> poses_;
    std::deque<Pose> wheels_;  // wheelCount_ a pose
    std::deque<TrackContact> contacts_;
};

// A place and a turn as one matrix.
inline glm::mat4 poseMatrix(glm::vec3 p, glm::quat r) {
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r);
}

// A copy of a car's drawn parts without physics, to show the car where it is not. The copy's body
// parts keep their places in the car, its wheels' parts their places on the wheels.
class StandIn {
  public:
    // Copies the active drawn parts of `car` into a new object `name` under `parent` (the top of the
    // scene when null) and returns the originals.
    std::vector<MeshRenderer*> build(Scene& scene, VehicleController& car, const std::string& name,
                                     SceneObject* parent);
    // The body at `body` in the world; wheel i at `body` times wheel(i), in the car's frame.
    void pose(const glm::mat4& body, const std::function<Pose(std::size_t)>& wheel) const;
    void destroy(Scene& scene);
    SceneObject* root() const { return root_.get(); }
    std::vector<MeshRenderer*> renderers() const;

  private:
    struct Part {
        Ref<SceneObject> object;
        int wheel = -1;          // posed from this wheel, or from the body
        glm::mat4 offset{1.0f};  // from the wheel's (or the car's) frame
    };
    Ref<SceneObject> root_;
    std::vector<Part> parts_;
};

class InstantReplay : public Component {
  public:
    static constexpr float kSpeeds[] = {0.25f, 0.5f, 1.0f};

    Ref<SceneObject> panel;         // the viewer's controls, shown while open
    Ref<SceneObject> prompt;        // "Watch again" after a bump
    Ref<SceneObject> contactPanel;  // shown while frozen at a contact
    Ref<Text> clockText, speedText, contactText, playLabel, viewLabel;
    float promptSeconds = 4.0f;
    float leadSeconds = 2.5f;  // opened after a contact, it starts this long before it

    void FixedUpdate() override;
    void Update() override;
    void OnDestroy() override;

    // Called by the player car's hit counter for each touch it hears.
    void noteContact(const Component& car, const Collision& c);

    // The buttons.
    void WatchAgain();
    void Close();
    void PlayPause();
    void StepBack();
    void StepForward();
    void SpeedQuarter() { setSpeed(0); }
    void SpeedHalf() { setSpeed(1); }
    void SpeedFull() { setSpeed(2); }
    void TopView();

    bool isOpen() const { return state_->open; }
    // Open, or opened or closed this frame: the keys of this frame were the viewer's.
    bool holdsKeys() const;
    bool playing() const { return state_->playing; }
    bool topView() const { return state_->top; }
    float speed() const { return kSpeeds[state_->speed]; }
    double cursor() const { return state_->at; }
    // The contact shown frozen, or null.
    const TrackContact* frozenContact() const;
    const RunTrack& track() const { return state_->track; }
    // The stand-in's pose now (the car as the viewer shows it).
    TrackPose shownPose() const { return state_->track.poseAt(state_->at); }

    // The swept path, the contact points and, frozen at a contact, the two sides' true shapes.
    void addOverlays(gfx::RenderList& out) const;

  private:
    struct State {
        RunTrack track;
        Ref<VehicleController> car;
        std::int64_t steps = 0;
        bool open = false, playing = false, top = false, wasPaused = false;
        int speed = 2;
        double at = 0.0;
        float halfWidth = 0.0f;  // of the car's body, for the strip it sweeps
        std::int64_t toggledFrame = -1;
        std::vector<Ref<Canvas>> hiddenCanvases;
        std::vector<Ref<MeshRenderer>> hiddenParts;
        StandIn standIn;
        Ref<SceneObject> camera;
        std::size_t promptedBumps = 0;
        double promptUntil = -1.0;
    };
    VehicleController* liveCar();
    void record();
    void open();
    void keys();
    void advance(float realSeconds);
    void setSpeed(int i);
    void buildStandIn();
    void pose();
    void showTexts();
    NotCopied<State> state_;
};

// The scene's instant replay overlays, when its viewer is open.
void addInstantReplayOverlays(Scene& scene, gfx::RenderList& out);

void registerInstantReplayComponents();

}  // namespace ts
