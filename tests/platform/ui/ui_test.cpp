// UI placement under a scaling canvas, hit-testing in draw order, and the controls' behaviour.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/data/scene_loader.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {

// Records which handlers ran and in what order, so a test can compare the whole history at once.
// Value keeps hundredths as a whole number, so 1.5 is recorded as "150".
class Clicks : public Component {
  public:
    std::vector<std::string> got;
    void A() { got.push_back("A"); }
    void B() { got.push_back("B"); }
    void Flag(bool on) { got.push_back(on ? "on" : "off"); }
    void Value(float v) { got.push_back(std::to_string(static_cast<int>(v * 100))); }
};

// Each test gets a fresh engine with a 1280x720 window, then calls load to build a scene around
// the elements it needs. The ui and sink pointers are null until then.
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        registerUiComponents();
        // The registry is global and outlives the fixture, so Clicks is added only for the first
        // test in the process.
        static bool once = false;
        if (!once) {
            once = true;
            ComponentRegistry::global()
                .add<Clicks>("Clicks")
                .method("A", &Clicks::A)
                .method("B", &Clicks::B)
                .method("Flag", &Clicks::Flag)
                .method("Value", &Clicks::Value);
        }
        engine.input().setScreenSize({1280, 720});
    }
    // Takes one or more JSON objects separated by commas and makes them children of a 1920x1080
    // canvas. Sink stands outside the canvas under the id "sink", which is what event wiring in
    // the tests refers to. A second call replaces the scene, so pointers taken from the earlier
    // one are stale.
    void load(const std::string& objects) {
        auto r = buildScene(
            Json::parse(R"({"objects": [{"name": "Sink", "id": "sink", "components": [{"type": "Clicks"}]},
            {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1920, 1080]}], "children": [)" +
                        objects + "]}]}"),
            "ui.json", "UI");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        engine.setScene(std::move(r.scene));
        // The UI system and the sink belong to the scene, so they are fetched again after every
        // load.
        ui = &engine.scene()->system<UiSystem>();
        sink = engine.scene()->find("Sink")->GetComponent<Clicks>();
    }
    Engine engine;
    UiSystem* ui = nullptr;
    Clicks* sink = nullptr;
};

// In canvas units from the centre, Back spans -200 to 200 across and Front -100 to 300, so they
// overlap from -100 to 200. Both reach 100 up and down. Front comes later in the list and is drawn
// on top. Corner has an image but no button.
const char* kButtons = R"(
    {"name": "Back", "position": [0, 0, 0], "components": [{"type": "RectTransform", "sizeDelta": [400, 200]},
        {"type": "Image"}, {"type": "Button", "onClick": [{"target": "sink", "component": "Clicks", "method": "A"}]}]},
    {"name": "Front", "position": [100, 0, 0], "components": [{"type": "RectTransform", "sizeDelta": [400, 200]},
        {"type": "Image"}, {"type": "Button", "onClick": [{"target": "sink", "component": "Clicks", "method": "B"}]}]},
    {"name": "Corner", "components": [{"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1],
        "pivot": [1, 1], "sizeDelta": [200, 100]}, {"type": "Image"}]})";

