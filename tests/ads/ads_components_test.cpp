// The advert components: a dialogue's rectangle follows it, the countdown panel counts in game
// time and ends in a rewarded advert or, declined, an interstitial, and a rewarded unlock pays
// exactly its own unlock once.
#include "ads/ads_components.h"
#include "ads/ad_service.h"
#include "frontend/difficulty_mode.h"
#include "frontend/hub_scene.h"
#include "platform/core/log.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// Loads small scenes from JSON, opens and closes their objects, and compares what the advert
// components asked for with the service's recorded request texts. The service is shared by all
// tests, so the fixture resets it around each one. The countdown tests look at the requests alone,
// while RewardedCompletion turns presenting on so that a rewarded advert comes up and its result
// travels back to the component that asked.
class AdsComponents : public HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        ads().reset();
        ads().initialise(true);
        // Drops the "initialise" entry, so the lists compared in the tests hold only what the
        // components asked for.
        ads().clearRequests();
    }
    void TearDown() override {
        ads().reset();
        HubTest::TearDown();
    }
    // Reading also empties the list, so each call returns just the requests made since the call
    // before.
    std::vector<std::string> requests() {
        auto r = ads().requestTexts();
        ads().clearRequests();
        return r;
    }
    // Turns seconds into frames at 60 a second, and the added half rounds to the nearest: 0.98 s
    // is 58.8 frames and runs 59, 1.02 s is 61.2 and runs 61.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
};

TEST_F(AdsComponents, ADialoguesRectangleIsShownExactlyWhileTheDialogueIsOpen) {
    // Both objects start inactive, so SetActive() in the test is what opens them. "Dialogue"
    // leaves out "Ads_Shown" and still gets the rectangle, which makes that the default.
    load(R"({"name": "Dialogue", "active": false, "components": [{"type": "Ads_Handler"}]},
            {"name": "Plain", "active": false, "components": [{"type": "Ads_Handler", "Ads_Shown": "Banner"}]})");
    frame();
    LogCapture log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        obj("Dialogue").SetActive(true);
        // Checked before any frame runs: the request has to be made inside SetActive() itself, and
        // the hide below likewise.
        EXPECT_TRUE(ads().rectangleShown());
        EXPECT_EQ(ads().rectanglePosition(), AdPosition::BottomRight);
        EXPECT_EQ(ads().rectangleSize(), AdSize::IabMediumRectangle);
        frame();
        obj("Dialogue").SetActive(false);
        EXPECT_FALSE(ads().rectangleShown());
        // Exactly one request for each change; the frame in between adds none.
        EXPECT_EQ(requests(), (std::vector<std::string>{"rectangle bottom right 300x250", "hide rectangle"}));
    }
    EXPECT_EQ(log.count("ads on"), 2);
    // With Banner the component asks for nothing.
    obj("Plain").SetActive(true);
    obj("Plain").SetActive(false);
    EXPECT_TRUE(requests().empty());
}

// The panel finds its text through the id "msg". It starts inactive, so the count begins when a
// test opens it.
constexpr const char* kPanel = R"({"name": "Panel", "active": false,
    "components": [{"type": "RewardedInterPanel", "msg": "msg"}],
    "children": [{"name": "Msg", "id": "msg", "components": [{"type": "Text", "text": ""}]}]})";

TEST_F(AdsComponents, TheCountdownCountsThreeTwoOneThenAsksForTheRewardedAdvertAndCloses) {
    load(kPanel);
    frame();
    auto& msg = comp<Text>("Msg");
    obj("Panel").SetActive(true);
    EXPECT_EQ(msg.text, "Ads Starting in 3 sec");
    // 59 frames are just under a second and the next 3 make 62, just over it, so the change from 3
    // to 2 is pinned between them. The later steps end at 122 and 182 frames, each shortly after a
    // full second.
    seconds(0.98f);
    EXPECT_EQ(msg.text, "Ads Starting in 3 sec");
    seconds(0.05f);
    EXPECT_EQ(msg.text, "Ads Starting in 2 sec");
    seconds(1.0f);
    EXPECT_EQ(msg.text, "Ads Starting in 1 sec");
    EXPECT_TRUE(requests().empty());
    seconds(1.0f);
    EXPECT_EQ(requests(), std::vector<std::string>{"rewarded interstitial"});
    EXPECT_FALSE(obj("Panel").activeSelf());
    // The counter is back at its start value once the panel has closed, ready for the next
    // opening.
    EXPECT_EQ(comp<RewardedInterPanel>("Panel").i, 3);
    // No advert was ready: nothing more happens and the scene goes on.
    seconds(5.0f);
    EXPECT_TRUE(requests().empty());
}

TEST_F(AdsComponents, TheCountdownStandsStillWhileGameTimeDoes) {
    load(kPanel);
    frame();
    obj("Panel").SetActive(true);
    engine.setPaused(true);
    // Frames go on running while paused, 300 of them, so a count based on frames or real time
    // would have ended here.
    seconds(5.0f);
    EXPECT_EQ(comp<Text>("Msg").text, "Ads Starting in 3 sec");
    EXPECT_TRUE(requests().empty());
    engine.setPaused(false);
    // Slightly over three seconds are needed after the pause, because none of the count was used
    // up during it.
    seconds(3.1f);
    EXPECT_EQ(requests(), std::vector<std::string>{"rewarded interstitial"});
}

