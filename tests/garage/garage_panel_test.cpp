// The shipped "Garage Panel" template: its wiring, driven by taps, and its layout in a landscape and
// a phone-shaped window.
#include <nlohmann/json.hpp>

#include "ads/ad_overlay.h"
#include "frontend/selection_manager.h"
#include "garage_scene.h"
#include "platform/render/material.h"
#include "platform/ui/font.h"
#include "widgets/dialogue.h"

namespace ts::test {
namespace {

// The order is the fleet's index: fleet(1) and "Vehicle 2" are both the sedan. Each name also ends
// up in a material name, such as "Panel Test sedan", so renaming an entry means changing the tests
// that spell it out.
const char* kFleet[] = {"hatchback", "sedan", "pickup", "van", "sports", "suv", "bus", "bike"};
// These three texts are all called Value, so a bare name could not tell them apart. The leading
// slash makes obj() look the path up from the root.
const char* kCash = "/Garage Panel/Cash/Value";
const char* kGold = "/Garage Panel/Gold/Value";
const char* kPrice = "/Garage Panel/Actions/Price Tag/Price/Value";

// The hub, a stand-in fleet of the eight garage vehicles (the second locked at 1500 cash, upgrades at
// 10 gold) and the panel.
std::string panelScene() {
    Json fleet = Json::array();
    for (int i = 0; i < 8; ++i) {
        std::string name = kFleet[i];
        // The index drives the numbers: i = 0 is free and unlocked, i = 1 costs 1500 with
        // acceleration 10 and braking 90, i = 7 costs 10500 with 70 and 30.
        fleet.push_back({{"name", name},
                         {"id", "fleet/" + name},
                         {"components",
                          {{{"type", "VehicleData"},
                            {"bodyMaterial", "Panel Test " + name},
                            {"info",
                             {{"VehicleName", "Vehicle " + std::to_string(i + 1)},
                              {"AccelerationValue", 10 * i},
                              {"TopSpeedValue", 50},
                              {"BrakingValue", 100 - 10 * i},
                              {"Price", 1500 * i},
                              {"VehicleLocked", i != 0},
                              {"UpgradeNo", 0},
                              {"UpgradePrice", 10}}}}}}});
    }
    Json materials = Json::object();
    // One white material for each bodyMaterial above, so that paint put on the sedan can be read
    // back from its own material.
    for (const char* n : kFleet) materials[std::string("Panel Test ") + n] = {{"color", {1, 1, 1, 1}}};
    // The components refer to each other by id, so "menu", "garage" and "difficulty" here must
    // match the SelectionManager's fields. The panel takes the id "garage" and is the one screen
    // that starts active.
    const Json doc = {
        {"include", {"garage"}},
        {"materials", materials},
        {"objects",
         {{{"name", "Hub"},
           {"id", "selection"},
           {"active", false},
           {"components",
            {{{"type", "SelectionManager"},
              {"mainMenu", "menu"},
              {"vehicleSelection", "garage"},
              {"diffulcityMode", "difficulty"}}}}},
          {{"name", "Menu"}, {"id", "menu"}, {"active", false}, {"components", {{{"type", "MainMenu"}}}}},
          {{"name", "Difficulty"},
           {"id", "difficulty"},
           {"active", false},
           {"components", {{{"type", "DifficultyMode"}}}}},
          {{"name", "Fleet"}, {"id", "fleet"}, {"children", fleet}},
          {{"template", "Garage Panel"}, {"id", "garage"}, {"active", true}}}}};
    return doc.dump();
}

class GaragePanelTest : public GarageTest {
  public:
    // The size is kept in screen_ because taps, layout and the banner check must all use the same
    // one. start() creates the engine, so the input can be told the size only after it.
    void startPanel(glm::vec2 screen = {1280, 720}) {
        screen_ = screen;
        start(panelScene());
        engine->input().setScreenSize(screen);
    }
    UiSystem& ui() { return engine->scene()->system<UiSystem>(); }
    // A tap on the named active object, which must be on screen and on top.
    void tapOn(const std::string& name) {
        std::string why;
        ASSERT_TRUE(ui().click(name, screen_, &why)) << name << ": " << why;
        settle();
    }
    void settle() { frame(30); }  // half a second: every slide has ended
    SceneObject& root() { return obj("Garage Panel"); }
    // i must be 0 to 7, an index into kFleet.
    VehicleData& fleet(int i) { return comp<VehicleData>(kFleet[i]); }