TEST_F(UiTest, CanvasScalesFromTheReferenceResolution) {
    load(kButtons);
    // 1280x720 against 1920x1080: two thirds whichever way it matches.
    auto p = ui->placementOf(*engine.scene()->find("Corner"), {1280, 720});
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->scale, 2.0f / 3.0f, 1e-5f);
    // Anchored to the top-right corner, whatever the window.
    EXPECT_NEAR(p->screenRect.max.x, 1280.0f, 0.01f);
    // Screen y grows downwards, so touching the top of the window means a smallest y of 0.
    EXPECT_NEAR(p->screenRect.min.y, 0.0f, 0.01f);
    EXPECT_NEAR(p->screenRect.size().x, 200.0f * 2.0f / 3.0f, 0.01f);
    auto tall = ui->placementOf(*engine.scene()->find("Corner"), {720, 1560});
    EXPECT_NEAR(tall->screenRect.max.x, 720.0f, 0.01f);
    EXPECT_NEAR(tall->screenRect.min.y, 0.0f, 0.01f);
    // A window wider than the reference matches its height, so the reference's panels fit between
    // its top and bottom; a narrower one keeps the blend of width and height its portrait layouts
    // are made for.
    struct Case {
        glm::vec2 screen;
        float scale;
    };
    // 1280x577 is wider than the reference, so only height counts: 577 / 1080 is about 0.534.
    // 1024x768 is narrower and takes the square root of 0.533 times 0.711, about 0.616. At
    // 720x1280 the blend is the root of 0.375 times 1.185, which is two thirds again.
    for (const Case& c : {Case{{1280, 577}, 577.0f / 1080.0f}, Case{{1024, 768}, std::sqrt((1024.0f / 1920.0f) * (768.0f / 1080.0f))},
                          Case{{2560, 1080}, 1.0f}, Case{{1920, 1080}, 1.0f},
                          Case{{720, 1280}, std::sqrt((720.0f / 1920.0f) * (1280.0f / 1080.0f))}}) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        auto at = ui->placementOf(*engine.scene()->find("Corner"), c.screen);
        ASSERT_TRUE(at);
        EXPECT_NEAR(at->scale, c.scale, 1e-4f);
    }
}

TEST_F(UiTest, HitTestPicksTheTopmostInDrawOrder) {
    load(kButtons);
    // Pixels per canvas unit at 1280x720, so the offsets below can be written in canvas units.
    const float s = 2.0f / 3.0f;
    const glm::vec2 centre(640, 360);
    struct Case {
        glm::vec2 at;
        const char* expected;
    };
    // An offset of 50 lies in both spans and 280 only in Front's, while 120 vertically is past the
    // 100 that either button reaches.
    const std::vector<Case> cases = {
        {centre + glm::vec2(-150 * s, 0), "Back"},  // only the back button is there
        {centre + glm::vec2(50 * s, 0), "Front"},   // both: the later sibling is on top
        {centre + glm::vec2(280 * s, 0), "Front"},  // only the front one
        {centre + glm::vec2(0, 120 * s), nullptr},  // above both
        {{1270, 10}, "Corner"},
    };
    for (const auto& c : cases) {
        SceneObject* hit = ui->hitTest(c.at, {1280, 720});
        // A miss gives a null object, which is compared as the word "none" so that a failure
        // prints readable names.
        EXPECT_EQ(hit ? hit->name() : std::string("none"), c.expected ? c.expected : "none");
    }
}

TEST_F(UiTest, ClickByNameGoesThroughHitTesting) {
    load(kButtons);
    std::string why;
    EXPECT_TRUE(ui->click("Front", {1280, 720}, &why)) << why;
    // The back button's centre lies under the front one: the click is refused, not faked.
    EXPECT_FALSE(ui->click("Back", {1280, 720}, &why));
    // The reason is filled in on refusal, and the sink below shows that the refused click ran no
    // handler.
    EXPECT_NE(why.find("covered"), std::string::npos);
    EXPECT_EQ(sink->got, std::vector<std::string>{"B"});
    // A disabled button may still be hit, so only the absence of a second "B" is checked here, not
    // what click returns.
    engine.scene()->find("Front")->GetComponent<Button>()->interactable = false;
    ui->click("Front", {1280, 720});
    EXPECT_EQ(sink->got.size(), 1u);
    // Moved off the screen, as a panel waiting to slide in is: no finger reaches it.
    engine.scene()->find("Front")->GetComponent<Button>()->interactable = true;
    // 3000 units is 2000 pixels, which puts the button's centre at 640 - 2000 = -1360, far past
    // the left edge.
    engine.scene()->find("Front")->setLocalPosition({-3000, 0, 0});
    EXPECT_FALSE(ui->click("Front", {1280, 720}, &why));
    EXPECT_NE(why.find("off screen"), std::string::npos) << why;
    EXPECT_EQ(sink->got.size(), 1u);
}

