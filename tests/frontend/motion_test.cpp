// The hub's menus in motion, in the shipped "Selection" scene: the main menu's slide-in with its
// counting balances, the slides of the difficulty, level and garage panels, the blinking mark of
// the next level and the growing locks. Every slide must come to rest exactly where the scene data
// puts the element, soon enough for the player's taps.
#include <algorithm>
#include <map>

#include "frontend/difficulty_mode.h"
#include "frontend/level_selection.h"
#include "frontend/main_menu.h"
#include "frontend/selection_manager.h"
#include "garage/vehicle_selection.h"
#include "hub_scene.h"
#include "platform/core/paths.h"
#include "progress/preference_keys.h"
#include "widgets/animations.h"

namespace ts {
namespace {

constexpr glm::vec2 kScreen{1280, 720};
constexpr int kHalfSecond = 30;  // frames of 1/60 s

class MenuMotion : public ShippedHub {
  protected:
    void SetUp() override {
        ShippedHub::SetUp();
        engine.input().setScreenSize(kScreen);
    }
    // Builds the scene, notes where its data puts every UI element, then runs its first frame, on
    // which the hub shows its first panel.
    void start() {
        auto r = loadSceneFile(scenes.pathOf("Selection"), "Selection");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        for (RectTransform* rt : r.scene->findComponents<RectTransform>(true))
            authored[&rt->object()] = rt->object().localPosition();
        engine.setScene(std::move(r.scene));
        frame();
        hub = engine.scene()->findComponent<SelectionManager>(true);
        ASSERT_NE(hub, nullptr);
    }
    SceneObject& at(const std::string& path) {
        for (RectTransform* rt : engine.scene()->findComponents<RectTransform>(true))
            if (rt->object().path() == path) return rt->object();
        ADD_FAILURE() << "no UI element " << path;
        return hub->object();
    }
    bool home(const SceneObject& o) const { return o.localPosition() == authored.at(&o); }
    bool onScreen(const SceneObject& o) {
        auto p = engine.scene()->system<UiSystem>().placementOf(o, kScreen);
        if (!p) return false;
        const Rect& r = p->screenRect;
        return r.max.x > 0 && r.max.y > 0 && r.min.x < kScreen.x && r.min.y < kScreen.y;
    }
    // Every shown UI element under `root` stands exactly where the data put it.
    void expectAllHome(const SceneObject& root) {
        for (const auto& [o, pos] : authored) {
            if ((o == &root || o->isChildOf(root)) && o->activeInHierarchy()) {
                EXPECT_EQ(o->localPosition(), pos) << o->path() << " is not where the data put it";
            }
        }
    }
    // The first frame on which each element stood home, over `count` frames.
    std::map<std::string, int> arrivals(const std::vector<std::string>& paths, int count) {
        std::map<std::string, int> out;
        for (int f = 1; f <= count; ++f) {
            frame();
            for (const std::string& p : paths)
                if (!out.count(p) && home(at(p))) out[p] = f;
        }
        return out;
    }
    Text& text(const std::string& path) { return *at(path).GetComponent<Text>(); }

    std::map<const SceneObject*, glm::vec3> authored;
};

const std::string kMenu = "/Hub Canvas/Main Menu";
const std::string kTopBar = kMenu + "/Top Bar", kCashChip = kMenu + "/Cash Chip",
                  kGoldChip = kMenu + "/Gold Chip", kQuit = kMenu + "/Quit Button",
                  kPlay = kMenu + "/Menu Buttons/Play Button",
                  kSettings = kMenu + "/Menu Buttons/Settings Button",
                  kGarage = kMenu + "/Menu Buttons/Garage Button",
                  kMoreGames = kMenu + "/Menu Buttons/More Games Button", kNameChip = kMenu + "/Name Chip";
const std::vector<std::string> kMenuMotion = {kTopBar, kCashChip, kGoldChip, kQuit,     kNameChip,
                                              kPlay,   kSettings, kGarage,   kMoreGames};
// In reach within half a second; the other buttons follow Play 0.2 s apart (menu_dialogues_test.cpp).
const std::vector<std::string> kQuickButtons = {kQuit, kPlay};

TEST_F(MenuMotion, TheMainMenuSlidesInInOrderAtEveryShowingAndRestsHomeWithinASecond) {
    prefs().setInt(keys::Cash, 20000);  // twenty seconds of counting, which nothing may wait for
    start();
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing == 0 ? "first showing" : "shown again");
        for (const std::string& p : kMenuMotion) {
            EXPECT_FALSE(home(at(p))) << p << " does not slide in";
            if (p != kTopBar) {
                EXPECT_FALSE(onScreen(at(p))) << p << " waits in view";
            }
        }
        const auto arrived = arrivals(kMenuMotion, 60);
        for (const std::string& p : kMenuMotion)
            EXPECT_TRUE(arrived.count(p)) << p << " is not home after 1 s";
        if (arrived.size() != kMenuMotion.size()) return;
        // The bar first, then the chips, the name and Quit under it; Play, Settings, Garage and More
        // Games one after another.
        for (const std::string& p : {kCashChip, kGoldChip, kQuit, kNameChip, kPlay})
            EXPECT_GT(arrived.at(p), arrived.at(kTopBar)) << p;
        EXPECT_GT(arrived.at(kSettings), arrived.at(kPlay));
        EXPECT_GT(arrived.at(kGarage), arrived.at(kSettings));
        EXPECT_GT(arrived.at(kMoreGames), arrived.at(kGarage));
        for (const std::string& p : kQuickButtons)
            EXPECT_LE(arrived.at(p), kHalfSecond) << p << " is out of reach for more than half a second";
        expectAllHome(hub->mainMenu->object());

