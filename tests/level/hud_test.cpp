// The driving screen of the city, played headless: the bumps-left display, the dialogues' cover, the
// speed and gear, and a layout that keeps the controls off the numbers and the car in a landscape
// and a portrait window.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "app/components.h"
#include "controls/vehicle_hits.h"
#include "level/game_manager.h"
#include "level/level_manager.h"
#include "level/task.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"
#include "platform/render/camera.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/font.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
const glm::vec2 kLandscape{1280, 720};
const glm::vec2 kPortrait{720, 1280};

struct Hud : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        installPrefs(PreferenceStore::openInMemory());
        engine.setSceneSource(&source);
    }
    void TearDown() override { installPrefs(nullptr); }

    // The first city level with its start panel closed, in a window of the given size.
    void drive(glm::vec2 screen = kLandscape) {
        auto r = loadSceneFile(source.pathOf("Game Play City"), "Game Play City");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        engine.input().setScreenSize(screen);
        gm = GameManager::Instance();
        for (int i = 0; i < 600 && !gm->StartPanel->activeInHierarchy(); ++i) engine.frame(kFrame);
        ASSERT_TRUE(test::tapObject(engine, "Start Button"));
        ASSERT_TRUE(gm->clockRunning());
    }
    void run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) engine.frame(kFrame);
    }
    UiSystem& ui() { return engine.scene()->system<UiSystem>(); }
    SceneObject& obj(const std::string& name) { return test::objectNamed(engine, name); }
    Text& text(const std::string& name) { return test::componentOn<Text>(engine, name); }
    void press(glm::vec2 at, PointerEvent::Type type) { engine.input().pointer({type, 1, at}); }

    JsonSceneSource source{gameDataFolder() / "scenes"};
    Engine engine;
    GameManager* gm = nullptr;
};

TEST_F(Hud, EachBumpPutsOutOneDotAndTheNumberCountsTheDotsLeft) {
    drive();
    SceneObject& hurdle = engine.scene()->createObject("Test Hurdle");
    hurdle.setTag("Hurdle");
    hurdle.setPosition({200, 0, 200});
    Collision bump;
    bump.collider = &hurdle.AddComponent<BoxCollider>();
    auto* vehicle = gm->vehicle->GetComponent<Vehicle>();
    ASSERT_NE(vehicle, nullptr);
    // The third bump loses the level and a fourth may come during the hurdle view: neither may
    // leave a dot on, nor a number above what is shown.
    for (int bumps = 0; bumps <= 4; ++bumps) {
        SCOPED_TRACE(bumps);
        if (bumps > 0) vehicle->OnCollisionEnter(bump);
        engine.frame(kFrame);
        const int left = std::max(0, 3 - bumps);
        EXPECT_EQ(text("Health Now").text, std::to_string(left));
        // Dots go out from the right.
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(obj("Damage " + std::to_string(k)).activeSelf(), k <= left) << k;
    }
    run(3.5f);
    EXPECT_EQ(gm->levelManager->levelStatus, LevelStatus::Fail);
    EXPECT_EQ(text("Health Now").text, "0");
}

// A finger on a driving control or the pause button under an open dialogue lands on its dim cover.
TEST_F(Hud, TapsUnderThePauseAndResultsDialoguesReachNothingBelow) {
    for (const glm::vec2 screen : {kLandscape, kPortrait}) {
        for (const bool results : {false, true}) {
            SCOPED_TRACE(std::string(results ? "results " : "pause ") + std::to_string(int(screen.x)));
            drive(screen);
            const auto gasAt = ui().clickPoint("Gas", screen);
            const auto pauseAt = ui().clickPoint("Pause Button", screen);
            ASSERT_TRUE(gasAt && pauseAt);
            int pauseTaps = 0;
            obj("Pause Button").GetComponent<Button>()->onClick.AddListener([&] { ++pauseTaps; });
            if (results)
                gm->levelComplete = true;
            else
                ASSERT_TRUE(test::tapObject(engine, "Pause Button"));
            engine.frame(kFrame);
            SceneObject& dialogue = obj(results ? "Results Dialogue" : "Pause Dialogue");
            ASSERT_TRUE(dialogue.activeInHierarchy());
            pauseTaps = 0;

            press(*gasAt, PointerEvent::Down);
            engine.frame(kFrame);
            EXPECT_FALSE(obj("Gas").GetComponent<TouchControlButton>()->pressed());
            press(*gasAt, PointerEvent::Up);
            press(*pauseAt, PointerEvent::Down);
            press(*pauseAt, PointerEvent::Up);
            engine.frame(kFrame);
            EXPECT_EQ(pauseTaps, 0);
            EXPECT_EQ(gm->gamePause, !results);
            for (const auto& at : {*gasAt, *pauseAt}) {
                SceneObject* hit = ui().hitTest(at, screen);
                ASSERT_NE(hit, nullptr);
                EXPECT_TRUE(hit == &dialogue || hit->isChildOf(dialogue)) << hit->path();
            }
            // The dialogue's own buttons still work.
            EXPECT_TRUE(test::tapObject(engine, results ? "Restart Button" : "Resume Button"));
        }
    }
}

