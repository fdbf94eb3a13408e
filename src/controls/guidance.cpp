/*
 * Draws the car's predicted path on the ground and beeps when a corner comes near something solid.
 * Each Update clears the old marks and, while the guide is on and the level is running, takes the
 * car's footprint, measures the free space at each corner, lays new marks and updates the beeps.
 * The gaps are shared by the drawing and the sound, so measuring has to come first. When the guide
 * is off or the run is halted, the gaps are reset and the voices stopped.
 */
#include "controls/guidance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/vehicle_model.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// Stands for nothing within reach; any measured gap is smaller and replaces it.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLift = 0.03f;        // over the ground and the bay's paint
constexpr float kProbeHeight = 0.5f;  // bumper height, where a wall, a post or a car is met
constexpr float kProbeRadius = 0.05f;
constexpr float kProbeInset = 0.1f;  // probes start inside the body, so a touching solid reads 0
constexpr float kCornerPan = 0.8f;

// Colours are sRGB; every meaning is carried by a shape too (solid, long or short dashes, the
// number of brackets at a corner), so they read without them.
const glm::vec4 kPathColour{1.0f, 0.84f, 0.2f, 1.0f};
const glm::vec4 kRearAxleColour{0.35f, 0.85f, 1.0f, 0.85f};
const glm::vec4 kFrontAxleColour{0.95f, 0.95f, 0.95f, 0.8f};
// From the nearest tick to the farthest: red, orange, green.
const glm::vec4 kTickColours[3] = {
    {0.95f, 0.25f, 0.2f, 0.95f}, {1.0f, 0.6f, 0.1f, 0.9f}, {0.3f, 0.85f, 0.4f, 0.9f}};
// Indexed by closeness, so the order is the reverse: one step is green, three steps are red.
const glm::vec4 kClosenessColours[3] = {
    {0.3f, 0.85f, 0.4f, 0.9f}, {1.0f, 0.6f, 0.1f, 0.95f}, {0.95f, 0.2f, 0.15f, 1.0f}};

// Out of the body at a corner: across the side, or along the car past its end.
glm::vec2 outward(guide::Corner c, bool sideways) {
    // In the car's flat coordinates x grows to the left and the second axis to the front, so the
    // rear right corner gives (-1, 0) sideways and (0, -1) lengthways.
    const bool left = c == guide::Corner::FrontLeft || c == guide::Corner::RearLeft;
    const bool front = c == guide::Corner::FrontLeft || c == guide::Corner::FrontRight;
    return sideways ? glm::vec2(left ? 1.0f : -1.0f, 0.0f) : glm::vec2(0.0f, front ? 1.0f : -1.0f);
}

bool frontCorner(int i) {
    return i == static_cast<int>(guide::Corner::FrontLeft) ||
           i == static_cast<int>(guide::Corner::FrontRight);
}

}  // namespace

// Takes the axles from the simulated wheels and the outline from the model. Without a simulation,
// or without both steered and fixed wheels, the footprint's default axle values stay.
guide::Footprint footprintOf(VehicleController& car) {
    guide::Footprint f;
    float front = 0.0f, rear = 0.0f, track = 0.0f;
    int fronts = 0;
    bool anyRear = false;
    if (VehicleSim* sim = car.sim()) {
        for (const WheelParams& w : sim->params().wheels) {
            // Twice the offset of the wheel farthest from the centre line, which assumes the
            // wheels sit evenly on both sides.
            track = std::max(track, 2.0f * std::abs(w.position.x));
            if (w.steered) {
                front += w.position.z;
                ++fronts;
            } else {
                // The simulation turns about the rearmost fixed axle; so does the guidance.
                rear = anyRear ? std::min(rear, w.position.z) : w.position.z;
                anyRear = true;
            }
        }
    }
    if (fronts > 0 && anyRear) {
        f.rearAxle = rear;
        // Steered wheels are averaged: two at 1.4 with fixed axles at -1.0 and -2.2 give a rear
        // axle of -2.2 and a wheelbase of 3.6. The floor keeps the length above zero for later
        // divisions.
        f.wheelbase = std::max(front / static_cast<float>(fronts) - rear, 0.1f);
        f.track = track;
    }
    if (const VehicleModel* m = car.object().GetComponent<VehicleModel>()) {
        f.halfWidth = m->size.x * 0.5f;
        f.front = m->size.z * 0.5f;
        f.rear = -m->size.z * 0.5f;
    } else {
        // Without a model the body is estimated around the wheels: track 1.6, rear axle -1.3 and
        // wheelbase 2.6 give a half width of 0.9 and ends at 2.0 and -2.0.
        f.halfWidth = std::max(f.track * 0.5f + 0.1f, 0.3f);
        f.front = f.rearAxle + f.wheelbase + 0.7f;
        f.rear = f.rearAxle - 0.7f;
    }
    return f;
}