        hub->ShowVehicleSelection();
        frames(10);
        hub->ShowMainMenu();
    }
}

TEST_F(MenuMotion, TheBalancesCountUpFromNothingToTheStoredValuesAtEveryShowing) {
    prefs().setInt(keys::Cash, 750);
    prefs().setInt(keys::Gold, 40);
    start();
    Text& cash = text(kCashChip + "/Value");
    Text& gold = text(kGoldChip + "/Value");
    auto& cashSlide = *at(kCashChip).GetComponent<iRectAnimation>();
    for (const auto& [cashStored, goldStored] : {std::pair{750, 40}, std::pair{1200, 15}}) {
        SCOPED_TRACE(cashStored);
        if (cashStored != 750) {
            // Off to the garage, which changes the balances, and back; off again in the middle of
            // the count, and back.
            hub->ShowVehicleSelection();
            frame();
            prefs().setInt(keys::Cash, cashStored);
            prefs().setInt(keys::Gold, goldStored);
            hub->ShowMainMenu();
            frames(40);
            ASSERT_GT(std::stoi(cash.text), 0);
            ASSERT_LT(std::stoi(cash.text), cashStored);
            hub->ShowVehicleSelection();
            frame();
            hub->ShowMainMenu();
            frame();
        }
        EXPECT_EQ(cash.text, "0") << "the chip comes in showing nothing yet";
        EXPECT_EQ(gold.text, "0");
        EXPECT_FALSE(cashSlide.endedAnimation);
        std::vector<int> shown;
        for (int f = 0; f < 150; ++f) {
            frame();
            shown.push_back(std::stoi(cash.text));
        }
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the count goes back";
        const int goal = cashStored;  // clang before 16 cannot capture a structured binding
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [goal](int v) { return v > 0 && v < goal; }))
            << "the balance jumps instead of counting";
        EXPECT_EQ(cash.text, std::to_string(cashStored));
        EXPECT_EQ(gold.text, std::to_string(goldStored));
        EXPECT_TRUE(cashSlide.endedAnimation) << "the count did not end its chip's slide";
    }
}

TEST_F(MenuMotion, PlayTakesATapHalfASecondAfterTheMenuAppears) {
    prefs().setInt(keys::Cash, 20000);
    start();  // the menu appears on this frame
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        frames(kHalfSecond - 1);
        EXPECT_TRUE(home(at(kPlay))) << "Play is still on its way";
        click("Play Button");
        ASSERT_TRUE(hub->vehicleSelection->object().activeSelf()) << "the tap on Play was lost";
        hub->ShowMainMenu();
        frame();
    }
}