TEST_F(UiTest, ReleasingOutsideThePressedButtonDoesNotClick) {
    load(kButtons);
    // 60 pixels right of the centre is 90 units, where Front is on top. The release at (20, 20) is
    // over no element.
    engine.input().pointer({PointerEvent::Down, 0, {700, 360}});
    engine.input().pointer({PointerEvent::Up, 0, {20, 20}});
    // Pointer events wait in the input until dispatch, which here handles the press and the
    // release in one call.
    ui->dispatch(engine.input());
    EXPECT_TRUE(sink->got.empty());
}

TEST_F(UiTest, ButtonListenersCanBeAddedRemovedAndCleared) {
    load(kButtons);
    Button* b = engine.scene()->find("Front")->GetComponent<Button>();
    int n = 0;
    // AddListener returns the id that RemoveListener needs to take out this one listener.
    const int id = b->onClick.AddListener([&] { ++n; });
    b->onClick.AddListener([&] { n += 10; });
    b->onClick.Invoke();
    b->onClick.RemoveListener(id);
    b->onClick.Invoke();
    b->onClick.RemoveAllListeners();
    b->onClick.Invoke();
    // The first call adds 1 and 10, the second only 10 because the counting listener is gone, and
    // the third nothing: 21.
    EXPECT_EQ(n, 21);
    EXPECT_EQ(sink->got, (std::vector<std::string>{"B", "B", "B"}));  // wiring from the scene stays
}

TEST_F(UiTest, TogglesInAGroupKeepOneOn) {
    load(R"({"name": "Group", "id": "g", "components": [{"type": "ToggleGroup"}]},
        {"name": "T1", "components": [{"type": "Toggle", "group": "g", "isOn": true,
            "onValueChanged": [{"target": "sink", "component": "Clicks", "method": "Flag"}]}]},
        {"name": "T2", "components": [{"type": "Toggle", "group": "g"}]})");
    auto* t1 = engine.scene()->find("T1")->GetComponent<Toggle>();
    auto* t2 = engine.scene()->find("T2")->GetComponent<Toggle>();
    // Turning T2 on makes the group turn T1 off, and T1's own event reports it as "off". T2 has no
    // wiring, so its changes leave no record, and the single entry also shows that loading T1 as
    // on raised no event.
    t2->setIsOn(true);
    EXPECT_FALSE(t1->isOn);
    t2->setIsOn(false);  // the only one on stays on
    EXPECT_TRUE(t2->isOn);
    EXPECT_EQ(sink->got, std::vector<std::string>{"off"});
}

TEST_F(UiTest, SliderDragSetsTheValueAlongItsAxis) {
    load(
        R"({"name": "S", "components": [{"type": "RectTransform", "sizeDelta": [1000, 50]}, {"type": "Image"},
        {"type": "Slider", "minValue": 0, "maxValue": 2, "fillRect": "fill",
         "onValueChanged": [{"target": "sink", "component": "Clicks", "method": "Value"}]}],
        "children": [{"name": "Fill", "id": "fill", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 1]}]}]})");
    const float s = 2.0f / 3.0f;
    // The track runs from -500 to 500 units, so a press at 250 is three quarters along. Over a
    // range of 0 to 2 that gives 1.5, recorded as "150". The drag past the end gives the maximum,
    // "200", and the release adds no further change.
    engine.input().pointer({PointerEvent::Down, 0, {640 + 250 * s, 360}});
    engine.input().pointer({PointerEvent::Move, 0, {2000, 360}});  // dragged past the end: clamped
    engine.input().pointer({PointerEvent::Up, 0, {2000, 360}});
    ui->dispatch(engine.input());
    EXPECT_EQ(sink->got, (std::vector<std::string>{"150", "200"}));
    // The fill's right anchor is the fraction of the range, so it reads 1 although the value is 2.
    EXPECT_FLOAT_EQ(engine.scene()->find("Fill")->GetComponent<RectTransform>()->anchorMax.x, 1.0f);
}