void GuidanceOverlay::Start() {
    // With no stored choice the default 0 leaves the guide off.
    shown_ = prefs().getInt(keys::Guidance, 0) == 1;
    showLabel();
}

void GuidanceOverlay::Toggle() {
    shown_ = !shown_;
    prefs().setInt(keys::Guidance, shown_ ? 1 : 0);
    showLabel();
}

void GuidanceOverlay::showLabel() {
    if (Text* t = label.get()) t->text = shown_ ? "Guide: on" : "Guide: off";
}

// Returns a car only when it is active, enabled and simulated, so null also covers a vehicle that
// is merely switched off.
VehicleController* GuidanceOverlay::driven() const {
    VehicleSceneManager* m = scene().manager<VehicleSceneManager>();
    VehicleController* car = m ? m->playerVehicle.get() : nullptr;
    return car && car->isActiveAndEnabled() && car->sim() ? car : nullptr;
}

void GuidanceOverlay::Update() {
    if (Engine::current().input().GetKeyDown(Key::G)) Toggle();
    GroundMarks* out = marks ? marks.get() : object().GetComponent<GroundMarks>();
    // Marks last until cleared, so this comes before the early return; otherwise the last lines
    // would stay on the ground after the guide is switched off.
    if (out) out->marks().clear();
    GameManager* gm = gameManager.get();
    VehicleController* car = driven();
    const bool running = gm && gm->clockRunning() && !gm->gamePause && car;
    if (!shown_ || !running) {
        gaps_.fill(kInf);
        silence();
        return;
    }
    // Set as soon as the guide is shown during a run. Nothing in this component clears it, so
    // switching the guide off again does not undo it.
    if (LevelManager* level = gm->levelManager.get()) level->assistedRun = true;
    const guide::Footprint f = footprintOf(*car);
    measure(*car, f);
    if (out) lay(*car, f);
    sound(car->gear() == Gear::Reverse, time().deltaTime);
}

void GuidanceOverlay::OnDisable() {
    // Update no longer runs on a disabled component, so a beep in progress would have nothing to
    // stop it.
    silence();
}

