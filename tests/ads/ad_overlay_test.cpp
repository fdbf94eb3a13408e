// The placeholder adverts on screen: where they are drawn, that a full-screen one takes every tap
// and key and holds the game until it is closed, and that nothing is drawn while a level is driven.
#include <algorithm>

#include "ads/ad_overlay.h"
#include "ads/ad_service.h"
#include "frontend/hub_scene.h"
#include "level/game_manager.h"
#include "platform/core/paths.h"
#include "platform/render/scene_view.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// The fixed frame length lets the tests turn seconds into an exact number of frames.
constexpr float kFrame = 1.0f / 60.0f;

// The tests read the render list and never put it on a screen, so constant ids are enough to build
// it.
struct NoResources : RenderResources {
    gfx::MeshId mesh(const gfx::MeshShape&) override { return 0; }
    gfx::TextureId texture(const std::string&) override { return 0; }
    gfx::FontId font(bool) override { return 1; }
};

// Remembers the keys the game heard.
class KeyWatcher : public Component {
  public:
    // Counts presses and releases alike, so an Escape whose press was taken but whose release
    // leaked through still shows up.
    int escapes = 0;
    void Update() override {
        const Input& in = Engine::current().input();
        if (in.GetKeyDown(Key::Escape) || in.GetKeyUp(Key::Escape)) ++escapes;
    }
};

// Runs the overlay and the engine together frame by frame. The advert service is reset before and
// after each test, so an advert left open or a banner left showing does not carry over into the
// next.
class Overlay : public HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        ads().reset();
        overlay.emplace(engine);
        ads().initialise(true);
    }
    void TearDown() override {
        // The overlay was built on the engine, so it goes before the base class tears its own
        // state down.
        overlay.reset();
        ads().reset();
        HubTest::TearDown();
    }
    // One frame as the window runs it: the overlay first, then the game.
    void step() {
        // Going first gives the overlay its chance to take the input and hold the game before the
        // engine runs the frame.
        overlay->beforeFrame(kFrame);
        engine.frame(kFrame);
    }
    void seconds(float s) {
        // Adding a half rounds to the nearest frame, so a product just under a whole number does
        // not lose one: 0.5 s is 30 frames.
        for (int i = 0; i < static_cast<int>(s * 60.0f + 0.5f); ++i) step();
    }
    // Press and release fall in separate frames, as with a real finger, so a tap costs two frames
    // of time.
    void tapAt(glm::vec2 at) {
        engine.input().pointer({PointerEvent::Down, 0, at});
        step();
        engine.input().pointer({PointerEvent::Up, 0, at});
        step();
    }
    void pressEscape() {
        engine.input().keyDown(Key::Escape);
        step();
        engine.input().keyUp(Key::Escape);
        step();
    }
    // The default size is the one the tap positions and closeButtonRect are worked out for in the
    // tests below.
    gfx::RenderList drawn(glm::vec2 screen = {1280, 720}) {
        gfx::RenderList list;
        overlay->draw(list, screen, resources);
        return list;
    }
    static std::vector<std::string> texts(const gfx::RenderList& list) {
        std::vector<std::string> out;
        for (const auto& item : list.ui)
            if (const auto* t = std::get_if<gfx::UiText>(&item)) out.push_back(t->text);
        return out;
    }
    // The search looks inside longer texts and minds upper and lower case, so looking for "X" does
    // not match "placeholder 300 x 250".
    static bool says(const gfx::RenderList& list, const std::string& word) {
        const auto all = texts(list);
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& t) { return t.find(word) != std::string::npos; });
    }

    NoResources resources;
    // Optional because it can only be built once SetUp has the engine ready, and has to be
    // destroyed at a chosen moment in TearDown.
    std::optional<AdOverlay> overlay;
};