// Show one panel after another, twice, the second time after leaving each in the middle of its
// slide: each slides in afresh and is at rest, where its data puts it, half a second later.
TEST_F(MenuMotion, TheDifficultyLevelAndGaragePanelsSlideInAndRestWhereTheDataPutsThem) {
    prefs().setInt(keys::UnlockedEasyLevels, 13);
    start();
    struct Panel {
        const char* name;
        void (*show)(SelectionManager&);
        Component* (*root)(SelectionManager&);
        std::vector<std::string> sliding;  // below the panel
    };
    const Panel panels[] = {
        {"difficulty",
         [](SelectionManager& h) { h.ShowModeSelection(); },
         [](SelectionManager& h) -> Component* { return h.diffulcityMode.get(); },
         {"Title", "Modes", "Difficulty Buttons"}},
        {"levels",
         [](SelectionManager& h) { h.ShowLevelSelection(); },
         [](SelectionManager& h) -> Component* { return h.levelSelection.get(); },
         {"Title", "Pages", "Back Button"}},
        {"garage",
         [](SelectionManager& h) { h.ShowVehicleSelection(); },
         [](SelectionManager& h) -> Component* { return h.vehicleSelection.get(); },
         {"Details", "Actions"}},
    };
    for (int round = 0; round < 2; ++round)
        for (const Panel& panel : panels) {
            SCOPED_TRACE(testing::Message() << panel.name << " showing " << round + 1);
            if (round == 1) {  // left while still sliding in, then shown again
                panel.show(*hub);
                frames(5);
                hub->ShowMainMenu();
                frame();
            }
            panel.show(*hub);
            const SceneObject& root = panel.root(*hub)->object();
            frame();
            for (const std::string& s : panel.sliding)
                EXPECT_FALSE(home(at(root.path() + "/" + s))) << s << " does not slide in";
            frames(kHalfSecond - 1);
            expectAllHome(root);
        }
}

TEST_F(MenuMotion, TheHighestOpenTileBlinksAndTheMarkMovesOnWithTheNextUnlock) {
    start();
    for (int open : {13, 14}) {
        SCOPED_TRACE(open);
        prefs().setInt(keys::UnlockedEasyLevels, open);
        hub->ShowLevelSelection();
        frame();
        const Image* mark = nullptr;
        for (const auto& t : hub->levelSelection->Levels) {
            Level* tile = t->GetComponent<Level>();
            ASSERT_TRUE(tile->nextMark) << tile->object().name();
            EXPECT_EQ(tile->nextMark->activeInHierarchy(), tile->levelNo == open) << tile->object().name();
            if (tile->levelNo == open) mark = tile->nextMark->GetComponent<Image>();
        }
        ASSERT_NE(mark, nullptr);
        std::vector<float> alphas;
        for (int f = 0; f < 4 * kHalfSecond; ++f) {
            alphas.push_back(mark->color.a);
            frame();
        }
        EXPECT_EQ(alphas.front(), 1.0f) << "the mark shows at once";
        // Shown and hidden in turn, half a second each.
        for (size_t f = 0; f + kHalfSecond < alphas.size(); ++f)
            EXPECT_NE(alphas[f], alphas[f + kHalfSecond]) << "frame " << f;
        hub->ShowModeSelection();
        frame();
    }
}

TEST_F(MenuMotion, TheLocksOfClosedDifficultiesGrowInAtEveryShowing) {
    start();
    const std::string modes = "/Hub Canvas/Difficulty/Modes";
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        hub->ShowModeSelection();
        frame();
        for (const char* lock : {"/Medium/Medium Lock/Padlock", "/Hard/Hard Lock/Padlock"}) {
            SceneObject& padlock = at(modes + lock);
            ASSERT_TRUE(padlock.activeInHierarchy()) << lock;
            EXPECT_EQ(padlock.localScale(), glm::vec3(0.0f)) << lock << " is there before it grows";
        }
        frames(40);
        for (const char* lock : {"/Medium/Medium Lock/Padlock", "/Hard/Hard Lock/Padlock"})
            EXPECT_EQ(at(modes + lock).localScale(), glm::vec3(1.0f)) << lock;
        hub->ShowMainMenu();
        frame();
    }
}

// A counter whose text holds no number has nothing to count to: its text stays, and the slides
// chained after its element still come in.
TEST_F(HubTest, ACountWithNoNumberInItsTextLeavesTheTextAndHoldsNoSlideBack) {
    load(R"({"name": "Menu", "components": [{"type": "RectTransform"}, {"type": "MainMenu"}],
             "children": [
               {"name": "Chip", "id": "chip", "position": [0, 100, 0],
                "components": [{"type": "RectTransform"},
                               {"type": "iRectAnimation", "slideFrom": "Top", "actWhenEnabled": true}],
                "children": [{"name": "Value", "components": [{"type": "RectTransform"},
                               {"type": "Text", "text": "n/a"}, {"type": "iCountAnimation"}]}]},
               {"name": "After", "position": [0, -100, 0],
                "components": [{"type": "RectTransform"},
                               {"type": "iRectAnimation", "slideFrom": "Buttom", "actWhenEnabled": true,
                                "playWhenThisEnds": "chip"}]}]})");
    frames(60);
    EXPECT_EQ(comp<Text>("Value").text, "n/a");
    EXPECT_TRUE(comp<iRectAnimation>("Chip").endedAnimation);
    EXPECT_EQ(obj("After").localPosition(), glm::vec3(0, -100, 0));
}

}  // namespace
}  // namespace ts