TEST_F(UiTest, InputFieldTakesTextUpToItsLimitAndEndsOnReturn) {
    load(
        R"({"name": "Name", "components": [{"type": "RectTransform", "sizeDelta": [600, 80]}, {"type": "Image"},
        {"type": "InputField", "characterLimit": 4,
         "onEndEdit": [{"target": "sink", "component": "Clicks", "method": "A"}]}]})");
    auto* f = engine.scene()->find("Name")->GetComponent<InputField>();
    // Clicking the field is what gives it focus, and the typed text below goes to the focused
    // field.
    ASSERT_TRUE(ui->click("Name", {1280, 720}));
    EXPECT_TRUE(f->focused());
    engine.input().typeText("hé!xyz");
    ui->dispatch(engine.input());
    // The limit counts characters, not bytes: these four take five bytes in UTF-8. Backspace
    // likewise removes one whole character.
    EXPECT_EQ(f->text, "hé!x");  // four characters, the é kept whole
    f->backspace();
    EXPECT_EQ(f->text, "hé!");
    engine.input().endFrame();
    // Return ends the edit: the field gives up focus and onEndEdit runs once.
    engine.input().keyDown(Key::Return);
    ui->dispatch(engine.input());
    EXPECT_FALSE(f->focused());
    EXPECT_EQ(sink->got, std::vector<std::string>{"A"});
}

TEST_F(UiTest, EventTriggerReportsDownDragAndEndWithPositions) {
    load(
        R"({"name": "Wheel", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"},
        {"type": "EventTrigger",
         "onPointerDown": [{"target": "sink", "component": "Clicks", "method": "A"}],
         "onEndDrag": [{"target": "sink", "component": "Clicks", "method": "B"}]}]})");
    auto* t = engine.scene()->find("Wheel")->GetComponent<EventTrigger>();
    // The second value is the pointer's id. Using 1 shows that dragging is not tied to pointer 0.
    engine.input().pointer({PointerEvent::Down, 1, {640, 360}});
    engine.input().pointer({PointerEvent::Move, 1, {700, 360}});
    ui->dispatch(engine.input());
    EXPECT_TRUE(t->dragging);
    // The trigger reports canvas units, not pixels. At two thirds of a pixel to the unit, 700
    // pixels is 700 * 1.5 = 1050.
    EXPECT_NEAR(t->position.x, 700 * 1.5f, 0.01f);
    // Ending the frame drops the events already handled. If the press were dispatched again, "A"
    // would be recorded twice.
    engine.input().endFrame();
    engine.input().pointer({PointerEvent::Up, 1, {700, 360}});
    ui->dispatch(engine.input());
    EXPECT_FALSE(t->dragging);
    EXPECT_EQ(sink->got, (std::vector<std::string>{"A", "B"}));
}

