// The service's promises: requests before initialising take no effect, the two banner slots are
// separate, a full-screen advert closes only after its close button appears, a rewarded one pays
// once at the end of its view and never when it is cut short, and the "AdsOff" setting shows nothing.
#include <gtest/gtest.h>

#include "ads/ad_service.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

// Drives the advert service through the shared ads() instance and checks the states it reports.
// The service's clock moves only when a test calls advance(), so tests step to just before or just
// past a limit and look at the banner slots, the full-screen advert and a reward counter. SetUp
// and TearDown both reset the service because it outlives a single test, and a new in-memory store
// keeps an "AdsOff" value from reaching the next one. Tests that need adverts to come up start
// from ready().
struct AdServiceTest : ::testing::Test {
    void SetUp() override {
        installPrefs(PreferenceStore::openInMemory());
        ads().reset();
    }
    void TearDown() override {
        ads().reset();
        installPrefs(nullptr);
    }
    // A screen that presents adverts, initialised.
    AdService& ready() {
        ads().setPresenting(true);
        ads().initialise(true);
        return ads();
    }
};

TEST_F(AdServiceTest, RequestsBeforeInitialiseAreRecordedButTakeNoEffect) {
    AdService& s = ads();
    s.setPresenting(true);
    int rewards = 0;
    s.showBanner(AdPosition::Top, AdSize::IabBanner);
    s.showRectangleBanner(AdPosition::BottomRight, AdSize::IabMediumRectangle);
    s.showInterstitial();
    s.showRewardedInterstitial([&] { ++rewards; });
    EXPECT_FALSE(s.bannerShown());
    EXPECT_FALSE(s.rectangleShown());
    EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
    // This counter skips requests made before initialising, although the request list below does
    // hold the "interstitial" text.
    EXPECT_EQ(s.interstitialsAsked(), 0);
    s.initialise(false);  // the flag is ignored
    // Running past a whole rewarded view shows that initialising did not start the earlier request
    // late: such a view would have ended and paid by now.
    s.advance(AdService::kRewardedViewSeconds + 1.0f);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(s.requestTexts(),
              (std::vector<std::string>{"banner top 468x60", "rectangle bottom right 300x250", "interstitial",
                                        "rewarded interstitial", "initialise"}));
}

TEST_F(AdServiceTest, TheBannerAndTheRectangleAreSeparateSlots) {
    AdService& s = ready();
    s.showBanner(AdPosition::Top, AdSize::IabBanner);
    // A hide that reached the wrong slot would take the banner down here, while the rectangle slot
    // is still empty.
    s.hideRectangleBanner();  // nothing shown: nothing happens
    EXPECT_TRUE(s.bannerShown());
    s.showRectangleBanner(AdPosition::BottomRight, AdSize::IabMediumRectangle);
    s.hideRectangleBanner();
    EXPECT_TRUE(s.bannerShown()) << "the top banner is never hidden";
    EXPECT_FALSE(s.rectangleShown());
    EXPECT_EQ(s.bannerPosition(), AdPosition::Top);
    // The position can still be read after the rectangle is hidden.
    EXPECT_EQ(s.rectanglePosition(), AdPosition::BottomRight);
}

TEST_F(AdServiceTest, AnInterstitialClosesOnlyOnceItsCloseButtonHasAppeared) {
    AdService& s = ready();
    s.showInterstitial();
    ASSERT_EQ(s.fullScreen(), FullScreenAd::Interstitial);
    // The clock stops 0.05 s short of the limit, and the later step of 0.1 s carries it 0.05 s
    // past, so the close button has to appear between the two.
    s.advance(AdService::kCloseAfterSeconds - 0.05f);
    EXPECT_FALSE(s.closeable());
    EXPECT_FALSE(s.close());
    EXPECT_EQ(s.fullScreen(), FullScreenAd::Interstitial);
    s.showInterstitial();  // one at a time: the second is not queued behind the first
    s.advance(0.1f);
    EXPECT_TRUE(s.close());
    EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
    // A queued second advert would have had ten seconds to come up.
    s.advance(10.0f);
    EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
    // Both requests count, including the one made while the first advert was up.
    EXPECT_EQ(s.interstitialsAsked(), 2);
}

