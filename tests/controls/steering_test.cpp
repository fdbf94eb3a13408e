// The on-screen wheel driven by pointer events through the engine's input and UI: turning, the
// clamp, the rounding of the input, the dead zone, the spring back, the held tap, switching the
// group off and on, and the touch panel steering a vehicle with it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "app/components.h"
#include "controls/steering.h"
#include "platform/core/engine.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "support/scene_test.h"

namespace ts {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kMouse = 0;  // the window feeds the mouse's left button as pointer 0

// A 1920x1080 canvas in a 1280x720 window (two thirds of a pixel per canvas unit), so that screen
// pixels and canvas units differ. The wheel is 300 units (200 px) wide; its centre sits at
// (420, 420) in window pixels, (420, 300) with y up.
const glm::vec2 kCentre(420.0f, 420.0f);

std::string wheelScene(const std::string& steeringFields) {
    return R"({"objects": [{"name": "HUD", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}],
        "children": [{"name": "Controls", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
            "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
          "children": [{"name": "Wheel", "position": [-330, -90, 0], "components": [
            {"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"}, {"type": "EventTrigger"},
            {"type": "Steering")" +
           steeringFields + "}]}]}]}]}";
}

// A pointer position: clockwise degrees from straight up, at a distance from the centre in pixels.
struct Step {
    float clockwise;
    float radius = 80.0f;
};

glm::vec2 windowPoint(glm::vec2 centre, Step s) {
    const float a = glm::radians(s.clockwise);
    return {centre.x + s.radius * std::sin(a), centre.y - s.radius * std::cos(a)};
}

// The wheel's angle as the layout places the rectangle (and so as hit-testing and drawing see it),
// clockwise in degrees, -180..180.
float drawnAngle(Engine& engine, const SceneObject& wheel) {
    auto p = engine.scene()->system<UiSystem>().placementOf(wheel, engine.input().screenSize());
    EXPECT_TRUE(p);
    if (!p) return NAN;
    const glm::vec2 x(p->toCanvas[0]);
    return -glm::degrees(std::atan2(x.y, x.x));
}

class WheelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerAllComponents();
        engine.input().setScreenSize({1280, 720});
    }
    // Builds the fixture and runs the frame that sets the wheel up.
    Steering& load(const std::string& steeringFields = "") {
        auto r = buildScene(Json::parse(wheelScene(steeringFields)), "wheel.json", "Wheel");
        EXPECT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        engine.frame(kFrame);
        wheel = &test::componentOn<Steering>(engine, "Wheel");
        return *wheel;
    }
    void pointer(PointerEvent::Type type, Step s) {
        engine.input().pointer({type, kMouse, windowPoint(kCentre, s)});
        engine.frame(kFrame);
    }
    // Presses at the first step and moves through the others, a frame each; the pointer stays down.
    void drag(const std::vector<Step>& path) {
        pointer(PointerEvent::Down, path.front());
        for (size_t i = 1; i < path.size(); ++i) pointer(PointerEvent::Move, path[i]);
    }
    float drawn() { return drawnAngle(engine, wheel->object()); }

    Engine engine;
    Steering* wheel = nullptr;
};

std::vector<Step> circle(float from, float to, float step) {
    std::vector<Step> path;
    for (float a = from; step > 0 ? a <= to : a >= to; a += step) path.push_back({a});
    return path;
}

TEST_F(WheelTest, TheCentreIsTheRectanglesPositionInScreenPixels) {
    load();
    EXPECT_NEAR(wheel->steeringWheelCenter.x, 420.0f, 1e-3f);
    EXPECT_NEAR(wheel->steeringWheelCenter.y, 300.0f, 1e-3f);
    EXPECT_EQ(wheel->steeringWheelRect.get(), wheel->GetComponent<RectTransform>());
    EXPECT_EQ(wheel->eventTrigger.get(), wheel->GetComponent<EventTrigger>());
    EXPECT_EQ(wheel->steeringWheelObject.get(), &wheel->object());
    // Moved after set-up (a resized window, a panel sliding in): a press takes the new centre.
    wheel->object().setLocalPosition({-330 + 60, -90, 0});
    const glm::vec2 moved = kCentre + glm::vec2(40, 0);
    engine.input().pointer({PointerEvent::Down, kMouse, windowPoint(moved, {0})});
    engine.input().pointer({PointerEvent::Move, kMouse, windowPoint(moved, {90})});
    engine.frame(kFrame);
    EXPECT_NEAR(wheel->steeringWheelCenter.x, 460.0f, 1e-3f);
    EXPECT_NEAR(wheel->steeringWheelAngle, 90.0f, 1e-3f);
}

TEST_F(WheelTest, DraggingTurnsTheWheelByTheDirectionsOfThePointer) {
    struct Case {
        const char* name;
        std::string fields;  // set on the Steering in the scene data
        std::vector<Step> path;
        float angle, input;
    };
    // Steps of 25 degrees never land on the vertical through the centre, where the side is neither.
    const std::vector<Case> cases = {
        {"three eighths to the right", "", {{0}, {135}}, 135, 0.5f},
        {"three eighths to the left", "", {{0}, {-45}, {-90}, {-135}}, -135, -0.5f},
        {"a finger starting on the left", "", {{-90}, {-45}}, 45, 0.17f},
        {"circling clockwise stops at full lock", "", circle(0, 500, 25), 270, 1},
        {"circling anticlockwise too", "", circle(0, -500, -25), -270, -1},
        {"a full lock from the data", R"(, "steeringWheelMaximumsteerAngle": 90)", {{0}, {45}}, 45, 0.5f},
        {"a full lock of 0 turns nothing", R"(, "steeringWheelMaximumsteerAngle": 0)", {{0}, {90}}, 0, 0},
        // 4.5 px is inside the 5 px dead zone but 6.75 canvas units from the centre.
        {"moving within the dead zone", "", {{0}, {60, 4.5f}}, 0, 0},
        {"leaving the dead zone turns from where it was left", "", {{0}, {60, 4.5f}, {90}}, 30, 0.11f},
        {"a dead zone from the data",
         R"(, "steeringWheelCenterDeadZoneRadius": 100)",
         {{0}, {60}, {90}},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.fields);
        drag(c.path);
        EXPECT_TRUE(wheel->isSteeringWheelPressed());
        EXPECT_NEAR(wheel->steeringWheelAngle, c.angle, 1e-3f);
        EXPECT_FLOAT_EQ(wheel->input, c.input);
        EXPECT_FLOAT_EQ(wheel->steerInput(), c.input);
        EXPECT_NEAR(drawn(), std::remainder(c.angle, 360.0f), 1e-3f);
    }
}

TEST_F(WheelTest, TheInputIsInHundredthsWithHalvesToTheEvenOne) {
    load();
    pointer(PointerEvent::Down, {0});  // held and still: the angle stays as set
    struct Case {
        float lock, angle, input;
    };
    // The only exact halves of a hundredth are 12.5, 37.5, 62.5 and 87.5 of them.
    const Case cases[] = {
        {270, 33.75f, 0.12f},  {270, -33.75f, -0.12f},  {270, 101.25f, 0.38f},
        {270, 168.75f, 0.62f}, {270, -236.25f, -0.88f}, {270, 33.9f, 0.13f},
        {270, 33.6f, 0.12f},   {270, -270, -1},         {270, 400, 1},  // clamped before the input is taken
        {0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        wheel->steeringWheelMaximumsteerAngle = c.lock;
        wheel->steeringWheelAngle = c.angle;
        engine.frame(kFrame);
        EXPECT_FLOAT_EQ(wheel->input, c.input);
        EXPECT_FALSE(std::isnan(wheel->GetSteeringWheelInput()));
    }
}

TEST_F(WheelTest, ReleasedFromFullLockItSpringsBackTwentyDegreesAFrame) {
    load();
    drag(circle(0, 500, 25));
    ASSERT_FLOAT_EQ(wheel->steeringWheelAngle, 270);
    pointer(PointerEvent::Up, circle(0, 500, 25).back());  // ends the drag: this frame turns it back once
    EXPECT_FALSE(wheel->isSteeringWheelPressed());
    std::vector<float> seen{wheel->steeringWheelAngle};
    for (int i = 0; i < 13; ++i) {
        engine.frame(kFrame);
        seen.push_back(wheel->steeringWheelAngle);
    }
    const std::vector<float> want = {250, 230, 210, 190, 170, 150, 130, 110, 90, 70, 50, 30, 10, 0};
    EXPECT_EQ(seen, want);
    EXPECT_FLOAT_EQ(wheel->input, 0);
    // The frame that centres it leaves the picture at 10; the next one shows it centred.
    EXPECT_NEAR(drawn(), 10, 1e-3f);
    engine.frame(kFrame);
    EXPECT_NEAR(drawn(), 0, 1e-3f);
    EXPECT_EQ(wheel->steeringWheelAngle, 0);
}

TEST_F(WheelTest, ATapWithoutADragHoldsTheWheelUntilALaterDragEnds) {
    load();
    drag({{0}, {90}});
    pointer(PointerEvent::Up, {90});
    engine.runFrames(1, kFrame);
    ASSERT_FLOAT_EQ(wheel->steeringWheelAngle, 50);  // 90, then two frames back
    // A tap: down and up with no movement between.
    engine.input().pointer({PointerEvent::Down, kMouse, windowPoint(kCentre, {200})});
    engine.input().pointer({PointerEvent::Up, kMouse, windowPoint(kCentre, {200})});
    engine.runFrames(30, kFrame);
    EXPECT_TRUE(wheel->isSteeringWheelPressed());
    EXPECT_FLOAT_EQ(wheel->steeringWheelAngle, 50);
    EXPECT_FLOAT_EQ(wheel->input, 0.19f);
    // The next drag turns it on from where it stands and, when it ends, lets go.
    drag({{0}, {30}});
    EXPECT_NEAR(wheel->steeringWheelAngle, 80, 1e-3f);
    pointer(PointerEvent::Up, {30});
    EXPECT_FALSE(wheel->isSteeringWheelPressed());
    EXPECT_NEAR(wheel->steeringWheelAngle, 60, 1e-3f);
}

TEST_F(WheelTest, SwitchingTheGroupOffLetsGoAndZeroesTheInputButKeepsTheAngle) {
    load();
    drag({{0}, {135}});
    SceneObject& group = test::objectNamed(engine, "Controls");
    group.SetActive(false);
    EXPECT_FALSE(wheel->isSteeringWheelPressed());
    EXPECT_EQ(wheel->input, 0);
    EXPECT_NEAR(wheel->steeringWheelAngle, 135, 1e-3f);
    pointer(PointerEvent::Move, {170});  // the finger still moving over a hidden wheel
    engine.runFrames(10, kFrame);
    EXPECT_EQ(wheel->input, 0);
    EXPECT_NEAR(wheel->steeringWheelAngle, 135, 1e-3f);
    // Shown again it springs back, the finger that held it no longer counts, and the input follows.
    group.SetActive(true);
    pointer(PointerEvent::Move, {100});
    EXPECT_FALSE(wheel->isSteeringWheelPressed());
    EXPECT_NEAR(wheel->steeringWheelAngle, 115, 1e-3f);
    EXPECT_FLOAT_EQ(wheel->input, 0.43f);
    engine.runFrames(6, kFrame);
    EXPECT_EQ(wheel->steeringWheelAngle, 0);
}

TEST_F(WheelTest, AWheelObjectWithoutItsTriggerIsRefused) {
    const auto r = buildScene(
        Json::parse(
            R"({"objects": [{"name": "Wheel", "components": [{"type": "Image"}, {"type": "Steering"}]}]})"),
        "wheel.json", "Wheel");
    EXPECT_FALSE(r.scene);
    EXPECT_NE(r.message().find("no EventTrigger"), std::string::npos) << r.message();
    EXPECT_NE(r.message().find("no RectTransform"), std::string::npos) << r.message();
}

// The test ground with a wheel in the middle of its HUD, in the touch panel's wheel slot.
SceneLoadResult groundWithWheel() {
    const auto path = gameDataFolder() / "scenes" / "Test Ground.json";
    std::ifstream in(path);
    Json doc = Json::parse(in);
    for (Json& o : doc.at("objects")) {
        const std::string name = o.value("name", "");
        if (name == "HUD")
            o.at("children").push_back(Json::parse(R"({"name": "Wheel", "id": "wheel", "components": [
                {"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"},
                {"type": "EventTrigger"}, {"type": "Steering"}]})"));
        if (name == "Touch Panel") o.at("components")[0]["steeringWheel"] = "wheel";
    }
    return buildScene(doc, path.string(), "Test Ground");
}

TEST(WheelDriving, TheTouchPanelSteersTheVehicleWithTheWheel) {
    registerAllComponents();
    struct ModeBack {
        MobileInputMode was = mobileInputMode();
        ~ModeBack() { setMobileInputMode(was); }
    } modeBack;
    setMobileInputMode(MobileInputMode::SteeringWheel);
    Engine engine;
    auto r = groundWithWheel();
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    for (const char* n : {"/Crates", "/Cones", "/Wall", "/Gate"})
        engine.scene()->destroy(*engine.scene()->find(n));
    engine.frame(kFrame);
    auto* vc = engine.scene()->find("Player Car")->GetComponent<VehicleController>();
    ASSERT_NE(vc, nullptr);

    // Gas under one finger, the wheel turned three eighths to the right by another.
    std::string why;
    auto gas = engine.scene()->system<UiSystem>().clickPoint("Gas", engine.input().screenSize(), &why);
    ASSERT_TRUE(gas) << why;
    engine.input().pointer({PointerEvent::Down, 1, *gas});
    const glm::vec2 centre(640, 360);
    for (float a : {0.0f, 45.0f, 90.0f, 135.0f}) {
        engine.input().pointer(
            {a == 0 ? PointerEvent::Down : PointerEvent::Move, 2, windowPoint(centre, {a})});
        engine.frame(kFrame);
    }
    engine.runFrames(60, kFrame);
    EXPECT_FLOAT_EQ(vc->lastInput().throttle, 1);
    EXPECT_FLOAT_EQ(vc->lastInput().steer, 0.5f);
    // The car's left is +X at the start: a right turn takes it towards -X.
    SceneObject& car = *engine.scene()->find("Player Car");
    EXPECT_LT(car.position().x, -0.3f);
    EXPECT_LT(car.forward().x, -0.1f);
    // Let go of the wheel: it springs back and the car steers straight.
    engine.input().pointer({PointerEvent::Up, 2, windowPoint(centre, {135})});
    engine.runFrames(10, kFrame);
    EXPECT_EQ(vc->lastInput().steer, 0);
}

}  // namespace
}  // namespace ts