TEST_F(UiTest, APressWhoseLiftWasLostEndsWhenThatPointerPressesAgain) {
    load(std::string(kButtons) + R"(,
        {"name": "Wheel", "position": [-600, 0, 0], "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
        {"type": "Image"}, {"type": "EventTrigger",
         "onEndDrag": [{"target": "sink", "component": "Clicks", "method": "A"}]}]})");
    auto* front = engine.scene()->find("Front")->GetComponent<Button>();
    auto* wheel = engine.scene()->find("Wheel")->GetComponent<EventTrigger>();
    // The button pressed and never lifted, then the same pointer elsewhere: no click, not held.
    engine.input().pointer({PointerEvent::Down, 0, {760, 360}});
    // A second press by the same pointer with no release between stands for a lost lift. It lands
    // on Corner, which has no handler of its own to add to the record.
    engine.input().pointer({PointerEvent::Down, 0, {1270, 10}});
    ui->dispatch(engine.input());
    EXPECT_FALSE(front->pressed());
    EXPECT_TRUE(sink->got.empty());
    engine.input().endFrame();
    // A drag on the wheel that never ended ends before the pointer's next press.
    engine.input().pointer({PointerEvent::Up, 0, {1270, 10}});
    // The wheel sits 600 units, or 400 pixels, left of the centre, so its middle is at 640 - 400 =
    // 240. The move that follows makes this press a drag.
    engine.input().pointer({PointerEvent::Down, 0, {240, 360}});
    engine.input().pointer({PointerEvent::Move, 0, {250, 360}});
    // This press has to end the wheel's drag before it takes hold of Front, so "A" is recorded,
    // the wheel is no longer dragging and the button is held.
    engine.input().pointer({PointerEvent::Down, 0, {760, 360}});
    ui->dispatch(engine.input());
    EXPECT_FALSE(wheel->dragging);
    EXPECT_EQ(sink->got, std::vector<std::string>{"A"});
    EXPECT_TRUE(front->pressed());
}

TEST_F(UiTest, ARotatedRectangleIsHitWhereItIsTurnedTo) {
    // 300 units at two thirds of a pixel: a 200 px square about the window's centre, turned 45°.
    load(R"({"name": "Wheel", "rotation": [0, 0, 45],
        "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"}]})");
    const glm::vec2 c(640, 360);
    struct Case {
        glm::vec2 offset;
        bool hit;
    };
    // The turned square's corners lie 100 * sqrt(2), about 141 pixels, from the centre along the
    // axes. A point is inside when its two distances add up to less than that: 120 and 135 are in,
    // 60 + 60 = 120 is in, and 95 + 95 = 190 is out.
    const Case cases[] = {
        {{120, 0}, true},   // past the unturned square's side, inside the turned one's corner
        {{0, -135}, true},  // likewise below
        {{95, 95}, false},  // the unturned square's corner, outside the turned one
        {{-95, 95}, false}, {{60, 60}, true}, {{0, 0}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.offset.x << ", " << k.offset.y);
        SceneObject* hit = ui->hitTest(c + k.offset, {1280, 720});
        EXPECT_EQ(hit != nullptr, k.hit);
    }
    // The bounds grow to the turned square's.
    auto p = ui->placementOf(*engine.scene()->find("Wheel"), {1280, 720});
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->screenRect.size().x, 200 * std::sqrt(2.0f), 0.01f);
}

// A corner element that moves to the bottom-left, with another size and pivot, on a tall window.
const char* kRearView = R"({"name": "Rear", "position": [-200, -100, 0], "components": [
    {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "sizeDelta": [300, 100]},
    {"type": "Image"},
    {"type": "PortraitLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
     "sizeDelta": [200, 150], "position": [20, 30]%EXTRA%}]})";

// Puts extra in place of the seven-character marker after the last field, so a non-empty extra
// must begin with a comma. An empty one just removes the marker.
std::string rearView(const std::string& extra = "") {
    std::string s = kRearView;
    return s.replace(s.find("%EXTRA%"), 7, extra);
}