// Sweeps a small sphere in three directions from each corner and keeps the shortest distance.
// Without a physics system all gaps stay infinite.
void GuidanceOverlay::measure(VehicleController& car, const guide::Footprint& f) {
    gaps_.fill(kInf);
    PhysicsSystem* physics = scene().findSystem<PhysicsSystem>();
    if (!physics) return;
    const PhysicsWorld& world = physics->world();
    // The probes start inside the body, so the car's own bodies must be left out or they would be
    // what is hit.
    const std::vector<BodyHandle> own = PhysicsSystem::bodiesOf(car.object());
    const SceneObject& o = car.object();
    // Turns a flat point of the car, side and length, into a world point at height y.
    auto toWorld = [&](glm::vec2 p, float y) { return o.position() + o.rotation() * glm::vec3(p.x, y, p.y); };
    for (int i = 0; i < guide::kCornerCount; ++i) {
        const auto c = static_cast<guide::Corner>(i);
        const glm::vec2 corner = guide::cornerOf(f, c);
        const glm::vec2 sideways = outward(c, true), lengthways = outward(c, false);
        // Straight off the end, straight out of the side and across the corner: what a corner can
        // meet as the car turns.
        for (glm::vec2 d : {lengthways, sideways, glm::normalize(lengthways + sideways)}) {
            const glm::vec2 start = corner - d * kProbeInset;
            const glm::vec3 from = toWorld(start, kProbeHeight);
            const glm::vec3 to = toWorld(start + d * (guide::kBeepFrom + kProbeInset), kProbeHeight);
            if (auto hit = world.sphereCast(from, to, kProbeRadius, kBodyLayers, own)) {
                // The sweep is longer than the reach by the inset, which is taken off again. Were
                // the reach 1.5, a hit at a quarter of the 1.6 sweep would lie 0.4 along it and
                // leave a gap of 0.3. A hit within the inset counts as 0.
                const float gap =
                    std::max(hit->fraction * (guide::kBeepFrom + kProbeInset) - kProbeInset, 0.0f);
                gaps_[i] = std::min(gaps_[i], gap);
            }
        }
    }
}

// Needs a GroundMarks to write to; Update calls it only after finding one by the same lookup.
void GuidanceOverlay::lay(VehicleController& car, const guide::Footprint& f) {
    GroundMarks* out = marks ? marks.get() : object().GetComponent<GroundMarks>();
    const SceneObject& o = car.object();
    const glm::vec3 origin = o.position();
    const glm::quat turn = o.rotation();
    // The ground is where the tyres meet it: the car's origin sinks with its springs.
    const VehicleSim* sim = car.sim();
    float ground = 0.0f;
    if (sim && sim->wheelCount() > 0) {
        // Averages the height of the tyres' undersides in the car's own frame: wheel centres at
        // 0.05 with radius 0.35 put the ground at -0.3. Without wheels it stays at the car's
        // origin.
        for (int i = 0; i < sim->wheelCount(); ++i)
            ground +=
                (glm::inverse(turn) * (sim->wheelPose(i).position - origin)).y - sim->params().wheelRadius;
        ground /= static_cast<float>(sim->wheelCount());
    }
    // Each kind of mark gets its own small lift, from 0 for the axle arcs to 0.006 for the
    // brackets, so overlapping marks do not fight for the same depth.
    auto add = [&](const std::vector<glm::vec2>& flat, glm::vec4 colour, float lift) {
        if (flat.empty()) return;
        gfx::GroundMark m{colour, {}};
        m.triangles.reserve(flat.size());
        for (glm::vec2 p : flat)
            m.triangles.push_back(origin + turn * glm::vec3(p.x, ground + kLift + lift, p.y));
        out->marks().push_back(std::move(m));
    };
    auto dashed = [&](const std::vector<glm::vec2>& line, float dash, float gap, float half, glm::vec4 colour,
                      float lift) {
        // The dashes of one line are joined into a single mark rather than one mark each.
        std::vector<glm::vec2> all;
        for (const auto& piece : guide::dashes(line, dash, gap)) {
            const auto b = guide::band(piece, half);
            all.insert(all.end(), b.begin(), b.end());
        }
        add(all, colour, lift);
    };
    const bool backward = car.gear() == Gear::Reverse;
    const guide::Guides g = guide::guidesFor(f, sim ? sim->steerAngle() : 0.0f, backward, length, 24);
    // The axles' arcs dashed, under the corners' solid lines.
    dashed(g.rearAxle, 0.3f, 0.2f, 0.04f, kRearAxleColour, 0.0f);
    dashed(g.frontAxle, 0.12f, 0.15f, 0.04f, kFrontAxleColour, 0.0f);
    std::vector<glm::vec2> sides = guide::band(g.left, 0.07f);
    const auto right = guide::band(g.right, 0.07f);
    sides.insert(sides.end(), right.begin(), right.end());
    add(sides, kPathColour, 0.002f);
    // The nearest tick solid and broad, the next in long dashes, the far one in short ones.
    const float dashLength[3] = {10.0f, 0.25f, 0.1f}, halfWidth[3] = {0.09f, 0.07f, 0.06f};
    // The bound of 3 keeps k inside the length, width and colour tables.
    for (size_t k = 0; k < g.ticks.size() && k < 3; ++k) {
        const auto& t = g.ticks[k];
        dashed({t.left, t.right}, dashLength[k], 0.12f, halfWidth[k], kTickColours[k], 0.004f);
    }
    // A bracket round a corner for each step nearer: one far, two near, three at the steady tone.
    for (int i = 0; i < guide::kCornerCount; ++i) {
        const int near = guide::closeness(gaps_[i]);
        const auto c = static_cast<guide::Corner>(i);
        const glm::vec2 corner = guide::cornerOf(f, c), out1 = outward(c, true), out2 = outward(c, false);
        std::vector<glm::vec2> brackets;
        for (int k = 1; k <= near; ++k) {
            const float off = 0.12f * static_cast<float>(k);
            // Each further bracket sits 0.12 farther out both ways, with legs running 0.45 back
            // along the car. For a front left corner at (0.9, 2.0) the first tip is (1.02, 2.12)
            // and the legs end at (0.57, 2.12) and (1.02, 1.67).
            const glm::vec2 tip = corner + (out1 + out2) * off;
            for (const auto& leg : {std::vector<glm::vec2>{tip - out1 * 0.45f, tip},
                                    std::vector<glm::vec2>{tip, tip - out2 * 0.45f}}) {
                const auto b = guide::band(leg, 0.05f);
                brackets.insert(brackets.end(), b.begin(), b.end());
            }
        }
        // Closeness 0 draws nothing and must not reach the colour table, where it would give index
        // -1.
        if (near > 0) add(brackets, kClosenessColours[near - 1], 0.006f);
    }
}