TEST_F(Overlay, TheBannerSitsTopCentreAndTheRectangleBottomRightOnBothScreenShapes) {
    load(R"({"name": "Menu"})");
    ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    ads().showRectangleBanner(AdPosition::BottomRight, AdSize::IabMediumRectangle);
    // The adverts keep their size on both shapes and only move: the banner starts at x = (1280 -
    // 468) / 2 = 406 on the wide screen and at (720 - 468) / 2 = 126 on the tall one.
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(720, 1280)}) {
        SCOPED_TRACE(screen.x);
        const Rect banner = AdOverlay::bannerRect(screen);
        EXPECT_FLOAT_EQ(banner.min.y, 0.0f);
        EXPECT_FLOAT_EQ(banner.size().x, 468.0f);
        EXPECT_FLOAT_EQ(banner.size().y, 60.0f);
        EXPECT_FLOAT_EQ(banner.center().x, screen.x * 0.5f);
        const Rect rect = AdOverlay::rectangleRect(screen);
        EXPECT_FLOAT_EQ(rect.size().x, 300.0f);
        EXPECT_FLOAT_EQ(rect.size().y, 250.0f);
        // Starting beyond the middle and ending within the screen pins the rectangle to the corner
        // without fixing its margin. On the 720 wide screen it starts after 360, which leaves less
        // than 60 at the right.
        EXPECT_GT(rect.min.x, screen.x * 0.5f);
        EXPECT_GT(rect.min.y, screen.y * 0.5f);
        EXPECT_LE(rect.max.x, screen.x);
        EXPECT_LE(rect.max.y, screen.y);
        const auto list = drawn(screen);
        EXPECT_TRUE(says(list, "ADVERT"));
        // The banner's frame is drawn where bannerRect says.
        const auto* first = std::get_if<gfx::UiRect>(&list.ui.front());
        // An assert, not an expect, because the pointer is read on the next lines.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->position, banner.min);
        EXPECT_EQ(first->size, banner.size());
    }
    // Taking the rectangle away and bringing it back shows that it adds items of its own to the
    // list, which the text search above cannot tell.
    ads().hideRectangleBanner();
    const size_t withBannerOnly = drawn().ui.size();
    ads().showRectangleBanner(AdPosition::BottomRight, AdSize::IabMediumRectangle);
    EXPECT_GT(drawn().ui.size(), withBannerOnly);
}

TEST_F(Overlay, AnInterstitialTakesEveryTapAndKeyAndHoldsTheGameUntilItIsClosed) {
    // The button is stretched over the whole canvas, so a tap the advert lets through lands on it
    // wherever it falls.
    load(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
             "children": [{"name": "Behind", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "Image"}, {"type": "Button"}]}]})");
    int clicks = 0;
    comp<Button>("Behind").onClick.AddListener([&] { ++clicks; });
    auto& watcher = obj("Canvas").AddComponent<KeyWatcher>();
    step();
    tapAt({640, 360});
    ASSERT_EQ(clicks, 1) << "the button works without an advert";

    ads().showInterstitial();
    ASSERT_EQ(ads().fullScreen(), FullScreenAd::Interstitial);
    // Taken before a frame runs under the advert, so even one frame of game time passing would
    // show below.
    const double gameTime = engine.time().time;
    EXPECT_FALSE(says(drawn(), "X")) << "no close button yet";
    // The tap and the Escape take four frames together, about 0.07 s, so both come well before the
    // advert may be closed.
    tapAt({640, 360});
    pressEscape();
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::Interstitial) << "Escape before 2 s does nothing";
    // Waits out the full closing delay on top of those frames, so the close button must be there
    // afterwards.
    seconds(AdService::kCloseAfterSeconds);
    EXPECT_TRUE(engine.paused());
    EXPECT_DOUBLE_EQ(engine.time().time, gameTime) << "the game's time stood still";
    const auto list = drawn();
    EXPECT_TRUE(says(list, "ADVERT"));
    EXPECT_TRUE(says(list, "X"));
    pressEscape();
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::None);
    EXPECT_FALSE(engine.paused());
    EXPECT_EQ(clicks, 1) << "no tap reached the game";
    EXPECT_EQ(watcher.escapes, 0) << "neither half of an Escape reached the game";
    // The clock has to move again, which shows that the hold is really released and not only
    // reported so.
    seconds(0.5f);
    EXPECT_GT(engine.time().time, gameTime);

    // The close button closes it too; a tap beside it does not.
    ads().showInterstitial();
    seconds(AdService::kCloseAfterSeconds);
    const Rect x = AdOverlay::closeButtonRect({1280, 720});
    // This point is 40 to the left of the button, still over the advert and over the game's button
    // behind it, so the click count checks it as well.
    tapAt({x.min.x - 40, x.center().y});
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::Interstitial);
    tapAt(x.center());
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::None);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Overlay, ClosingAnAdvertOverAPausedGameLeavesItPaused) {
    load(R"({"name": "Menu"})");
    // Paused before the advert opens: closing must bring back the state found at the start, not
    // simply switch the pause off.
    engine.setPaused(true);
    ads().showInterstitial();
    seconds(AdService::kCloseAfterSeconds);
    pressEscape();
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::None);
    EXPECT_TRUE(engine.paused());
}

