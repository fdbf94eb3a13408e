// The advert requests of one whole play path through the shipped scenes, in order: splash, hub,
// garage, difficulty, level selection, a level with a pause, its results, and on to the next level
// or home.
#include "ads/ad_service.h"
#include "frontend/hub_scene.h"
#include "level/game_manager.h"
#include "platform/core/paths.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

class PlayPath : public HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        engine.setSceneSource(&scenes);
        ads().reset();
        // A returning player: the first-run settings and name dialogues stay closed.
        prefs().setString(keys::Controls, keys::Steering);
        prefs().setInt(keys::Sound, 1);
        prefs().setString(keys::PlayerName, "Sam");
    }
    void TearDown() override {
        ads().reset();
        HubTest::TearDown();
    }
    std::vector<std::string> taken() {
        auto r = ads().requestTexts();
        ads().clearRequests();
        return r;
    }
    void until(const std::string& scene) {
        for (int i = 0; i < 600 && engine.scene()->name() != scene; ++i) frame();
        ASSERT_EQ(engine.scene()->name(), scene);
    }
    GameManager& gm() { return *GameManager::Instance(); }

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> requests;
    };
    void play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            s.act();
            frame();  // a panel shown by the step asks on its first frame
            EXPECT_EQ(taken(), s.requests);
        }
    }
    // Up to the level's start panel closed, the same for every ending.
    std::vector<Step> toTheLevel() {
        return {
            {"splash to hub",
             [&] {
                 auto r = loadSceneFile(scenes.pathOf("Splash"), "Splash");
                 ASSERT_TRUE(r.errors.empty()) << r.message();
                 engine.setScene(std::move(r.scene));
                 until("Selection");
                 frames(5);
             },
             // The main menu asks for the top banner as it is shown: once as the scene starts, once as
             // the hub opens it.
             {"initialise", kBanner, kBanner}},
            {"garage", [&] { tap(Key::Return); }, {kBanner, "interstitial"}},
            {"difficulty", [&] { tap(Key::Return); }, {kBanner, "interstitial"}},
            {"level selection",
             [&] {
                 frames(30);  // the cards slide in
                 click("Select Button");
             },
             {kBanner, "interstitial"}},
            {"level",
             [&] {
                 frames(30);  // the tiles slide in
                 click("Level 1");
                 until("Game Play City");
             },
             {kBanner}},
            {"driving",
             [&] {
                 for (int i = 0; i < 600 && !(gm().StartPanel && gm().StartPanel->activeInHierarchy()); ++i)
                     frame();
                 click("Start Button");
                 ASSERT_TRUE(gm().clockRunning());
                 frames(60);
             },
             {}},
            {"pause", [&] { tap(Key::Escape); }, {kRectangle, "interstitial"}},
            {"resume", [&] { tap(Key::Escape); }, {"hide rectangle", "hide rectangle"}},
            {"pause again", [&] { tap(Key::Escape); }, {kRectangle, "interstitial"}},
            {"resume again", [&] { tap(Key::Escape); }, {"hide rectangle", "hide rectangle"}},
        };
    }
    static constexpr const char* kBanner = "banner top 468x60";
    static constexpr const char* kRectangle = "rectangle bottom right 300x250";

    JsonSceneSource scenes{gameDataFolder() / "scenes"};
};

TEST_F(PlayPath, ACompletedLevelAndNext) {
    auto steps = toTheLevel();
    steps.push_back({"parked",
                     [&] {
                         gm().levelComplete = true;
                         frame();
                         ASSERT_TRUE(gm().ended());
                         frames(60);
                     },
                     {kRectangle}});  // no interstitial for a completed level
    steps.push_back({"next",
                     [&] {
                         click("Next Button");
                         ASSERT_EQ(gm().levelNo, 2);
                     },
                     // The results' own rectangle goes with the old scene; the new level asks anew.
                     {"hide rectangle", "interstitial", "hide rectangle", kBanner}});
    play(steps);
}

TEST_F(PlayPath, AFailedOrTimedOutLevelAndHome) {
    for (bool timeUp : {false, true}) {
        SCOPED_TRACE(timeUp ? "time up" : "failed");
        prefs().deleteKey(keys::Level);  // at "Level" 1 the hub's help would open first
        auto steps = toTheLevel();
        steps.push_back({"results",
                         [&] {
                             if (timeUp)
                                 gm().time = 0.0f;
                             else
                                 gm().gameOver = true;
                             frame();
                             ASSERT_TRUE(gm().ended());
                             frames(60);
                         },
                         {kRectangle, "interstitial"}});
        steps.push_back({"home",
                         [&] {
                             click("Home Button");
                             until("Selection");
                             frames(5);
                         },
                         {"hide rectangle", "interstitial", "hide rectangle", kBanner, kBanner}});
        play(steps);
        ads().reset();
    }
}

}  // namespace
}  // namespace ts