TEST_F(AdServiceTest, ARewardedAdvertPaysOnceAtTheEndOfItsViewOrAtOnceOnFinish) {
    for (bool finishEarly : {false, true}) {
        SCOPED_TRACE(finishEarly ? "finished by key" : "watched to the end");
        AdService& s = ready();
        int rewards = 0;
        s.showRewardedInterstitial([&] { ++rewards; });
        ASSERT_EQ(s.fullScreen(), FullScreenAd::Rewarded);
        if (finishEarly) {
            s.advance(0.5f);
            s.finishView();
        } else {
            // Stops 0.1 s before the end, then steps 0.2 s, so the reward has to come from the
            // step that crosses the end, with no call to finishView().
            s.advance(AdService::kRewardedViewSeconds - 0.1f);
            EXPECT_EQ(rewards, 0);
            s.advance(0.2f);
        }
        EXPECT_EQ(rewards, 1);
        EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
        // Reported again: the reward was paid already.
        s.finishView();
        s.advance(AdService::kRewardedViewSeconds);
        EXPECT_EQ(rewards, 1);
        // The next pass calls ready() again and needs a service without this pass's state.
        s.reset();
    }
}

TEST_F(AdServiceTest, ARewardAskingForAnotherRewardedAdvertIsPaidOncePerView) {
    AdService& s = ready();
    int rewards = 0;
    // A named std::function lets the callback pass itself on. The limit of 5 ends the chain should
    // a reward ever be paid inside the request that asks for it; the counter would then read 5
    // instead of 1.
    std::function<void()> again = [&] {
        ++rewards;
        if (rewards < 5) s.showRewardedInterstitial(again);
    };
    s.showRewardedInterstitial(again);
    s.finishView();
    EXPECT_EQ(rewards, 1);
    // The callback asks for the second advert while the first is still being finished. Clearing
    // the full-screen state after the callback instead of before it would wipe out the new advert.
    EXPECT_EQ(s.fullScreen(), FullScreenAd::Rewarded) << "the second advert is up";
    s.finishView();
    EXPECT_EQ(rewards, 2);
}

TEST_F(AdServiceTest, ARewardedAdvertClosedBeforeItsEndPaysNothing) {
    AdService& s = ready();
    int rewards = 0;
    s.showRewardedInterstitial([&] { ++rewards; });
    // Exactly the limit is enough: the button is there at kCloseAfterSeconds, not only after it.
    s.advance(AdService::kCloseAfterSeconds);
    EXPECT_TRUE(s.close());
    // Both ways to earn the reward are tried after the close: the view time running out and an
    // explicit finish.
    s.advance(AdService::kRewardedViewSeconds);
    s.finishView();
    EXPECT_EQ(rewards, 0);
}

TEST_F(AdServiceTest, WithoutAScreenOrWithAdvertsOffNothingIsReadyAndNothingIsPaid) {
    struct Case {
        const char* name;
        bool presenting, off;
    };
    // Each case has a single reason to show nothing, so each reason must be enough alone: no
    // screen with adverts allowed, then a screen with "AdsOff" set to 1.
    for (const Case& c : {Case{"headless", false, false}, Case{"adverts off", true, true}}) {
        SCOPED_TRACE(c.name);
        ads().reset();
        prefs().setInt(keys::AdsOff, c.off ? 1 : 0);
        AdService& s = ads();
        s.setPresenting(c.presenting);
        s.initialise(true);
        int rewards = 0;
        s.showBanner(AdPosition::Top, AdSize::IabBanner);
        s.showInterstitial();
        s.showRewardedInterstitial([&] { ++rewards; });
        s.advance(AdService::kRewardedViewSeconds + 1.0f);
        s.finishView();
        EXPECT_FALSE(s.drawable());
        EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
        // Unlike a request made during play, these are not held back for later.
        EXPECT_EQ(s.waiting(), FullScreenAd::None);
        EXPECT_EQ(rewards, 0);
        // One initialise, one banner, one interstitial and one rewarded request make four.
        EXPECT_EQ(s.requests().size(), 4u) << "still recorded";
    }
}

TEST_F(AdServiceTest, AFullScreenRequestDuringPlayWaitsUntilPlayStops) {
    AdService& s = ready();
    s.setPlayInProgress(true);
    s.showInterstitial();
    EXPECT_EQ(s.fullScreen(), FullScreenAd::None);
    EXPECT_EQ(s.waiting(), FullScreenAd::Interstitial);
    EXPECT_FALSE(s.drawable());
    s.advance(5.0f);  // no clock runs for an advert that is not up
    // The waiting advert comes up inside this call, without an advance().
    s.setPlayInProgress(false);
    EXPECT_EQ(s.fullScreen(), FullScreenAd::Interstitial);
    EXPECT_FALSE(s.closeable()) << "its two seconds start when it appears";
    // Once up it stays up, also when the next level starts underneath.
    s.setPlayInProgress(true);
    EXPECT_EQ(s.fullScreen(), FullScreenAd::Interstitial);
}

}  // namespace
}  // namespace ts