TEST_F(Overlay, ARewardedAdvertEndsAtOnceOnReturnAndPaysItsReward) {
    load(R"({"name": "Menu"})");
    int rewards = 0;
    // Counting the calls, where a flag would do for one, also catches a reward paid twice.
    ads().showRewardedInterstitial([&] { ++rewards; });
    EXPECT_TRUE(says(drawn(), "REWARDED"));
    step();
    // No wait for the closing delay here, unlike the interstitial tests: Return ends this advert
    // straight away.
    engine.input().keyDown(Key::Return);
    step();
    EXPECT_EQ(rewards, 0) << "on the release";
    engine.input().keyUp(Key::Return);
    step();
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::None);
    EXPECT_FALSE(engine.paused());
}

// A shipped level: nothing is drawn while the car is driven; the pause's interstitial shows over
// the pause dialogue, and the banner and the dialogue's rectangle with it.
TEST_F(Overlay, NothingIsDrawnWhileALevelIsDrivenAndThePausesAdvertShowsOverTheDialogue) {
    prefs().setString(keys::Controls, keys::Steering);
    prefs().setInt(keys::Sound, 1);
    JsonSceneSource scenes(gameDataFolder() / "scenes");
    auto r = loadSceneFile(scenes.pathOf("Game Play City"), "Game Play City");
    ASSERT_TRUE(r.errors.empty()) << r.message();
    engine.setScene(std::move(r.scene));
    GameManager* gm = GameManager::Instance();
    // Gives the start panel up to 600 frames, ten seconds of play, and stops at the first frame
    // that has it active.
    for (int i = 0; i < 600 && !(gm->StartPanel && gm->StartPanel->activeInHierarchy()); ++i) step();
    gm->stratpanel();
    step();
    ASSERT_TRUE(ads().bannerShown()) << "asked for when the level was created";
    EXPECT_TRUE(AdOverlay::playInProgress(engine.scene()));
    EXPECT_TRUE(drawn().ui.empty());
    // An advert asked for during play is kept waiting instead of opening, and the second that
    // follows shows it does not slip in late.
    ads().showInterstitial();  // asked for while driving
    EXPECT_EQ(ads().waiting(), FullScreenAd::Interstitial);
    seconds(1.0f);
    EXPECT_TRUE(drawn().ui.empty());
    // It appears when the player pauses, as the pause's own.
    engine.input().keyDown(Key::Escape);
    step();
    // No frame runs between this release and the checks below, so they see the state left by the
    // press alone.
    engine.input().keyUp(Key::Escape);
    ASSERT_TRUE(gm->gamePause);
    const auto list = drawn();
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::Interstitial);
    EXPECT_TRUE(ads().rectangleShown()) << "the pause dialogue's rectangle";
    // Each advert is recognised by its own wording: the banner, the rectangle and the full-screen
    // one must all be in the same list.
    EXPECT_TRUE(says(list, "placeholder banner"));
    EXPECT_TRUE(says(list, "placeholder 300 x 250"));
    EXPECT_TRUE(says(list, "Placeholder - not part of the game"));
    // Escape is the advert's now: it does not resume the level behind it.
    seconds(AdService::kCloseAfterSeconds);
    pressEscape();
    EXPECT_EQ(ads().fullScreen(), FullScreenAd::None);
    EXPECT_TRUE(gm->gamePause);
    EXPECT_TRUE(engine.paused()) << "still the pause's own hold";
    // With the advert gone, the same key reaches the level again and this time resumes it.
    pressEscape();
    EXPECT_FALSE(gm->gamePause);
    EXPECT_TRUE(drawn().ui.empty()) << "driving again";
}

}  // namespace
}  // namespace ts