TEST_F(Hud, TheGearLetterTurnsToAColouredRInReverseAndTheSpeedFollowsTheCar) {
    drive();
    auto* readout = obj("Speed Panel").GetComponent<VehicleReadout>();
    ASSERT_NE(readout, nullptr);
    engine.frame(kFrame);
    EXPECT_EQ(text("Gear Letter").text, "D");
    EXPECT_EQ(text("Gear Letter").color, readout->driveColor);
    ASSERT_TRUE(test::tapObject(engine, "Gear"));
    engine.frame(kFrame);
    EXPECT_EQ(gm->playerCarController->gear(), Gear::Reverse);
    EXPECT_EQ(text("Gear Letter").text, "R");
    EXPECT_EQ(text("Gear Letter").color, readout->reverseColor);
    EXPECT_NE(readout->reverseColor, readout->driveColor);
    ASSERT_TRUE(test::tapObject(engine, "Gear"));
    engine.input().keyDown(Key::Up);
    run(2.0f);
    engine.frame(kFrame);
    EXPECT_EQ(text("Gear Letter").text, "D");
    const float kmh = std::abs(gm->playerCarController->speedKmh());
    EXPECT_GT(kmh, 5.0f);
    EXPECT_NEAR(std::stof(text("Speed").text), kmh, 1.0f);
}

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string str(const Rect& r) {
    // Appended, not added: GCC 12's -Wrestrict misreads a chain of + on a literal.
    std::string s = "(";
    s.append(std::to_string(int(r.min.x))).append(",").append(std::to_string(int(r.min.y)));
    s.append(")-(").append(std::to_string(int(r.max.x))).append(",").append(std::to_string(int(r.max.y)));
    return s.append(")");
}

// The car's body as the player sees it, in window pixels (origin top-left), as the renderer projects it.
Rect carOnScreen(const Scene& scene, const SceneObject& car, glm::vec2 screen) {
    const SceneObject& eye = Camera::current(scene)->object();
    const float fov = Camera::current(scene)->fieldOfView;
    const glm::mat4 viewProj = glm::perspective(glm::radians(fov), screen.x / screen.y, 0.1f, 500.0f) *
                               glm::lookAt(eye.position(), eye.position() + eye.forward(), eye.up());
    const auto* model = car.GetComponentInChildren<VehicleModel>();
    const glm::vec3 half = model->size * 0.5f;
    Rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (float x : {-half.x, half.x})
        for (float y : {0.0f, model->size.y})
            for (float z : {-half.z, half.z}) {
                const glm::vec4 c = viewProj * glm::vec4(model->object().transformPoint({x, y, z}), 1.0f);
                const glm::vec2 ndc = glm::vec2(c) / c.w;
                const glm::vec2 px((ndc.x + 1) * 0.5f * screen.x, (1 - ndc.y) * 0.5f * screen.y);
                r.min = glm::min(r.min, px);
                r.max = glm::max(r.max, px);
            }
    return r;
}

// Each control scheme in turn, the mechanism buttons, the rear view and the task card shown: no
// control covers a number of the HUD or the car, each stays on screen and large enough for a thumb,
// and the controls of a scheme do not overlap one another.
TEST_F(Hud, NoControlCoversTheNumbersOrTheCarInEitherWindowShape) {
    const std::vector<std::string> numbers = {"Time", "Health Now", "Cash", "Speed", "Gear Letter"};
    // The car switch shares its place with the lift's buttons, which never show with it; a lift at
    // its middle stop shows both of its own side by side.
    const auto sharePlace = [](const SceneObject& a, const SceneObject& b) {
        return (a.name() == "Car Switch") != (b.name() == "Car Switch") &&
               (a.name().rfind("Lift ", 0) == 0 || b.name().rfind("Lift ", 0) == 0);
    };
    for (const glm::vec2 screen : {kLandscape, kPortrait}) {
        drive(screen);
        run(0.5f);
        for (const char* shown : {"Lift Up", "Lift Down", "Car Switch", "Task Panel"})
            obj(shown).SetActive(true);
        gm->uiManager->ShowRearView();
        const Rect car = carOnScreen(*engine.scene(), *gm->vehicle, screen);
        ASSERT_GT(car.size().x, 50.0f);
        for (const char* group : {"Steering Controls", "Tilt Controls", "Button Controls"}) {
            SCOPED_TRACE(std::string(group) + " in " + std::to_string(int(screen.x)) + "x" +
                         std::to_string(int(screen.y)));
            for (const char* g : {"Steering Controls", "Tilt Controls", "Button Controls"})
                obj(g).SetActive(std::string(g) == group);
            std::vector<UiElementPlacement> controls, covers, values;
            for (const UiElementPlacement& p : ui().layout(screen)) {
                const SceneObject& o = *p.object;
                const bool control = o.GetComponent<Selectable>() || o.name() == "Steering Wheel";
                if (control) controls.push_back(p);
                if (control || o.name() == "Rear View" || o.name() == "Task Panel") covers.push_back(p);
                if (std::find(numbers.begin(), numbers.end(), o.name()) != numbers.end()) values.push_back(p);
            }
            EXPECT_EQ(values.size(), numbers.size());
            for (const UiElementPlacement& c : controls) {
                const std::string name = c.object->path();
                const Rect& r = c.screenRect;
                EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= screen.x && r.max.y <= screen.y)
                    << name << " " << str(r);
                EXPECT_GE(std::min(c.canvasRect.size().x, c.canvasRect.size().y), 96.0f) << name;
                EXPECT_FALSE(overlap(r, car)) << name << " " << str(r) << " over the car " << str(car);
                for (const UiElementPlacement& d : controls) {
                    if (&c == &d || sharePlace(*c.object, *d.object)) continue;
                    EXPECT_FALSE(overlap(r, d.screenRect)) << name << " and " << d.object->path();
                }
            }
            for (const UiElementPlacement& v : values)
                for (const UiElementPlacement& c : covers)
                    EXPECT_FALSE(overlap(v.screenRect, c.screenRect))
                        << c.object->path() << " " << str(c.screenRect) << " covers " << v.object->path()
                        << " " << str(v.screenRect);
        }
    }
}