TEST_F(AdsComponents, DecliningAtTwoSecondsAsksForAnInterstitialAndReopeningCountsFromThree) {
    load(kPanel);
    frame();
    obj("Panel").SetActive(true);
    seconds(2.0f);
    EXPECT_EQ(comp<Text>("Msg").text, "Ads Starting in 1 sec");
    comp<RewardedInterPanel>("Panel").Nothanks();
    EXPECT_FALSE(obj("Panel").activeSelf());
    // Longer than what was left of the count, so a countdown that survived the decline would have
    // asked for its rewarded advert by now.
    seconds(3.0f);
    EXPECT_EQ(requests(), std::vector<std::string>{"interstitial"}) << "and never the rewarded one";
    obj("Panel").SetActive(true);
    EXPECT_EQ(comp<Text>("Msg").text, "Ads Starting in 3 sec");
    seconds(1.02f);
    EXPECT_EQ(comp<Text>("Msg").text, "Ads Starting in 2 sec");
    // Closed some other way mid-count (its dialogue went): the next opening starts from 3 too.
    obj("Panel").SetActive(false);
    obj("Panel").SetActive(true);
    EXPECT_EQ(comp<Text>("Msg").text, "Ads Starting in 3 sec");
}

// ---- a rewarded unlock through the service ------------------------------------------------------

class RewardedCompletion : public AdsComponents {
  protected:
    void SetUp() override {
        AdsComponents::SetUp();
        // With presenting on, a rewarded request puts an advert up that can be watched or closed.
        ads().setPresenting(true);
        load(
            R"({"name": "Unlocker", "components": [{"type": "Game_Unlockmode1", "button": ["guarded", "lock"]}]},
                {"name": "Guarded", "id": "guarded", "components": [{"type": "Button", "interactable": false}]},
                {"name": "Lock", "id": "lock"})");
        frame();
    }
    // Locked means the button is disabled and the lock object is showing, which is how the scene
    // starts.
    bool locked() { return !comp<Button>("Guarded").interactable && obj("Lock").activeSelf(); }
};

TEST_F(RewardedCompletion, AWatchedAdvertUnlocksItsOwnButtonOnceEvenWhenReportedTwice) {
    comp<Game_Unlockmode1>("Unlocker").RewardedMode1();
    ASSERT_EQ(ads().fullScreen(), FullScreenAd::Rewarded);
    EXPECT_TRUE(locked()) << "nothing before the view ends";
    ads().advance(AdService::kRewardedViewSeconds);
    EXPECT_FALSE(locked());
    EXPECT_EQ(prefs().getInt(keys::FirstTime), 1);
    // The other two keys must stay absent, so the reward is credited to this unlock alone.
    EXPECT_FALSE(prefs().hasKey(keys::FirstTimeCar));
    EXPECT_FALSE(prefs().hasKey(keys::FirstTimeGame));
    // The completion reported again, and the handler called again: the unlock is not granted again.
    comp<Button>("Guarded").interactable = false;
    // The button and the lock are put back by hand, so a second grant would show as a change in
    // either of them.
    obj("Lock").SetActive(true);
    ads().finishView();
    ads().advance(AdService::kRewardedViewSeconds);
    comp<Game_Unlockmode1>("Unlocker").CompleteMethod(true);
    EXPECT_TRUE(locked());
    EXPECT_EQ(prefs().getInt(keys::FirstTime), 1);
}

TEST_F(RewardedCompletion, AnAdvertClosedEarlyLeavesTheButtonLockedAndTheGamePlayable) {
    comp<Game_Unlockmode1>("Unlocker").RewardedMode1();
    ads().advance(AdService::kCloseAfterSeconds);
    ASSERT_TRUE(ads().close());
    // Lets a whole view's time go by after the close, then runs a few frames, so a late reward
    // would have reached the scene.
    ads().advance(AdService::kRewardedViewSeconds);
    frames(3);
    EXPECT_TRUE(locked());
    EXPECT_FALSE(prefs().hasKey(keys::FirstTime));
    // The button can ask again, and this time the view is watched.
    comp<Game_Unlockmode1>("Unlocker").RewardedMode1();
    ads().finishView();
    EXPECT_FALSE(locked());
}

TEST_F(RewardedCompletion, ARewardArrivingAfterItsSceneWasLeftGoesNowhere) {
    comp<Game_Unlockmode1>("Unlocker").RewardedMode1();
    // Replaces the scene while the advert is still up. The service lives outside the scene, so the
    // view can still finish, but its reward must not act for a component that has gone.
    load(R"({"name": "Elsewhere"})");
    frame();
    ads().finishView();
    EXPECT_FALSE(prefs().hasKey(keys::FirstTime));
}

}  // namespace
}  // namespace ts
