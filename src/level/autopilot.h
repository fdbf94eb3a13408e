#pragma once
// Drives the player's vehicle into its bay with the player's own inputs (throttle, brake, steer,
// gear): it closes the start panel with a tap on its button, picks a way into the bay that the
// bay's pose allows (straight in, backing in round a turn, or a reverse S beside the kerb), plans a
// path to where that manoeuvre starts on a grid around the level's obstacles, follows it at parking
// speed and backs out of dead ends. A level without a bay it drives across the finish line. It
// keeps wider of hurdles and fail volumes than of walls, waits short of a barrier's arm for a
// window it can pass in, and gives way to a traffic car under way. Its clearances, its turns and
// its steering follow the driven vehicle's size and wheelbase. It proves levels winnable headless.
// On the way it uses the level's mechanisms as a player does: it rides a turntable, takes a lift or
// an elevator up to a bay on a deck (tapping the HUD's lift button), drives up (or down) a car park's
// ramps a storey at a time, and switches into a second car or a forklift, drives it to its
// destination and switches back before parking its own.
// A plan is made a slice of work a frame, with the brake held, so that planning never stalls one.
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/physics/vehicle_sim.h"

namespace ts {

class GameManager;
class VehicleController;

class Autopilot : public Component {
  public:
    float cruiseKmh = 9.0f;
    float finalKmh = 4.0f;
    float margin = 0.5f;  // metres kept between the vehicle's sides and obstacles while planning
    // Work a frame may spend on a plan, in units of about one distance from a point to an obstacle
    // (a few nanoseconds): counted, never timed, so that a plan comes out on the same frame every run.
    // A step bigger than the budget (reading the obstacles is 1500) has a frame to itself.
    int planBudget = 1500;

    // What the autopilot reads of the vehicle it drives: its wheels and its solid colliders.
    struct Build {
        float wheelbase = 2.55f;
        float rearAxle = -1.25f;  // along the vehicle from its origin
        float halfWidth = 0.85f, halfLength = 2.0f;
        float height = 1.6f;
    };
    static Build measure(VehicleController& vehicle);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    // A stretch driven in one gear: ground points (x, z), 0.5 m apart, of the vehicle's origin, or of
    // its rear axle when it backs up.
    struct Leg {
        std::vector<glm::vec2> points;
        bool reverse = false;
    };
    bool planned() const { return !legs_.empty(); }
    const std::vector<Leg>& legs() const { return legs_; }
    int replans() const { return replans_; }
    // A plan under way (the vehicle waits, braked); the work it did in the last frame, and the frames
    // the last plan took.
    bool planning() const { return phase_ == Phase::Plan; }
    int planWork() const { return planWork_; }
    int planFrames() const { return planFrames_; }

  private:
    // The mechanism step under way ("Park" when none is left before the bay).
    enum class Step {
        Park,
        Turntable,
        ToLift,
        LiftButton,
        LiftRide,
        LiftShuffle,
        ToElevator,
        ElevatorRide,
        ToRamp,
        Climb,
        ToZone,
        Switch,
        Forks,
        Deliver,
        SwitchBack
    };
    // The vehicle it drives now: the player's, or the second vehicle it has switched into.
    VehicleController* driven() const;

    // Act: a mechanism step that taps, holds or waits. Ride: carried by a turntable, without a
    // controller.
    enum class Phase { WaitPanel, Plan, Drive, Recover, Act, Ride, Done };
    // Where a plan leads: the bay (or the finish line), or a place a mechanism is used from, which
    // is driven into nose first.
    struct Target {
        glm::vec3 at{0.0f};
        float heading = 0.0f;  // radians, 0 faces +Z
        bool bay = true;
        // The foot of a ramp, which need not be met straight: it may be turned onto from across a
        // cramped floor, and the ramp is no obstacle to the way onto it.
        const SceneObject* ramp = nullptr;
    };
    // A ramp as driven: from the end at the vehicle's floor to the other, along the middle of its top.
    struct RampWay {
        glm::vec3 from{0.0f}, to{0.0f};
        Ref<SceneObject> slope;
    };
    std::optional<RampWay> nextRamp();
    void climb();
    struct Planning;
    std::shared_ptr<Planning> beginPlan();
    void planSome();
    void tapStartButton();
    bool tap(const SceneObject& button);
    // The next step from what is left to do; sets the phase it starts in.
    void chooseStep();
    void act();
    std::optional<Target> target();
    bool readyToPlan();
    void shuffle();
    VehicleInput drive(VehicleController& vc, float dt);
    // Metres along the leg the vehicle may still go before it must wait for a barrier or a traffic
    // car, driving at most `top` m/s from `speed` m/s; very large when nothing holds it back.
    float holdBack(const Leg& leg, float top, float speed);

    Phase phase_ = Phase::WaitPanel;
    Ref<GameManager> gm_;
    Build build_;
    std::vector<Leg> legs_;  // the last ends in the bay, or where a mechanism is used
    size_t leg_ = 0, progress_ = 0;
    float stuckTime_ = 0.0f, recoverTime_ = 0.0f, recoverSteer_ = 0.0f;
    bool recoverReverse_ = true;
    bool holding_ = false;
    bool arrived_ = false;  // stopped at the end of the last leg
    Step step_ = Step::Park;
    bool turned_ = false, delivered_ = false;
    float stepTime_ = 0.0f;          // seconds in the current step's waiting
    bool pressing_ = false;          // a finger held on the fork panel's "Up"
    Ref<VehicleController> second_;  // the vehicle switched into, while it is driven
    RampWay ramp_;                   // the ramp of the step under way
    float tapCooldown_ = 0.0f;
    int replans_ = 0;
    int planWork_ = 0, planFrames_ = 0;
    NotCopied<std::shared_ptr<Planning>> planning_;
};

void registerAutopilotComponents();

}  // namespace ts
