// The guidance overlay in a play scene: off until asked for, its lines on the ground the way the car
// goes, a run it was shown in marked as assisted, the rear corners beeping faster as a wall behind
// comes nearer, and each corner heard on its own side.
#include "controls/guidance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/components.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "platform/render/scene_view.h"
#include "progress/preference_keys.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The car starts at z = -12 facing +z; its tail (1.95 m behind) is 1.37 m from the first wall and
// 0.47 m from the second; the third is as near but only behind its left half (+x).
constexpr const char* kLevels = R"([
    {"name": "Far Wall", "id": "far", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "wall", "from": [-5, -15.5], "to": [5, -15.5]}]},
    {"name": "Near Wall", "id": "near", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "wall", "from": [-5, -14.6], "to": [5, -14.6]}]},
    {"name": "Left Wall", "id": "left", "spawn": [0, -12], "bay": [30, 30],
     "obstacles": [{"type": "wall", "from": [0.3, -14.6], "to": [5, -14.6]}]}])";

struct NoResources : RenderResources {
    gfx::MeshId mesh(const gfx::MeshShape&) override { return 1; }
    gfx::TextureId texture(const std::string&) override { return 0; }
    gfx::FontId font(bool) override { return 0; }
};

struct Guidance : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }

    void play(int level) {
        prefs().setInt(keys::Level, level);
        test::runLevels(engine, kLevels, "guidance.json", "Guidance");
        ASSERT_FALSE(HasFatalFailure());
        gm = GameManager::Instance();
        engine.frame(kFrame);
        engine.frame(kFrame);
        ASSERT_TRUE(gm->vehicle->activeInHierarchy());
        gm->stratpanel();  // driving begins
        car().changeGear(true);
        car().setInputOverride(VehicleInput{.brake = 1.0f, .gear = Gear::Reverse});
        engine.runFrames(30, kFrame);
        overlay = &test::componentOn<GuidanceOverlay>(engine, "Guidance");
    }
    VehicleController& car() { return *gm->vehicle->GetComponent<VehicleController>(); }
    void pressG() {
        engine.input().keyDown(Key::G);
        engine.frame(kFrame);
        engine.input().keyUp(Key::G);
        engine.frame(kFrame);
    }
    std::vector<gfx::GroundMark> drawnMarks() {
        NoResources res;
        gfx::RenderList list;
        buildRenderList(*engine.scene(), {1280, 720}, res, list);
        return list.marks;
    }
    // How many times the rear left corner's tone starts in `seconds`.
    int rearBeeps(float seconds) {
        int starts = 0;
        bool was = overlay->sounding(guide::Corner::RearLeft);
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            engine.frame(kFrame);
            const bool on = overlay->sounding(guide::Corner::RearLeft);
            starts += on && !was;
            was = on;
        }
        return starts;
    }

    Engine engine;
    GameManager* gm = nullptr;
    GuidanceOverlay* overlay = nullptr;
};

