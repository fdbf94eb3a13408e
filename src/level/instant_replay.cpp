/*
 * Keeps the run in a RunTrack and plays it back through a StandIn posed from it. FixedUpdate() and
 * noteContact() feed the track, both under the step counter in State, so that a contact and the
 * pose that shows it share a number. While closed, Update() handles the prompt and the opening
 * press; while open it runs keys(), advance(), pose() and showTexts() in that order. The cursor
 * `at` counts steps, with a fraction between two of them, and the picture, the texts and the
 * overlays are all worked out from it. open() notes what it hides, pauses or silences, and Close()
 * undoes it from those notes.
 */
#include "level/instant_replay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <glm/gtx/matrix_decompose.hpp>

#include "level/game_manager.h"
#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/physics/vehicle_sim.h"
#include "platform/render/camera.h"
#include "platform/render/drawables.h"
#include "platform/render/scene_view.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/ui.h"
#include "settings/sounds.h"

namespace ts {

// ---- track -------------------------------------------------------------------------------------

void RunTrack::clear() {
    // Contacts go with the poses, since a contact is found by a step number of this track. An
    // empty track has lastStep() one below firstStep(), so callers check empty() before they use
    // either.
    first_ = 0;
    wheelCount_ = 0;
    poses_.clear();
    wheels_.clear();
    contacts_.clear();
}

void RunTrack::addPose(std::int64_t step, const TrackPose& pose, const std::vector<Pose>& wheels) {
    // The same step again, as when noteContact() or WatchAgain() records between two steps: the
    // newest pose is overwritten and the track does not grow. If the number of wheels differs, the
    // old wheel poses stay, so that the flat wheel list keeps its layout.
    if (!poses_.empty() && step == lastStep()) {
        poses_.back() = pose;
        if (wheels.size() == wheelCount_)
            std::copy(wheels.begin(), wheels.end(), wheels_.end() - static_cast<std::ptrdiff_t>(wheelCount_));
        return;
    }
    // Lookup is by position in the deque (step minus first_), so a missing step or another number
    // of wheels would shift everything after it. The track starts again at this step instead:
    // after 41, step 42 is appended, but step 50 clears it and becomes the first.
    if (poses_.empty() || step != lastStep() + 1 || wheels.size() != wheelCount_) {
        clear();
        first_ = step;
        wheelCount_ = wheels.size();
    }
    poses_.push_back(pose);
    wheels_.insert(wheels_.end(), wheels.begin(), wheels.end());
    // Pose, wheels and first_ move on together, or the step numbers would no longer match the
    // entries. With 15000 poses from step 0, adding step 15000 drops pose 0, makes first_ 1 and
    // discards the contacts of step 0.
    if (poses_.size() > kMaxPoses) {
        poses_.pop_front();
        wheels_.erase(wheels_.begin(), wheels_.begin() + static_cast<std::ptrdiff_t>(wheelCount_));
        ++first_;
        while (!contacts_.empty() && contacts_.front().step < first_) contacts_.pop_front();
    }
}

// The cap is counted for each side on its own. Meshes of 2000 and 1500 corners on one side make
// 3500, above 3000, so both are dropped there, while shapes without triangles, and the other side,
// stay. The contact itself is kept with its point and normal.
void RunTrack::addContact(TrackContact contact) {
    for (auto* side : {&contact.car, &contact.hit}) {
        std::size_t corners = 0;
        for (const auto& s : *side) corners += s.triangles.size();
        if (corners > kMaxContactCorners)
            std::erase_if(*side, [](const gfx::ColliderOverlay& s) { return !s.triangles.empty(); });
    }
    contacts_.push_back(std::move(contact));
    if (contacts_.size() > kMaxContacts) contacts_.pop_front();
}

namespace {
// Step and fraction of a point of the track.
std::pair<std::size_t, float> split(double at, std::int64_t first, std::size_t count) {
    // Needs at least one pose, as count - 1 would wrap round at zero; the callers return early on
    // an empty track. With first 100 and 50 poses, 120.25 gives index 20 and fraction 0.25, and
    // 200 is clamped to index 49 and fraction 0.
    const double last = static_cast<double>(count - 1);
    const double i = std::clamp(at - static_cast<double>(first), 0.0, last);
    const double whole = std::floor(i);
    return {static_cast<std::size_t>(whole), static_cast<float>(i - whole)};
}

// A fraction of zero returns the pose untouched, so a whole step shows exactly what was recorded.
Pose mix(const Pose& a, const Pose& b, float f) {
    if (f <= 0.0f) return a;
    return {glm::mix(a.position, b.position, f), glm::slerp(a.rotation, b.rotation, f)};
}
}  // namespace

// An empty track gives a default pose at the origin. Position and time are blended linearly, the
// rotation by slerp.
TrackPose RunTrack::poseAt(double at) const {
    if (poses_.empty()) return {};
    const auto [i, f] = split(at, first_, poses_.size());
    const TrackPose& a = poses_[i];
    if (f <= 0.0f) return a;
    // There is a next pose here: split() gives the last index only with a fraction of zero, which
    // has returned above.
    const TrackPose& b = poses_[i + 1];
    return {glm::mix(a.position, b.position, f), glm::slerp(a.rotation, b.rotation, f),
            a.time + (b.time - a.time) * f};
}

Pose RunTrack::wheelAt(double at, std::size_t wheel) const {
    if (poses_.empty() || wheel >= wheelCount_) return {};
    const auto [i, f] = split(at, first_, poses_.size());
    // Wheels lie pose after pose in one list. With four wheels, wheel 2 of pose 3 is entry 14 and
    // the same wheel one step later entry 18.
    const Pose& a = wheels_[i * wheelCount_ + wheel];
    if (f <= 0.0f) return a;
    return mix(a, wheels_[(i + 1) * wheelCount_ + wheel], f);
}

// An estimate from the contents: the deques' own bookkeeping and the spare capacity of the shape
// lists are not counted.
std::size_t RunTrack::bytes() const {
    std::size_t n = poses_.size() * sizeof(TrackPose) + wheels_.size() * sizeof(Pose);
    for (const TrackContact& c : contacts_) {
        n += sizeof(TrackContact) + c.other.capacity();
        for (const auto* side : {&c.car, &c.hit})
            for (const auto& s : *side) n += sizeof(s) + s.triangles.size() * sizeof(glm::vec3);
    }
    return n;
}

// ---- viewer ------------------------------------------------------------------------------------

namespace {
// The look's palette: amber for the way driven, blue for the car, red for what it hit.
constexpr glm::vec4 kAmber{1.0f, 0.706f, 0.0f, 1.0f};
constexpr glm::vec4 kAhead{0.608f, 0.651f, 0.698f, 0.8f};
constexpr glm::vec4 kBlue{0.176f, 0.498f, 0.976f, 1.0f};
constexpr glm::vec4 kRed{0.898f, 0.282f, 0.302f, 1.0f};
constexpr glm::vec4 kWhite{0.96f, 0.97f, 0.98f, 1.0f};
constexpr int kReplayCameraDepth = 10;
constexpr float kPathLift = 0.06f;   // over the ground, so the line is not lost in it
constexpr float kTopHeight = 34.0f;  // the top view: the car and some 15 m of its way round it
// A target for the spacing, not a cap, because the stride from it is a whole number: a span of
// 2999 steps still has stride 1 and draws about 3000 points.
constexpr std::size_t kPathPoints = 1500;

std::string seconds(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", static_cast<double>(s));
    return buf;
}

// Takes the solid colliders of an object and its children. Triggers, inactive colliders and those
// for which colliderOverlay() gives no shape are left out, so the result may be empty.
std::vector<gfx::ColliderOverlay> shapesUnder(const SceneObject& o) {
    std::vector<gfx::ColliderOverlay> out;
    for (Collider* c : o.GetComponentsInChildren<Collider>())
        if (c->isActiveAndEnabled() && !c->isTrigger)
            if (auto v = colliderOverlay(*c)) out.push_back(std::move(*v));
    return out;
}
}  // namespace

// Each part is stored as an offset from what carries it, the car or one wheel, so that pose() can
// put it anywhere by multiplying with a new pose. Call it while the originals are still enabled,
// since disabled ones are skipped; hiding them is up to the caller.
std::vector<MeshRenderer*> StandIn::build(Scene& scene, VehicleController& car, const std::string& name,
                                          SceneObject* parent) {
    // A second build replaces the first, so one StandIn never owns two copies.
    destroy(scene);
    std::vector<MeshRenderer*> copied;
    SceneObject& root = car.object();
    SceneObject& standIn = scene.createObject(name, parent);
    root_ = &standIn;
    const std::vector<WheelCollider*> wheels = car.wheels();
    // Made from position and rotation alone. A scale on the car therefore stays inside each part's
    // offset, and pose() can work with plain recorded poses and still show the right size.
    const glm::mat4 toCar = glm::inverse(poseMatrix(root.position(), root.rotation()));
    for (MeshRenderer* m : root.GetComponentsInChildren<MeshRenderer>()) {
        if (!m->isActiveAndEnabled() || &m->object() == &standIn) continue;
        const SceneObject& o = m->object();
        Part part;
        part.offset = toCar * o.localToWorld();
        for (std::size_t w = 0; w < wheels.size(); ++w) {
            // A part belongs to a wheel when the wheel's model is the part's own object or one
            // above it, below the car's root. Parts that find no such model keep wheel -1 and ride
            // on the body.
            const SceneObject* model = wheels[w]->model.get();
            for (const SceneObject* up = &o; model && up && up != &root; up = up->parent())
                if (up == model) {
                    part.wheel = static_cast<int>(w);
                    // The offset must be taken from the same pose that record() stores, which is
                    // the simulation's; the model's own transform stands in only when the car has
                    // no simulation.
                    const Pose at = car.sim() ? car.sim()->wheelPose(static_cast<int>(w))
                                              : Pose{model->position(), model->rotation()};
                    part.offset = glm::inverse(poseMatrix(at.position, at.rotation)) * o.localToWorld();
                }
        }
        SceneObject& copy = scene.createObject(o.name(), &standIn);
        auto& r = copy.AddComponent<MeshRenderer>();
        r.mesh = m->mesh;
        r.params = m->params;
        r.materials = m->materials;
        r.castShadows = m->castShadows;
        r.uvScale = m->uvScale;
        r.shapedBy = m->object().GetComponentInParent<VehicleModel>();
        part.object = &copy;
        parts_.push_back(part);
        copied.push_back(m);
    }
    return copied;
}

void StandIn::pose(const glm::mat4& body, const std::function<Pose(std::size_t)>& wheel) const {
    const SceneObject* root = root_.get();
    if (!root) return;
    const glm::mat4 toRoot = glm::inverse(root->localToWorld());
    for (const Part& part : parts_) {
        SceneObject* o = part.object.get();
        if (!o) continue;
        glm::mat4 world = body * part.offset;
        if (part.wheel >= 0) {
            const Pose w = wheel(static_cast<std::size_t>(part.wheel));
            // Read from right to left: part to wheel, wheel to car, car to world.
            world = body * poseMatrix(w.position, w.rotation) * part.offset;
        }
        glm::vec3 scale, at, skew;
        glm::quat rot;
        glm::vec4 persp;
        // The object takes a position, a rotation and a scale; skew and perspective from the
        // matrix are dropped.
        glm::decompose(toRoot * world, scale, rot, at, skew, persp);
        o->setLocalPosition(at);
        o->setLocalRotation(rot);
        o->setLocalScale(scale);
    }
}

// Does no harm when nothing was built or the root is already gone. The part list is emptied too,
// so a later pose() has nothing to move.
void StandIn::destroy(Scene& scene) {
    if (SceneObject* o = root_.get()) scene.destroy(*o);
    root_ = nullptr;
    parts_.clear();
}

std::vector<MeshRenderer*> StandIn::renderers() const {
    std::vector<MeshRenderer*> out;
    for (const Part& p : parts_)
        if (SceneObject* o = p.object.get())
            if (MeshRenderer* r = o->GetComponent<MeshRenderer>()) out.push_back(r);
    return out;
}

VehicleController* InstantReplay::liveCar() {
    VehicleSceneManager* m = scene().manager<VehicleSceneManager>();
    return m ? m->playerVehicle.get() : nullptr;
}

// Records first and counts after, so a touch heard from here on carries the number the next call
// records under. The counter also runs on when record() finds no active car; the gap this leaves
// makes addPose() start the track over when the car is back.
void InstantReplay::FixedUpdate() {
    record();
    ++state_->steps;
}

// The pose before this step is the one after the last.
void InstantReplay::record() {
    State& s = *state_;
    VehicleController* car = liveCar();
    if (!car || !car->object().activeInHierarchy()) return;
    // Another car means another run: its poses cannot be blended with the old ones, and the bump
    // count starts again along with the emptied track.
    if (s.car.get() != car) {
        s.track.clear();
        s.promptedBumps = 0;
        s.car = car;
    }
    const SceneObject& o = car->object();
    std::vector<Pose> wheels;
    if (VehicleSim* sim = car->sim()) {
        // The simulation gives wheels in the world, the track keeps them in the car's frame, so
        // playback can hang them on any body pose. For an unturned car at x = 10, a wheel at x =
        // 10.8 is stored at 0.8. A car without a simulation is recorded with no wheels.
        const glm::quat toCar = glm::inverse(o.rotation());
        for (int i = 0; i < sim->wheelCount(); ++i) {
            const Pose w = sim->wheelPose(i);
            wheels.push_back({toCar * (w.position - o.position()), toCar * w.rotation});
        }
    }
    s.track.addPose(s.steps, {o.position(), o.rotation(), static_cast<float>(time().time)}, wheels);
}

void InstantReplay::noteContact(const Component& car, const Collision& c) {
    State& s = *state_;
    // Ignored are touches without a collider, those heard while the viewer is open and those of an
    // object other than the recorded car. Until record() has run once there is no recorded car, so
    // nothing is noted before the first pose.
    if (!c.collider || s.open || &car.object() != (s.car ? &s.car->object() : nullptr)) return;
    TrackContact t;
    // If FixedUpdate() has just stored step 41, the counter stands at 42. The touch is kept as 42,
    // record() below stores pose 42 at once, and the next FixedUpdate() writes that pose again.
    t.step = s.steps;
    t.time = static_cast<float>(time().time);
    t.other = c.gameObject().name();
    t.bump = c.gameObject().CompareTag("Hurdle");
    t.point = c.point;
    t.normal = c.normal;
    t.car = shapesUnder(car.object());
    // A rigid body meets as all its colliders; a collider without one is a body of its own.
    if (c.rigidbody)
        t.hit = shapesUnder(c.rigidbody->object());
    else if (auto v = colliderOverlay(*c.collider))
        t.hit.push_back(std::move(*v));
    s.track.addContact(std::move(t));
    // The pose the contact shows, taken now: the next step would take it too late for a viewer
    // opened before it.
    record();
}

bool InstantReplay::holdsKeys() const {
    return state_->open || state_->toggledFrame == time().frameCount;
}

// Comparing doubles exactly works because advance(), StepBack() and StepForward() leave the cursor
// on whole numbers at a contact. Paused by hand at 41.6, a contact at 42 does not count. Of
// several contacts in one step the earliest noted is returned.
const TrackContact* InstantReplay::frozenContact() const {
    const State& s = *state_;
    if (!s.open || s.playing) return nullptr;
    for (const TrackContact& c : s.track.contacts())
        if (static_cast<double>(c.step) == s.at) return &c;
    return nullptr;
}

void InstantReplay::Update() {
    State& s = *state_;
    if (!s.open) {
        const double now = time().unscaledTime;
        std::size_t bumps = 0;
        for (const TrackContact& c : s.track.contacts()) bumps += c.bump ? 1 : 0;
        GameManager* gm = scene().manager<GameManager>();
        const bool driving = gm && gm->clockRunning() && !gm->gamePause;
        // A bump is marked as prompted even when the clock is not running or the game is paused,
        // so it does not bring up a late prompt once driving goes on. A further bump while the
        // prompt shows extends its time.
        if (bumps > s.promptedBumps) {
            s.promptedBumps = bumps;
            if (driving) s.promptUntil = now + promptSeconds;
        }
        setActive(prompt, driving && now < s.promptUntil);
        // Wider than the prompt's condition: a run that has ended can still be watched.
        const bool watchable = gm && (gm->clockRunning() || gm->ended()) && !gm->gamePause;
        if (watchable && s.toggledFrame != time().frameCount &&
            Engine::current().input().actionDown(Action::Replay))
            WatchAgain();
        return;
    }
    // Keys are skipped in the frame the viewer was opened, otherwise the replay press that opened
    // it could close it again at once.
    if (s.toggledFrame != time().frameCount) keys();
    if (!s.open) return;
    // Real time, since the game itself is paused while the viewer is open.
    advance(time().unscaledDeltaTime);
    pose();
    showTexts();
}

void InstantReplay::keys() {
    const Input& in = Engine::current().input();
    // Closing returns at once, so no other key of this frame acts on a closed viewer.
    if (in.GetKeyDown(Key::Escape) || in.actionDown(Action::Replay)) {
        Close();
        return;
    }
    if (in.GetKeyDown(Key::Space) || in.GetKeyDown(Key::Return)) PlayPause();
    // The D-pad comes as the arrow keys; a stick pushed is the steering action.
    if (in.actionDown(Action::Left) || in.GetKeyDown(Key::Left)) StepBack();
    if (in.actionDown(Action::Right) || in.GetKeyDown(Key::Right)) StepForward();
    if (in.GetKeyDown(Key::Num1)) setSpeed(0);
    if (in.GetKeyDown(Key::Num2)) setSpeed(1);
    if (in.GetKeyDown(Key::Num3)) setSpeed(2);
    // Goes from 0 to 1 to 2 and back to 0; from the initial full speed the first press gives the
    // slowest.
    if (in.GetPadButtonDown(PadButton::RightShoulder)) setSpeed((state_->speed + 1) % 3);
    if (in.GetKeyDown(Key::T) || in.actionDown(Action::Camera)) TopView();
}

// Plays on at the chosen speed, stopping at each contact it reaches and at the end.
void InstantReplay::advance(float realSeconds) {
    State& s = *state_;
    if (!s.playing || s.track.empty()) return;
    const double from = s.at;
    // Real seconds become steps: a frame of 0.016 s at speed 0.25 with a step of 0.02 s moves the
    // cursor 0.2 steps. The lower bound keeps a step length of zero from dividing.
    const double to = from + static_cast<double>(realSeconds * speed()) /
                                 static_cast<double>(std::max(time().fixedDeltaTime, 1e-4f));
    for (const TrackContact& c : s.track.contacts()) {
        const auto step = static_cast<double>(c.step);
        // The start is excluded and the end included: Play on a frozen contact moves off it, and a
        // contact reached exactly still stops. Contacts are stored in step order, so the first
        // match is the nearest even when a long frame spans several.
        if (step > from && step <= to) {
            s.at = step;
            s.playing = false;
            return;
        }
    }
    s.at = std::min(to, static_cast<double>(s.track.lastStep()));
    if (s.at >= static_cast<double>(s.track.lastStep())) s.playing = false;
}

void InstantReplay::WatchAgain() {
    State& s = *state_;
    // Refuses a second toggle within one frame, so a press that closed the viewer cannot also open
    // it.
    if (s.open || s.toggledFrame == time().frameCount) return;
    record();  // the pose now, after the last step
    if (s.track.empty() || !s.car) return;
    open();
}

// Expects a track that is not empty and a live car, both checked by WatchAgain().
void InstantReplay::open() {
    State& s = *state_;
    Engine& engine = Engine::current();
    s.open = true;
    s.toggledFrame = time().frameCount;
    // Must be read before the pause is set, or Close() would leave a running game paused.
    s.wasPaused = engine.paused();
    engine.setPaused(true);
    if (GameManager* gm = scene().manager<GameManager>())
        if (Sounds* snd = gm->sounds.get()) snd->SoundOff();
    // Start shortly before the last contact, or at the start of a run without any.
    const auto& contacts = s.track.contacts();
    // The lead in whole steps, so that playback starts on a recorded pose: 2.5 s at 0.02 s is 125
    // steps. A last contact at step 300 starts at 175; one at step 80 of a track from step 0 is
    // held at 0.
    const double lead = static_cast<double>(leadSeconds / std::max(time().fixedDeltaTime, 1e-4f));
    s.at = contacts.empty() ? static_cast<double>(s.track.firstStep())
                            : std::max(static_cast<double>(s.track.firstStep()),
                                       static_cast<double>(contacts.back().step) - std::floor(lead));
    s.playing = true;
    for (Canvas* c : scene().findComponents<Canvas>())
        if (c->isActiveAndEnabled() && &c->object() != &object()) {
            c->setEnabled(false);
            s.hiddenCanvases.push_back(c);
        }
    setActive(prompt, false);
    setActive(panel, true);
    // Half the x size of the widest box collider. Without a box it stays zero and the strip's two
    // edges fall on the centre line.
    s.halfWidth = 0.0f;
    for (const gfx::ColliderOverlay& v : shapesUnder(s.car->object()))
        if (v.shape == gfx::ColliderShape::Box) s.halfWidth = std::max(s.halfWidth, v.size.x * 0.5f);
    buildStandIn();
    // The camera is made at the first opening, switched off by Close() and used again at the next.
    if (!s.camera) {
        SceneObject& cam = scene().createObject("Replay Camera");
        cam.AddComponent<Camera>().depth = kReplayCameraDepth;
        s.camera = &cam;
    }
    s.camera->SetActive(true);
    // Update() returns right after opening, so the first picture and its texts are set here.
    pose();
    showTexts();
}

void InstantReplay::Close() {
    State& s = *state_;
    if (!s.open) return;
    s.open = false;
    s.playing = false;
    // Marks this frame as the viewer's in holdsKeys(), though it is no longer open.
    s.toggledFrame = time().frameCount;
    Engine::current().setPaused(s.wasPaused);
    if (GameManager* gm = scene().manager<GameManager>())
        if (Sounds* snd = gm->sounds.get(); snd && !s.wasPaused) snd->SoundOn();
    // The lists hold references that may have run empty in the meantime, hence the check on each
    // canvas and part.
    for (auto& c : s.hiddenCanvases)
        if (Canvas* canvas = c.get()) canvas->setEnabled(true);
    s.hiddenCanvases.clear();
    for (auto& m : s.hiddenParts)
        if (MeshRenderer* r = m.get()) r->setEnabled(true);
    s.hiddenParts.clear();
    s.standIn.destroy(scene());
    setActive(s.camera, false);
    setActive(panel, false);
}

// Torn down with its scene, there is nothing left to put back but the engine's pause.
void InstantReplay::OnDestroy() {
    if (state_->open) Engine::current().setPaused(state_->wasPaused);
}

void InstantReplay::PlayPause() {
    State& s = *state_;
    if (!s.open) return;
    if (!s.playing && s.at >= static_cast<double>(s.track.lastStep()))
        s.at = static_cast<double>(s.track.firstStep());  // played out: from the start again
    s.playing = !s.playing;
}

void InstantReplay::StepBack() {
    State& s = *state_;
    if (!s.open) return;
    s.playing = false;
    // From between two steps it goes to the earlier one, from a whole step to the one before: 10.4
    // gives 10, and 10 gives 9. Either way the cursor ends on a whole step, which frozenContact()
    // needs.
    s.at = std::max(static_cast<double>(s.track.firstStep()), std::ceil(s.at) - 1.0);
}

void InstantReplay::StepForward() {
    State& s = *state_;
    if (!s.open) return;
    s.playing = false;
    // The mirror of StepBack(): both 10.4 and 10 give 11, held at the last step.
    s.at = std::min(static_cast<double>(s.track.lastStep()), std::floor(s.at) + 1.0);
}

void InstantReplay::setSpeed(int i) {
    // Keeps the index inside the three entries of kSpeeds.
    state_->speed = std::clamp(i, 0, 2);
}

void InstantReplay::TopView() {
    // Only the choice changes here; the next pose() moves the camera. Like the speed, it is not
    // reset when the viewer opens or closes.
    state_->top = !state_->top;
}

// The live car's drawn parts copied under it, posed from the track; the live ones are hidden
// meanwhile. Under the car, its vehicle model still shapes the copied body parts.
void InstantReplay::buildStandIn() {
    State& s = *state_;
    VehicleController* car = s.car.get();
    if (!car) return;
    for (MeshRenderer* m : s.standIn.build(scene(), *car, "Replay Car", &car->object())) {
        // Hidden only after build() has copied it, and listed so that Close() can show exactly
        // these parts again.
        m->setEnabled(false);
        s.hiddenParts.push_back(m);
    }
}

void InstantReplay::pose() {
    State& s = *state_;
    if (!s.car || !s.standIn.root()) return;
    const TrackPose p = s.track.poseAt(s.at);
    s.standIn.pose(poseMatrix(p.position, p.rotation),
                   [&](std::size_t w) { return s.track.wheelAt(s.at, w); });
    if (SceneObject* cam = s.camera.get()) {
        const glm::vec3 forward = p.rotation * glm::vec3(0, 0, 1);
        // The heading without pitch or roll, so the camera stays level when the car tips over. If
        // the car points straight up or down, hardly any length is left to normalise, and the
        // world's z axis is used.
        glm::vec3 flat(forward.x, 0.0f, forward.z);
        flat = glm::dot(flat, flat) > 1e-6f ? glm::normalize(flat) : glm::vec3(0, 0, 1);
        if (s.top) {
            // Straight down with the car's heading up the screen.
            const glm::vec3 look(0, -1, 0), up = flat, side = glm::cross(up, look);
            // The three axes must form a proper rotation. For heading (0, 0, 1) the cross product
            // gives side (1, 0, 0), and side cross up is (0, -1, 0), the look direction again.
            cam->setPositionAndRotation(p.position + glm::vec3(0, kTopHeight, 0),
                                        glm::quat_cast(glm::mat3(side, up, look)));
        } else {
            // For a car at the origin heading along z, the camera stands at (0, 4, -8) and looks
            // at (0, 0.8, 0).
            const glm::vec3 from = p.position - flat * 8.0f + glm::vec3(0, 4.0f, 0);
            cam->setPositionAndRotation(from, lookRotation(from, p.position + glm::vec3(0, 0.8f, 0)));
        }
    }
}

void InstantReplay::showTexts() {
    const State& s = *state_;
    const TrackPose p = s.track.poseAt(s.at);
    // Times count from the oldest pose still held, so once the track has dropped early poses the
    // clock starts at the first one left.
    const float start = s.track.poseAt(static_cast<double>(s.track.firstStep())).time;
    const float end = s.track.poseAt(static_cast<double>(s.track.lastStep())).time;
    if (Text* t = clockText.get()) t->text = seconds(p.time - start) + " / " + seconds(end - start);
    if (Text* t = speedText.get())
        t->text = s.speed == 0 ? "\u00d70.25" : s.speed == 1 ? "\u00d70.5" : "\u00d71";
    if (Text* t = playLabel.get()) t->text = s.playing ? "Pause" : "Play";
    if (Text* t = viewLabel.get()) t->text = s.top ? "Chase view" : "Top view";
    const TrackContact* c = frozenContact();
    if (Text* t = contactText.get()) t->text = c ? (c->bump ? "Bump: " : "Contact: ") + c->other : "";
    setActive(contactPanel, c != nullptr);
}

void InstantReplay::addOverlays(gfx::RenderList& out) const {
    const State& s = *state_;
    if (!s.open || s.track.empty()) return;
    // The swept path: the car's track and the two sides of the strip its body swept, in amber up
    // to the moment shown, the rest of the run in grey.
    const std::int64_t first = s.track.firstStep(), last = s.track.lastStep();
    // A full track spans 14999 steps, which gives a stride of 9 and some 1670 sampled points;
    // shorter than 3000 steps, each step is drawn.
    const std::int64_t stride =
        std::max<std::int64_t>(1, (last - first) / static_cast<std::int64_t>(kPathPoints));
    gfx::ColliderOverlay driven, left, right, ahead;
    driven.shape = left.shape = right.shape = ahead.shape = gfx::ColliderShape::Path;
    driven.colour = left.colour = right.colour = kAmber;
    left.colour.a = right.colour.a = 0.6f;
    ahead.colour = kAhead;
    const glm::vec3 lift(0, kPathLift, 0);
    // Gives the centre of the car and the two edges of its strip at a moment, all lifted off the
    // ground. The edges follow the car's own x axis, so they turn and tilt with it.
    const auto along = [&](double at) {
        const TrackPose p = s.track.poseAt(at);
        const glm::vec3 side = p.rotation * glm::vec3(s.halfWidth, 0, 0);
        return std::array{p.position + lift, p.position + side + lift, p.position - side + lift};
    };
    for (std::int64_t i = first; i <= last; i += stride) {
        const auto at = along(static_cast<double>(i));
        if (static_cast<double>(i) > s.at) {
            ahead.triangles.push_back(at[0]);
            continue;
        }
        driven.triangles.push_back(at[0]);
        left.triangles.push_back(at[1]);
        right.triangles.push_back(at[2]);
    }
    // The exact moment shown ends the driven lines and begins the one ahead, so they meet at the
    // car. With stride 9 from step 0 and the cursor at 100.5, the driven part runs 99, 100.5 and
    // the rest 100.5, 108.
    const auto now = along(s.at);
    driven.triangles.push_back(now[0]);
    left.triangles.push_back(now[1]);
    right.triangles.push_back(now[2]);
    ahead.triangles.insert(ahead.triangles.begin(), now[0]);
    // The stride may jump over the last step, so the end of the run is added explicitly.
    if (static_cast<double>(last) > s.at) ahead.triangles.push_back(along(static_cast<double>(last))[0]);
    for (auto* path : {&driven, &left, &right, &ahead}) out.colliders.push_back(std::move(*path));
    // The marks cover the whole track, also contacts still ahead of the cursor.
    for (const TrackContact& c : s.track.contacts()) {
        gfx::ColliderOverlay mark;
        mark.shape = gfx::ColliderShape::Sphere;
        mark.centre = c.point;
        mark.size = glm::vec3(0.12f);
        mark.colour = c.bump ? kRed : kAmber;
        out.colliders.push_back(std::move(mark));
    }
    if (const TrackContact* c = frozenContact()) {
        // Copied by value, because the colour is set on the copy while the track's contact stays
        // as recorded.
        for (gfx::ColliderOverlay v : c->car) {
            v.colour = kBlue;
            out.colliders.push_back(std::move(v));
        }
        for (gfx::ColliderOverlay v : c->hit) {
            v.colour = kRed;
            out.colliders.push_back(std::move(v));
        }
        gfx::ColliderOverlay point;
        point.shape = gfx::ColliderShape::Sphere;
        point.centre = c->point;
        point.size = glm::vec3(0.25f);
        point.colour = kWhite;
        out.colliders.push_back(std::move(point));
        gfx::ColliderOverlay normal;
        normal.shape = gfx::ColliderShape::Path;
        // A line from the contact point, 1.5 times the normal long.
        normal.triangles = {c->point, c->point + c->normal * 1.5f};
        normal.colour = kWhite;
        out.colliders.push_back(std::move(normal));
    }
}

void addInstantReplayOverlays(Scene& scene, gfx::RenderList& out) {
    if (InstantReplay* r = scene.manager<InstantReplay>()) r->addOverlays(out);
}

// setSpeed() takes an index and is not registered; the three Speed methods reach it with fixed
// ones.
void registerInstantReplayComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<InstantReplay>("InstantReplay")
        .field("panel", &InstantReplay::panel)
        .field("prompt", &InstantReplay::prompt)
        .field("contactPanel", &InstantReplay::contactPanel)
        .field("clockText", &InstantReplay::clockText)
        .field("speedText", &InstantReplay::speedText)
        .field("contactText", &InstantReplay::contactText)
        .field("playLabel", &InstantReplay::playLabel)
        .field("viewLabel", &InstantReplay::viewLabel)
        .field("promptSeconds", &InstantReplay::promptSeconds)
        .field("leadSeconds", &InstantReplay::leadSeconds)
        .method("WatchAgain", &InstantReplay::WatchAgain)
        .method("Close", &InstantReplay::Close)
        .method("PlayPause", &InstantReplay::PlayPause)
        .method("StepBack", &InstantReplay::StepBack)
        .method("StepForward", &InstantReplay::StepForward)
        .method("SpeedQuarter", &InstantReplay::SpeedQuarter)
        .method("SpeedHalf", &InstantReplay::SpeedHalf)
        .method("SpeedFull", &InstantReplay::SpeedFull)
        .method("TopView", &InstantReplay::TopView);
}

}  // namespace ts