    // Every active button of the panel is on screen, large enough and clear of the others of its
    // layer (an open dialogue, which covers the rest, or the panel itself), and on top where it is
    // tapped; every text fits its box in one piece; nothing lies under the advert banner at the top.
    void expectTidy(const std::string& state, const SceneObject* layer = nullptr) {
        SCOPED_TRACE(state);
        std::vector<UiElementPlacement> buttons;
        const Rect banner = AdOverlay::bannerRect(screen_);
        for (const UiElementPlacement& p : ui().layout(screen_)) {
            if (!p.object->isChildOf(root())) continue;
            // Without a layer the whole panel counts. With one, the layer object itself counts as
            // well as what is below it.
            const bool inLayer = !layer || p.object == layer || p.object->isChildOf(*layer);
            const Rect& r = p.screenRect;
            // Half a pixel of slack on each side absorbs rounding: in a 1280 wide window a right
            // edge at 1280.4 passes and one at 1281 fails.
            const bool onScreen = r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen_.x + 0.5f &&
                                  r.max.y <= screen_.y + 0.5f;
            // Plain images and empty texts may reach under the banner; a button or a text with
            // words may not.
            const bool shows =
                p.object->GetComponent<Button>() ||
                (p.object->GetComponent<Text>() && !p.object->GetComponent<Text>()->text.empty());
            if (shows && inLayer) {
                // Two rectangles are apart as soon as one of them ends before the other begins on
                // either axis, so one true term of the four is enough.
                EXPECT_TRUE(r.max.x <= banner.min.x + 0.5f || banner.max.x <= r.min.x + 0.5f ||
                            r.max.y <= banner.min.y + 0.5f || banner.max.y <= r.min.y + 0.5f)
                    << p.object->path() << " lies under the advert banner";
            }
            if (p.object->GetComponent<Button>() && inLayer) {
                EXPECT_TRUE(onScreen) << p.object->path();
                // Dividing by the scale turns pixels back into layout units, so the limit is the
                // same for both windows: a short side of 40 pixels at scale 0.5 counts as 80 and
                // passes.
                EXPECT_GE(std::min(r.size().x, r.size().y) / p.scale, 79.5f) << p.object->path();
                std::string why;
                // On a locked vehicle the lock covers Select, so that one button may be out of
                // reach while Lock is shown.
                EXPECT_TRUE(ui().clickPoint(p.object->name(), screen_, &why) ||
                            (p.object->name() == "Select Button" && shown("Lock")))
                    << p.object->path() << ": " << why;
                buttons.push_back(p);
            }
            // Texts are checked whatever their layer, so those behind an open dialogue must fit
            // too.
            if (const Text* t = p.object->GetComponent<Text>(); t && !t->text.empty()) {
                EXPECT_TRUE(onScreen) << p.object->path();
                expectFits(*t, p);
            }
        }
        // Starting k after i compares each pair once and no button with itself.
        for (size_t i = 0; i < buttons.size(); ++i)
            for (size_t k = i + 1; k < buttons.size(); ++k) {
                const Rect &a = buttons[i].screenRect, &b = buttons[k].screenRect;
                const bool apart = a.max.x <= b.min.x + 0.5f || b.max.x <= a.min.x + 0.5f ||
                                   a.max.y <= b.min.y + 0.5f || b.max.y <= a.min.y + 0.5f;
                EXPECT_TRUE(apart) << buttons[i].object->path() << " overlaps " << buttons[k].object->path();
            }
    }
    void expectFits(const Text& t, const UiElementPlacement& p) {
        const auto& font = t.bold ? bold_ : regular_;
        // Without a loaded font there is nothing to measure with, so the fit is not checked.
        if (!font) return;
        // The box is in screen pixels, so the text is measured at its size on screen: font size 40
        // at scale 0.5 is laid out at 20.
        const FontAtlas atlas(*font, t.fontSize * p.scale);
        const TextBox box{0, 0, p.screenRect.size().x, p.screenRect.size().y};
        TextStyle style;
        style.wrap = t.wrap;
        const TextLayout layout = layoutText(atlas, t.text, box, style);
        // A wrapped text that is too long grows downwards and fails here; one that may not wrap
        // grows sideways and fails on the line width below.
        EXPECT_LE(layout.height, box.height + 0.5f) << p.object->path() << " \"" << t.text << "\" wraps out";
        for (const TextLine& line : layout.lines)
            EXPECT_LE(line.width, box.width + 0.5f) << p.object->path() << " \"" << t.text << "\" is cut";
    }

    void SetUp() override {
        GarageTest::SetUp();
        regular_ = Font::load(uiFontPath(false));
        bold_ = Font::load(uiFontPath(true));
    }