// Voice handles are kept between frames: a voice starts when the beep turns on and stops when it
// turns off, so a continuing tone is not restarted each frame.
void GuidanceOverlay::sound(bool backward, float dt) {
    AudioMixer& mixer = Engine::current().audio();
    auto& voices = *voices_;
    for (int i = 0; i < guide::kCornerCount; ++i) {
        // Only the end the car moves towards sounds, so a beep always means "this way is close".
        const bool leading = frontCorner(i) != backward;
        // The trailing end is given an infinite gap instead of being skipped, so a voice it still
        // holds from before a gear change can reach the stop branch.
        const float gap = leading ? gaps_[i] : kInf;
        const bool on = guide::stepBeep(gap, dt, since_[i]);
        if (on && !voices[i]) {
            // The third argument tells front corners from rear ones by ear, and the pan tells left
            // from right.
            voices[i] = mixer.play(findClip("beep"), beepVolume, frontCorner(i) ? 1.25f : 1.0f, true);
            const bool left = i == static_cast<int>(guide::Corner::FrontLeft) ||
                              i == static_cast<int>(guide::Corner::RearLeft);
            mixer.setPan(voices[i], left ? -kCornerPan : kCornerPan);
        } else if (!on && voices[i]) {
            mixer.stop(voices[i]);
            voices[i] = {};
        }
    }
}

void GuidanceOverlay::silence() {
    // OnDisable can come while the engine is going away, and the mixer is reached through it.
    if (!Engine::exists()) return;
    for (VoiceHandle& v : *voices_) {
        if (v) Engine::current().audio().stop(v);
        v = {};
    }
    // Timers return to zero with the voices, so the next beep starts its rhythm afresh.
    since_.fill(0.0f);
}

void registerGuidanceComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<GuidanceOverlay>("GuidanceOverlay")
        .field("gameManager", &GuidanceOverlay::gameManager)
        .field("marks", &GuidanceOverlay::marks)
        .field("label", &GuidanceOverlay::label)
        .field("length", &GuidanceOverlay::length)
        .field("beepVolume", &GuidanceOverlay::beepVolume)
        .method("Toggle", &GuidanceOverlay::Toggle);
}

}  // namespace ts