// A label that breaks onto a second line reads as two buttons; the pause dialogue's longest labels
// must fit their buttons in one line in either window shape.
TEST_F(Hud, EveryLabelOfThePauseDialogueFitsItsButtonOnOneLine) {
    const std::shared_ptr<Font> regular = Font::load(uiFontPath(false)), bold = Font::load(uiFontPath(true));
    ASSERT_TRUE(regular && bold) << "no DejaVu fonts to measure with";
    for (const glm::vec2 screen : {kLandscape, kPortrait}) {
        SCOPED_TRACE(screen.x);
        drive(screen);
        run(0.5f);
        gm->Pause();
        run(0.5f);
        ASSERT_TRUE(gm->PauseDialogue && gm->PauseDialogue->activeInHierarchy());
        int labels = 0;
        for (const UiElementPlacement& p : ui().layout(screen)) {
            const SceneObject& o = *p.object;
            const Text* t = o.GetComponent<Text>();
            if (!t || t->text.empty() || !o.parent() || !o.parent()->GetComponent<Button>() ||
                !o.isChildOf(*gm->PauseDialogue))
                continue;
            ++labels;
            const FontAtlas atlas(*(t->bold ? bold : regular), t->fontSize * p.scale);
            TextStyle style;
            style.wrap = t->wrap;
            const TextLayout laid =
                layoutText(atlas, t->text, {0, 0, p.screenRect.size().x, p.screenRect.size().y}, style);
            EXPECT_EQ(laid.lines.size(), 1u) << o.path() << " \"" << t->text << "\"";
        }
        EXPECT_GE(labels, 5) << "home, restart, resume, look around and retry";
    }
}

// The task card shows while the start panel may be open; it sits beside every dialogue's panel and
// under their dim covers.
TEST_F(Hud, TheTaskCardCoversNoDialogue) {
    for (const glm::vec2 screen : {kLandscape, kPortrait}) {
        SCOPED_TRACE(screen.x);
        drive(screen);
        for (const char* shown : {"Task Panel", "Start Panel", "Pause Dialogue", "Results Dialogue"})
            obj(shown).SetActive(true);
        const auto all = ui().layout(screen);
        const auto find = [&](const std::string& name) {
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const UiElementPlacement& p) { return p.object->name() == name; });
            EXPECT_NE(it, all.end()) << name;
            return it;
        };
        const auto card = find("Task Panel");
        for (const char* panel : {"Start Card", "Pause Panel", "Results Panel", "Report Card"})
            EXPECT_FALSE(overlap(card->screenRect, find(panel)->screenRect)) << panel;
        for (const char* cover : {"Start Panel", "Pause Dialogue", "Results Dialogue"})
            EXPECT_LT(card - all.begin(), find(cover) - all.begin()) << "drawn over " << cover;
    }
}

// Numbers right-aligned on one edge, the time's seconds ending on it too, and the level centred.
TEST_F(Hud, TheResultsLineUpTheirNumbersAndCentreTheLevel) {
    drive();
    gm->levelComplete = true;
    run(1.0f);
    const auto edge = [&](const std::string& name) {
        auto p = ui().placementOf(obj(name), kLandscape);
        EXPECT_TRUE(p) << name;
        return p ? p->canvasRect : Rect{};
    };
    const float right = edge("Reward Value").max.x;
    for (const char* value : {"Time bonus Value", "Total Value"}) {
        EXPECT_FLOAT_EQ(edge(value).max.x, right) << value;
        EXPECT_EQ(text(value).alignment, TextAnchor::MiddleRight) << value;
    }
    EXPECT_NEAR(edge("Time Sec").max.x, right, 16.0f);
    const float centre = edge("Results Panel").center().x;
    for (const char* caption : {"Results Level Caption", "Results Level"}) {
        EXPECT_FLOAT_EQ(edge(caption).center().x, centre) << caption;
        EXPECT_EQ(text(caption).alignment, TextAnchor::MiddleCenter) << caption;
    }
    EXPECT_EQ(text("Results Level").text, "1");
}

}  // namespace
}  // namespace ts