    glm::vec2 screen_{1280, 720};
    std::shared_ptr<Font> regular_, bold_;
};

TEST_F(GaragePanelTest, TapsBrowseUnlockBuyGoldUpgradePaintAndChoose) {
    // Stored before the scene starts, so the panel reads it on its first frame. The 5000 pays 1500
    // for the unlock and 1000 for ten gold, which leaves the 3500 and 2500 checked below.
    prefs().setInt(keys::Cash, 5000);
    startPanel();
    EXPECT_EQ(text("Vehicle Name"), "Vehicle 1");
    EXPECT_EQ(text(kCash), "5000");
    EXPECT_EQ(text(kGold), "0");

    tapOn("Right Button");
    EXPECT_EQ(text("Vehicle Name"), "Vehicle 2");
    EXPECT_EQ(text(kPrice), "1500");
    std::string why;
    // click() is called directly because tapOn() would report the expected refusal as a failure.
    EXPECT_FALSE(ui().click("Select Button", screen_, &why)) << "the lock covers Select on a locked vehicle";
    tapOn("Unlock Button");
    EXPECT_TRUE(shown("Unlock Confirmation Dialogue"));
    tapOn("Yes Button");
    EXPECT_FALSE(shown("Unlock Confirmation Dialogue"));
    EXPECT_FALSE(fleet(1).info->VehicleLocked);
    EXPECT_EQ(text(kCash), "3500");
    EXPECT_FALSE(shown("Lock"));

    tapOn("Upgrade Button");  // no gold yet
    EXPECT_TRUE(shown("Insufficient Gold Dialogue"));
    tapOn("Store Button");
    EXPECT_FALSE(shown("Insufficient Gold Dialogue"));
    tapOn("Buy 10 Gold");
    EXPECT_EQ(text(kGold), "10");
    EXPECT_EQ(text(kCash), "2500");
    tapOn("Close Button");
    EXPECT_FALSE(shown("Store Dialogue"));

    tapOn("Upgrade Button");
    tapOn("Yes Button");
    EXPECT_EQ(fleet(1).info->UpgradeNo, 1);
    EXPECT_EQ(text(kGold), "0");
    EXPECT_EQ(text("Count"), "1/4");

    tapOn("Paint Button");
    tapOn("Swatch Red");
    EXPECT_FALSE(shown("Paint Dialogue"));
    const Color red = comp<Image>("Swatch Red").color;
    EXPECT_EQ(material("Panel Test sedan")->color, red);

    tapOn("Select Button");
    // The stored number counts from 1, so the sedan at index 1 is saved as 2.
    EXPECT_EQ(prefs().getInt(keys::Vehicle, 0), 2);
    EXPECT_FALSE(shown("Garage Panel"));
    EXPECT_TRUE(shown("Difficulty"));
}

TEST_F(GaragePanelTest, RefusalsAndTheStoreShowTheirDialogues) {
    // 500 is below both the 1500 unlock and the 1000 for ten gold. Each dialogue is closed before
    // the next tap, since a tap needs its target on top.
    prefs().setInt(keys::Cash, 500);
    startPanel();
    tapOn("Right Button");
    tapOn("Unlock Button");
    EXPECT_TRUE(shown("Insufficient Cash Dialogue"));
    tapOn("OK Button");
    EXPECT_FALSE(shown("Insufficient Cash Dialogue"));
    tapOn("Upgrade Button");
    // There is no gold either at this point, so this also fixes the order of the refusals: the
    // lock is reported before the missing gold.
    EXPECT_TRUE(shown("Unlock First Dialogue"));
    tapOn("OK Button");
    tapOn("Buy Gold Button");
    tapOn("Buy 10 Gold");  // 1000 cash
    EXPECT_TRUE(shown("Store Insufficient Cash Dialogue"));
    EXPECT_EQ(text(kCash), "500");
    tapOn("OK Button");
    tapOn("Close Button");
    tapOn("Back Button");
    EXPECT_TRUE(shown("Menu"));
}

TEST_F(GaragePanelTest, EveryScreenFitsALandscapeAndAPhoneShapedWindow) {
    for (glm::vec2 screen : {glm::vec2{1280, 720}, glm::vec2{720, 1280}}) {
        SCOPED_TRACE(screen.x);
        // The largest 32-bit amount, ten digits long, gives the cash text its widest positive
        // value.
        prefs().setInt(keys::Cash, 2147483647);
        prefs().setInt(keys::Gold, 999999);
        startPanel(screen);
        settle();
        expectTidy("first vehicle");
        // The middle stays free for the vehicle.
        EXPECT_EQ(ui().hitTest(screen * 0.5f, screen), nullptr);
        tapOn("Right Button");
        expectTidy("a locked vehicle with everything to buy");
        EXPECT_EQ(ui().hitTest(screen * 0.5f, screen), nullptr);
        for (const char* d :
             {"Insufficient Cash Dialogue", "Insufficient Gold Dialogue", "Unlock First Dialogue",
              "Unlock Confirmation Dialogue", "Upgrade Confirmation Dialogue", "Store Dialogue",
              "Store Insufficient Cash Dialogue"}) {
            // Opened directly, because with this much cash and gold taps would not lead to the
            // "insufficient" dialogues.
            comp<Dialogue>(d).ShowDialogue();
            settle();
            expectTidy(d, &obj(d));
            comp<Dialogue>(d).HideDialogue();
            settle();
        }
        comp<ChangeVehicleColor>("Paint").ShowChangeColorDialogue();
        expectTidy("paint", &obj("Paint Dialogue"));
        // Destroys this round's engine and scene before the next is built; assigning a new engine
        // in start() would let the two overlap.
        engine.reset();
    }
}

}  // namespace
}  // namespace ts::test