TEST_F(Guidance, OffUntilAskedThenLaidOnTheGroundTheWayTheCarGoesAndTheRunIsAssisted) {
    play(1);
    EXPECT_FALSE(overlay->shown());
    EXPECT_TRUE(drawnMarks().empty());
    EXPECT_FALSE(gm->levelManager->assistedRun);
    EXPECT_FALSE(overlay->sounding(guide::Corner::RearLeft));

    pressG();
    EXPECT_TRUE(overlay->shown());
    EXPECT_EQ(prefs().getInt(keys::Guidance, 0), 1);
    EXPECT_TRUE(gm->levelManager->assistedRun);
    // The lines run out from the bumper the car moves towards: the tail in reverse, the nose in drive.
    for (bool reverse : {true, false}) {
        SCOPED_TRACE(reverse ? "reverse" : "drive");
        if (!reverse) {
            car().changeGear(false);
            car().setInputOverride(VehicleInput{.brake = 1.0f});
            engine.frame(kFrame);
        }
        const std::vector<gfx::GroundMark> marks = drawnMarks();
        ASSERT_FALSE(marks.empty());
        const SceneObject& body = *gm->vehicle;
        const float sign = reverse ? -1.0f : 1.0f;
        size_t beyond = 0, points = 0;
        for (const gfx::GroundMark& m : marks) {
            EXPECT_EQ(m.triangles.size() % 3, 0u);
            for (const glm::vec3& p : m.triangles) {
                ++points;
                // The play rig's ground is at 0; the car's origin sinks below it on its springs.
                EXPECT_GT(p.y, 0.01f) << "under the ground";
                EXPECT_LT(p.y, 0.08f) << "off the ground";
                // Along the way it goes: from the far end of the lines back to the brackets round
                // the other end's corners.
                const float ahead = sign * glm::dot(p - body.position(), body.forward());
                EXPECT_LT(ahead, 1.95f + overlay->length + 0.1f);
                EXPECT_GT(ahead, -1.95f - 0.5f);
                beyond += ahead > 1.95f;
            }
        }
        EXPECT_GT(beyond, points / 2);
    }

    // Hidden again, nothing is drawn or sounded, but the run stays assisted.
    pressG();
    EXPECT_FALSE(overlay->shown());
    EXPECT_EQ(prefs().getInt(keys::Guidance, 0), 0);
    EXPECT_TRUE(drawnMarks().empty());
    EXPECT_FALSE(overlay->sounding(guide::Corner::RearLeft));
    EXPECT_TRUE(gm->levelManager->assistedRun);
}

TEST_F(Guidance, TheStoredSettingShowsItFromTheStart) {
    prefs().setInt(keys::Guidance, 1);
    play(1);
    EXPECT_TRUE(overlay->shown());
    EXPECT_FALSE(drawnMarks().empty());
    EXPECT_TRUE(gm->levelManager->assistedRun);
}

TEST_F(Guidance, TheRearCornersMeasureTheWallBehindAndBeepFasterWhenItIsNearer) {
    prefs().setInt(keys::Guidance, 1);
    int beeps[2] = {0, 0};
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        play(level);
        const float expected = level == 1 ? 1.37f : 0.47f;
        const auto& gaps = overlay->gaps();
        for (guide::Corner c : {guide::Corner::RearLeft, guide::Corner::RearRight})
            EXPECT_NEAR(gaps[static_cast<int>(c)], expected, 0.1f);
        // Nothing in front within reach, and in reverse the front corners stay quiet anyway.
        EXPECT_TRUE(std::isinf(gaps[static_cast<int>(guide::Corner::FrontLeft)]));
        EXPECT_FALSE(overlay->sounding(guide::Corner::FrontLeft));
        beeps[level - 1] = rearBeeps(3.0f);
    }
    EXPECT_GE(beeps[0], 3);
    EXPECT_GT(beeps[1], beeps[0] * 2);
}

TEST_F(Guidance, ACornerBeepsOnItsOwnSide) {
    prefs().setInt(keys::Guidance, 1);
    prefs().setInt(keys::Sound, 1);
    play(3);
    EXPECT_LT(overlay->gaps()[static_cast<int>(guide::Corner::RearLeft)], 0.6f);
    EXPECT_TRUE(std::isinf(overlay->gaps()[static_cast<int>(guide::Corner::RearRight)]));
    car().engineSound->setVolume(0.0f);  // only the beeps are heard
    double left = 0, right = 0;
    std::vector<float> out(2 * 800);
    for (int i = 0; i < 120; ++i) {
        engine.frame(kFrame);
        engine.audio().mix(out.data(), 800);  // a frame's worth of sound
        for (size_t f = 0; f < 800; ++f)
            left += out[2 * f] * out[2 * f], right += out[2 * f + 1] * out[2 * f + 1];
    }
    EXPECT_GT(left, 1.0);
    EXPECT_LT(right, left * 0.1);
}

}  // namespace
}  // namespace ts
