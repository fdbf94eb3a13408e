// The two hit handlers of a vehicle: `Vehicle` counting hurdle contacts into damage images and the
// game manager's hurdle damage, and `Fail` with its lives, blinking obstacles, vibration, freeze
// and the failed level three seconds later.
#include <array>
#include <vector>

#include "controls/camera_manager.h"
#include "controls/fail.h"
#include "controls/vehicle_hits.h"
#include "controls_scene.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/animation/animation.h"
#include "platform/core/services.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"

namespace ts {
namespace {

using Shown = std::array<bool, 3>;

// Reads each object's own active flag, not whether its parents are active, so the answer depends
// only on what the code under test did to that image.
Shown shown(const std::array<SceneObject*, 3>& images) {
    return {images[0]->activeSelf(), images[1]->activeSelf(), images[2]->activeSelf()};
}

// ---- Vehicle ------------------------------------------------------------------------------------

struct VehicleHit {
    float at;      // game time of the contact
    int count;     // `count` after it
    Shown images;  // damage images still shown
    bool damage;   // the hurdle went to the game manager
};

// One sequence of contacts, all with the same cone. The times must rise, since the test moves the
// game clock on to each one before making the contact.
struct VehicleCase {
    const char* name;
    std::vector<VehicleHit> hits;
};

// Runs a car with `Vehicle` beside a real game manager and camera manager. The contacts are made
// by hand, so every test decides exactly when each one comes.
class VehicleHitTest : public ControlsScene {
  protected:
    // `images` is pasted into the scene as raw JSON, so a test can pass a list with a null in it.
    // The car's entry names no game manager; the frame at the end gives `Vehicle` the chance to
    // find it by itself.
    void loadVehicle(const std::string& images = R"(["i0", "i1", "i2"])") {
        load(
            R"({"name": "Manager", "id": "gm", "components": [{"type": "GameManager", "cameraManager": "cams"}]},
                {"name": "Cameras", "id": "cams", "components": [{"type": "CameraManager", "gameManager": "gm"}]},
                {"name": "Image 0", "id": "i0"}, {"name": "Image 1", "id": "i1"}, {"name": "Image 2", "id": "i2"},
                {"name": "Car", "components": [{"type": "Vehicle", "images": )" +
            images + R"(}]},
                {"name": "Cone", "tag": "Hurdle", "position": [10, 0, 0], "components": [{"type": "BoxCollider"}]},
                {"name": "Crate", "tag": "Hurdles", "position": [-10, 0, 0], "components": [{"type": "BoxCollider"}]})");
        engine.frame(kFrame);
    }
    // Calls the handler directly with the obstacle's collider and a null second field. Cone and
    // crate stand 10 units to either side of the car, so the physics adds no contacts of its own
    // to the count.
    void contact(const std::string& with) {
        Collision c{&comp<BoxCollider>(with), nullptr};
        comp<Vehicle>("Car").OnCollisionEnter(c);
    }
    // Whether the game manager was handed a hurdle since the last ask.
    bool damageReported() {
        // The evidence is indirect: a hurdle handed over leaves a pending "GameOver" call on the
        // camera manager. Cancelling it makes the next answer tell of new contacts only, and keeps
        // the game over from arriving while later contacts are still being tried. Asking therefore
        // changes the state, so ask once per contact.
        CameraManager& cams = comp<CameraManager>("Cameras");
        const bool asked = cams.IsInvoking("GameOver");
        cams.CancelInvoke();
        return asked;
    }
    Shown images() { return shown({&obj("Image 0"), &obj("Image 1"), &obj("Image 2")}); }
};

class VehicleHits : public VehicleHitTest, public ::testing::WithParamInterface<VehicleCase> {};

TEST_P(VehicleHits, HurdleContactsHideImagesAndTheThirdDamages) {
    loadVehicle();
    // Nothing in the scene data sets this reference, so it must have been found during the first
    // frame.
    EXPECT_EQ(comp<Vehicle>("Car").gameManager.get(), &comp<GameManager>("Manager"));
    int n = 0;
    for (const VehicleHit& h : GetParam().hits) {
        SCOPED_TRACE("contact " + std::to_string(++n));
        // The clock has to reach the contact's time first, because whether the guard is still on
        // decides if the contact damages or only counts.
        runUntil(h.at);
        contact("Cone");
        EXPECT_EQ(comp<Vehicle>("Car").count, h.count);
        EXPECT_EQ(images(), h.images);
        EXPECT_EQ(damageReported(), h.damage);
    }
}

constexpr Shown kAllHidden{false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Counts, VehicleHits,
    ::testing::Values(
        // The contacts in the guard raise the count past 2: no later contact damages again.
        VehicleCase{"FirstToFifthContact",
                    {{0.1f, 1, {false, false, true}, false},
                     {0.2f, 2, kAllHidden, false},
                     {0.3f, 2, kAllHidden, true},
                     {0.4f, 3, kAllHidden, false},
                     {4.0f, 4, kAllHidden, false}}},
        // No contact during the guard: the next one after it damages again.
        VehicleCase{"GuardPassesUntouched",
                    {{0.1f, 1, {false, false, true}, false},
                     {0.2f, 2, kAllHidden, false},
                     {0.3f, 2, kAllHidden, true},
                     {3.4f, 2, kAllHidden, true},
                     {3.5f, 3, kAllHidden, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The crate's tag is "Hurdles", one letter more than the cone's "Hurdle": the tag has to match as
// a whole. `Fail` is the handler that reacts to "Hurdles".
TEST_F(VehicleHitTest, OtherTagsAreIgnoredAndMissingImagesSkipped) {
    loadVehicle(R"(["i0", null, "i2"])");
    contact("Crate");
    EXPECT_EQ(comp<Vehicle>("Car").count, 0);
    EXPECT_EQ(images(), (Shown{true, true, true}));
    contact("Cone");
    // With a full list the first contact hides the images at index 0 and 1. Here index 1 is null,
    // so the object Image 1 is in the scene but not in the list and stays shown throughout.
    EXPECT_EQ(images(), (Shown{false, true, true}));
    contact("Cone");
    // The null keeps its place in the list: the last image still goes with the second contact, not
    // with the first.
    EXPECT_EQ(images(), (Shown{false, true, false}));
}

// ---- Fail ---------------------------------------------------------------------------------------

// The car with `Fail`, its three lives, its eight parts (the damage part last), its effects, and
// obstacles: a cone and a drum ("Hurdles"), a gate with an animator and a post without ("barrier").
std::string failCar(int parts = 8, const char* stars = R"(["s0", "s1", "s2"])") {
    // The parts become the car's children in number order, so part i is child i. `stars` is pasted
    // in as raw JSON, like the images of `loadVehicle`.
    std::string children;
    for (int i = 0; i < parts; ++i)
        children += std::string(i ? ", " : "") + R"({"name": "Part )" + std::to_string(i) + R"("})";
    return R"({"name": "Star 0", "id": "s0"}, {"name": "Star 1", "id": "s1"}, {"name": "Star 2", "id": "s2"},
              {"name": "Hit FX", "id": "hitfx", "active": false}, {"name": "Fail FX", "id": "failfx", "active": false},
              {"name": "Car", "id": "car", "position": [0, 0.7, 0], "components": [
                  {"type": "Rigidbody", "mass": 1000}, {"type": "BoxCollider", "size": [1.8, 1.2, 4]},
                  {"type": "AudioSource", "clip": "crash"},
                  {"type": "Fail", "image_stars": )" +
           std::string(stars) + R"(, "hit_effects": "hitfx", "fail_effects": "failfx"}],
               "children": [)" +
           children + R"(]},
              {"name": "Cone", "tag": "Hurdles", "position": [20, 0, 0],
               "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer"}]},
              {"name": "Drum", "tag": "Hurdles", "position": [30, 0, 0],
               "components": [{"type": "BoxCollider"}, {"type": "MeshRenderer"}]},
              {"name": "Gate", "tag": "barrier", "position": [40, 0, 0],
               "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Animator"}]},
              {"name": "Post", "tag": "barrier", "position": [50, 0, 0],
               "components": [{"type": "BoxCollider", "isTrigger": true}]})";
}

// Drives `Fail` on a car whose obstacles stand 20 units away or more, so that hits come from `hit`
// alone unless a test builds its own contacts.
class FailTest : public ControlsScene {
  protected:
    // The frame lets the components start and moves the clock to about 0.02, which is when a hit
    // made straight after loading takes place. The end times checked below are counted from there.
    void loadFail(const std::string& objects) {
        load(objects);
        engine.frame(kFrame);
        setUpMaterials();
    }
    // Each paint has its own name, which is how `paint` tells the override from an obstacle's own
    // material.
    void setUpMaterials() {
        fail().override_material = {material("Blink Red")};
        comp<MeshRenderer>("Cone").materials = {material("Cone Orange")};
        comp<MeshRenderer>("Drum").materials = {material("Drum Blue")};
    }
    Fail& fail() { return comp<Fail>("Car"); }
    // Picks the handler that the physics would use: barriers are triggers, hurdles are solid. The
    // call is direct, so its effects can be checked at once without running a frame. The obstacle
    // must have a `BoxCollider`.
    void hit(const std::string& obstacle) {
        SceneObject& o = obj(obstacle);
        if (o.CompareTag("barrier")) {
            fail().OnTriggerEnter(*o.GetComponent<BoxCollider>());
        } else {
            Collision c{o.GetComponent<BoxCollider>(), nullptr};
            fail().OnCollisionEnter(c);
        }
    }
    const std::string& paint(const std::string& obstacle) {
        return comp<MeshRenderer>(obstacle).materials.at(0)->name;
    }
    // The paint of the obstacle at each of these game times.
    std::vector<std::string> paintAt(const std::string& obstacle, std::initializer_list<float> times) {
        // Sampling moves the game on, so the times must rise and the clock stands at the last of
        // them afterwards.
        std::vector<std::string> out;
        for (float t : times) {
            runUntil(t);
            out.push_back(paint(obstacle));
        }
        return out;
    }
    Shown stars() { return shown({&obj("Star 0"), &obj("Star 1"), &obj("Star 2")}); }
    // The freeze shows as the car's body having become kinematic.
    bool frozen() { return comp<Rigidbody>("Car").isKinematic(); }
};

// What a hit leaves behind: the life images still shown, whether the car is frozen, and whether
// the eighth part and the two effects are active.
struct FailHit {
    Shown stars;
    bool frozen, damagePart, hitFx, failFx;
};
// After the first, second, ... fifth hit, whatever was hit.
const std::array<FailHit, 5> kAfterHit = {{
    {{false, true, true}, false, true, true, false},
    {{false, false, true}, false, true, true, false},
    {{false, false, false}, false, true, true, false},
    {{false, false, false}, true, false, false, true},
    {{false, false, false}, true, false, false, true},
}};

struct FailCase {
    const char* name;
    std::array<const char*, 5> obstacles;
    std::array<int, 5> vibrations;  // per hit
};

class FailHits : public FailTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailHits, LivesGoFromTheFirstAndTheFourthHitFreezes) {
    loadFail(failCar());
    EXPECT_EQ(Fail::instance.get(), &fail());
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("hit " + std::to_string(i + 1) + " on " + GetParam().obstacles[i]);
        // Taken anew before each hit, so the difference below belongs to that hit alone.
        const int before = app().vibrations();
        hit(GetParam().obstacles[i]);
        const FailHit& e = kAfterHit[i];
        EXPECT_EQ(stars(), e.stars);
        EXPECT_EQ(frozen(), e.frozen);
        EXPECT_EQ(obj("Part 7").activeSelf(), e.damagePart);
        // The fourth hit comes only 0.3 seconds after the first, well within the hit effect's 1.5
        // seconds. That hit itself must turn the effect off, as no timer has run out yet.
        EXPECT_EQ(obj("Hit FX").activeSelf(), e.hitFx);
        EXPECT_EQ(obj("Fail FX").activeSelf(), e.failFx);
        EXPECT_EQ(app().vibrations() - before, GetParam().vibrations[i]);
        EXPECT_TRUE(comp<AudioSource>("Car").isPlaying());
        // Hits are still counted after the freeze: the fifth one brings this to 5.
        EXPECT_EQ(fail().hitsCounted(), static_cast<int>(i + 1));
        run(0.1f);
    }
    EXPECT_TRUE(obj("Part 6").activeSelf());
    // Three seconds after the fourth hit is 3.32, between the two checks. The fifth hit, at about
    // 0.42, must not start the time again, or the effect would last beyond 3.4.
    runUntil(3.3f);  // the fourth hit came at 0.32
    EXPECT_TRUE(obj("Fail FX").activeSelf());
    runUntil(3.4f);
    EXPECT_FALSE(obj("Fail FX").activeSelf());
}

// A hurdle vibrates once and a barrier twice, with or without an animator. Hitting the same
// obstacle again costs a life just as a new one does.
INSTANTIATE_TEST_SUITE_P(
    Hits, FailHits,
    ::testing::Values(
        FailCase{"Hurdles", {"Cone", "Cone", "Drum", "Cone", "Drum"}, {1, 1, 1, 1, 1}},
        FailCase{"BarrierWithoutAnimator", {"Post", "Post", "Post", "Post", "Post"}, {2, 2, 2, 2, 2}},
        FailCase{"Mixed", {"Cone", "Gate", "Post", "Drum", "Gate"}, {1, 2, 2, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The hit comes at about 0.02, so the effect ends at about 1.52, between the two checks.
TEST_F(FailTest, HitEffectsShowForOneAndAHalfSeconds) {
    loadFail(failCar());
    hit("Cone");
    runUntil(1.5f);
    EXPECT_TRUE(obj("Hit FX").activeSelf());
    runUntil(1.6f);
    EXPECT_FALSE(obj("Hit FX").activeSelf());
}

// Hit at about 0.02, the animator is back at about 3.02, between the last two checks.
TEST_F(FailTest, ABarrierWithAnAnimatorPausesItForThreeSeconds) {
    loadFail(failCar());
    const int before = app().vibrations();
    hit("Gate");
    EXPECT_EQ(app().vibrations() - before, 2);
    EXPECT_FALSE(comp<Animator>("Gate").enabled());
    runUntil(3.0f);
    EXPECT_FALSE(comp<Animator>("Gate").enabled());
    runUntil(3.1f);
    EXPECT_TRUE(comp<Animator>("Gate").enabled());
}

// The list is both too short and has a hole, yet the freeze still comes: it follows the number of
// hits, not the images. The five hits are made with no time between them, so no pause is needed
// for each to count.
TEST_F(FailTest, MissingLivesAndAMissingDamagePartAreSkipped) {
    loadFail(failCar(3, R"(["s0", null])"));
    for (int i = 0; i < 5; ++i) hit("Cone");
    EXPECT_FALSE(obj("Star 0").activeSelf());
    EXPECT_TRUE(obj("Star 1").activeSelf());  // never in the list
    // Part 2 is the last of three children and stays, so the damage part is chosen by its place as
    // eighth child and not by being last.
    EXPECT_TRUE(obj("Part 2").activeSelf());
    EXPECT_TRUE(frozen());
    EXPECT_TRUE(obj("Fail FX").activeSelf());
}

// The paint changes every half second. Had the first chain, begun at 0.02, kept running, the cone
// would be orange at 0.6 already. Had the re-hit taken the paint then on show for the cone's own,
// orange would never return.
TEST_F(FailTest, AReHitBlinksWithTheObstaclesOwnPaintOnOneChain) {
    loadFail(failCar());
    hit("Cone");
    EXPECT_EQ(paint("Cone"), "Blink Red");
    runUntil(0.25f);
    hit("Cone");  // still showing the override
    // One chain, restarted by the re-hit: own paint from 0.75, the override from 1.25, and so on.
    EXPECT_EQ(
        paintAt("Cone", {0.6f, 1.1f, 1.6f, 2.1f, 2.6f}),
        (std::vector<std::string>{"Blink Red", "Cone Orange", "Blink Red", "Cone Orange", "Blink Red"}));
}

TEST_F(FailTest, ALaterHitMovesTheBlinkAndLeavesTheEarlierObstacleAsItWas) {
    loadFail(failCar());
    hit("Cone");
    runUntil(0.7f);  // the cone shows its own paint again
    hit("Drum");
    EXPECT_EQ(paint("Drum"), "Blink Red");
    EXPECT_EQ(fail().blinking(), &obj("Drum"));
    // Hit at 0.7, the drum changes at 1.2, 1.7 and 2.2, and each sample falls between two changes.
    EXPECT_EQ(paintAt("Drum", {1.3f, 1.8f, 2.3f}),
              (std::vector<std::string>{"Drum Blue", "Blink Red", "Drum Blue"}));
    // Checked at 2.3, when the cone's own chain, had it gone on from 0.02, would be showing the
    // override again.
    EXPECT_EQ(paint("Cone"), "Cone Orange");
}

// At the second hit the cone's renderer holds only the override, so its own paint has to be known
// from the first hit. The new chain starts at 0.3 and changes at 0.8 and 1.3.
TEST_F(FailTest, AnObstacleLeftShowingTheOverrideGetsItsOwnPaintBackWhenHitAgain) {
    loadFail(failCar());
    hit("Cone");
    runUntil(0.2f);  // the cone shows the override when the blink moves on
    hit("Drum");
    runUntil(0.3f);
    ASSERT_EQ(paint("Cone"), "Blink Red");
    hit("Cone");
    EXPECT_EQ(paintAt("Cone", {0.9f, 1.4f}), (std::vector<std::string>{"Cone Orange", "Blink Red"}));
}

TEST_F(FailTest, ContactsReachItThroughThePhysicsWorld) {
    // The car drops through a barrier's trigger onto a floor of hurdles.
    load(failCar() + R"(,
        {"name": "Floor", "tag": "Hurdles", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"name": "Boom", "tag": "barrier", "position": [0, 3, 0], "components": [
            {"type": "BoxCollider", "size": [6, 0.5, 6], "isTrigger": true}]})");
    // Moved before any frame has run, so the car starts above the barrier and does not first touch
    // the floor from its height in the scene data.
    obj("Car").setPosition({0, 6, 0});
    const int before = app().vibrations();
    run(2.0f);
    // One hit for the barrier and one for the floor: lying on the floor does not count again. The
    // vibrations are two for the barrier and one for the hurdle. The floor has no renderer, yet it
    // still becomes the blinking obstacle.
    EXPECT_EQ(fail().hitsCounted(), 2);
    EXPECT_EQ(app().vibrations() - before, 3);
    EXPECT_EQ(fail().blinking(), &obj("Floor"));
}

// The level of a game manager whose player car carries `Fail`.
class FailLevel : public FailTest {
  protected:
    // The game manager shows the vehicle when play begins.
    static std::string inactiveCar() {
        // Edits the JSON text of `failCar`, so the searched piece must be spelled there exactly as
        // here, spaces included.
        std::string s = failCar();
        const std::string at = R"("id": "car",)";
        s.insert(s.find(at) + at.size(), R"( "active": false,)");
        return s;
    }
    void loadLevel() {
        // Stored before the scene loads, so that it is there when the components start.
        prefs().setString("Mode", "Villagemode");
        load(
            R"({"name": "Manager", "components": [{"type": "GameManager", "Vehicles": ["car"], "Levels": ["level"]}]},
                {"name": "Level", "id": "level", "active": false, "components": [
                    {"type": "LevelManager", "spawnPoint": "spawn", "levelTotalTime": 100, "playerTotalHealth": 3}],
                 "children": [{"name": "Spawn", "id": "spawn", "position": [0, 0.7, 0]},
                              {"name": "Bay", "position": [0, 0, 30], "components": [{"type": "Parking"}]}]},
                {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
             )" +
            inactiveCar());
        engine.frame(kFrame);
        setUpMaterials();
        gm = &comp<GameManager>("Manager");
        // The car was loaded inactive, so this shows that the manager brought it into play in the
        // first frame. A hit test on a hidden car would prove nothing about a running level.
        ASSERT_TRUE(obj("Car").activeInHierarchy());
    }
    GameManager* gm = nullptr;
};

// The hits all come at 1.0 and the failure is due at 4.0, between the two checks. The car is
// frozen at once, but the level goes on until then.
TEST_F(FailLevel, TheLevelFailsThreeSecondsAfterTheFreeze) {
    loadLevel();
    runUntil(1.0f);
    for (int i = 0; i < 4; ++i) hit("Cone");
    EXPECT_TRUE(frozen());
    runUntil(3.9f);
    EXPECT_FALSE(gm->gameOver);
    EXPECT_FALSE(gm->ended());
    runUntil(4.1f);
    EXPECT_TRUE(gm->gameOver);
    EXPECT_TRUE(gm->ended());
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
}

// All three life images are gone by now, but only a fourth hit freezes the car. Five seconds is
// longer than the three-second delay, so a failure wrongly set going would show.
TEST_F(FailLevel, ThreeHitsLeaveTheLevelRunning) {
    loadLevel();
    for (int i = 0; i < 3; ++i) hit("Cone");
    run(5.0f);
    EXPECT_FALSE(frozen());
    EXPECT_FALSE(gm->gameOver);
    EXPECT_FALSE(gm->ended());
}

}  // namespace
}  // namespace ts