TEST_F(UiTest, APortraitLayoutPlacesTheElementOnWindowsNarrowerThanItsAspect) {
    // Canvas y grows upwards. From the top-right corner (1920, 1080), the position puts the
    // element's centre at (1720, 980), and half of 300x100 on each side gives this rectangle.
    const Rect wide1280{{1570, 930}, {1870, 1030}};  // canvas 1920x1080
    // The blended scale is the root of 0.375 times 0.667, or 0.5, so 720 pixels are 1440 units.
    // The centre is then (1240, 1340).
    const Rect wide720{{1090, 1290}, {1390, 1390}};  // a square window: canvas 1440x1440
    // Anchored and pivoted at the bottom-left, the element starts at its position (20, 30) and
    // spans 200x150, whatever the window's size.
    const Rect tall{{20, 30}, {220, 180}};
    struct Case {
        std::string extra;
        glm::vec2 screen;
        Rect expected;
    };
    // Without maxAspect the portrait place needs a window narrower than it is tall. With 1.5, the
    // square's aspect of 1 is below the limit and qualifies, while 1280 / 720, about 1.78, does
    // not.
    const std::vector<Case> cases = {
        {"", {1280, 720}, wide1280},
        {"", {720, 720}, wide720},  // square is not taller than wide
        {"", {720, 1280}, tall},
        {", \"maxAspect\": 1.5", {720, 720}, tall},
        {", \"maxAspect\": 1.5", {1280, 720}, wide1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra + " " + std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)));
        // The layout is part of the scene's JSON, so each case builds its scene afresh.
        load(rearView(c.extra));
        auto p = ui->placementOf(*engine.scene()->find("Rear"), c.screen);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->canvasRect.min.x, c.expected.min.x, 0.01f);
        EXPECT_NEAR(p->canvasRect.min.y, c.expected.min.y, 0.01f);
        EXPECT_NEAR(p->canvasRect.max.x, c.expected.max.x, 0.01f);
        EXPECT_NEAR(p->canvasRect.max.y, c.expected.max.y, 0.01f);
    }
}

TEST_F(UiTest, TapsFindAPortraitElementWhereItIsDrawnAndADisabledOneKeepsItsOwnPlace) {
    load(rearView());
    SceneObject& rear = *engine.scene()->find("Rear");
    const glm::vec2 tallScreen{720, 1280};
    const float s = 2.0f / 3.0f;  // 720x1280 against 1920x1080
    // The middle of the portrait rectangle is (120, 105) in canvas units. Canvas y runs up and
    // screen y down, hence the subtraction from the window's height.
    const glm::vec2 portraitSpot{120 * s, 1280 - 105 * s};
    // In its own place the element's centre is 200 units in from the right and 100 down from the
    // top. With half its width of 300 added, its right edge is 50 units in, which is the point
    // tapped.
    const glm::vec2 cornerSpot{720 - 50 * s, 100 * s};
    EXPECT_EQ(ui->hitTest(portraitSpot, tallScreen), &rear);
    EXPECT_EQ(ui->hitTest(cornerSpot, tallScreen), nullptr);
    // With the component disabled, hit-testing goes back to the RectTransform's own anchors, so
    // the two results swap.
    rear.GetComponent<PortraitLayout>()->setEnabled(false);
    EXPECT_EQ(ui->hitTest(portraitSpot, tallScreen), nullptr);
    EXPECT_EQ(ui->hitTest(cornerSpot, tallScreen), &rear);
}

TEST_F(UiTest, APortraitLayoutNeedsARectTransformAndAnAspectAboveZero) {
    // The scene is built directly here because load fails the test on any error, and the errors
    // are what is wanted.
    auto r = buildScene(Json::parse(R"({"objects": [
        {"name": "Bare", "components": [{"type": "PortraitLayout"}]},
        {"name": "Flat", "components": [{"type": "RectTransform"}, {"type": "PortraitLayout", "maxAspect": 0}]}]})"),
                        "ui.json", "UI");
    // Building goes on after the first bad component, so one pass reports both. Each message gives
    // the file, the object's path and the component, and the field as well when a value is at
    // fault.
    ASSERT_EQ(r.errors.size(), 2u) << r.message();
    EXPECT_EQ(r.errors[0],
              "ui.json: /Bare: component PortraitLayout: a PortraitLayout needs a RectTransform");
    EXPECT_EQ(r.errors[1], "ui.json: /Flat: component PortraitLayout: field 'maxAspect': must be above 0");
}

}  // namespace
}  // namespace ts
