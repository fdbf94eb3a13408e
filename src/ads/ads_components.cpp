/*
 * Shows a rectangle banner while its component is enabled, and runs a countdown panel that ends in
 * a rewarded advert or, when declined, in an interstitial. Enabling the panel starts a routine
 * that works on the shared counter `i`, and each way out sets `i` back to kSeconds. The last
 * function registers the types with their fields and methods under the names that scene data can
 * use.
 */
#include "ads/ads_components.h"

#include <string>

#include "ads/ad_service.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"

namespace ts {

void Ads_Handler::OnEnable() {
    if (Ads_Shown != Ads_Data::Reactbanner) return;
    ads().showRectangleBanner(AdPosition::BottomRight, AdSize::IabMediumRectangle);
    logLine("ads on");
}

void Ads_Handler::OnDisable() {
    // The service may already be gone while the app shuts down.
    if (Ads_Shown == Ads_Data::Reactbanner && AdService::exists()) ads().hideRectangleBanner();
}

void RewardedInterPanel::OnEnable() {
    StartRoutine(countdown());
}

void RewardedInterPanel::OnDisable() {
    // Closed by its dialogue mid-count: the next opening counts from the start again.
    i = kSeconds;
}

Routine RewardedInterPanel::countdown() {
    for (;;) {
        if (i <= 0) {
            // The callback holds a Ref instead of a bare `this`, because the panel may be gone by
            // the time the advert calls back.
            const Ref<RewardedInterPanel> self(this);
            ads().showRewardedInterstitial([self] {
                if (RewardedInterPanel* p = self.get()) p->Reward();
            });
            i = kSeconds;
            object().SetActive(false);
            co_return;
        }
        if (Text* t = msg.get()) t->text = "Ads Starting in " + std::to_string(i) + " sec";
        co_await WaitSeconds{1.0f};
        // With `i` at 3 the text reads 3, 2 and 1, a second apart, and the pass that finds 0 asks
        // for the advert.
        --i;
    }
}

void RewardedInterPanel::Nothanks() {
    // Stopped first, so the count cannot go on to ask for the rewarded advert on top of this
    // interstitial.
    StopAllRoutines();
    i = kSeconds;
    ads().showInterstitial();
    object().SetActive(false);
}

void registerAdsComponents() {
    auto& reg = ComponentRegistry::global();
    reg.enumeration<Ads_Data>("Ads_Data",
                              {{"Reactbanner", Ads_Data::Reactbanner}, {"Banner", Ads_Data::Banner}});
    reg.add<Ads_Handler>("Ads_Handler").field("Ads_Shown", &Ads_Handler::Ads_Shown);
    reg.add<RewardedInterPanel>("RewardedInterPanel")
        .field("msg", &RewardedInterPanel::msg)
        .field("i", &RewardedInterPanel::i)
        .method("Nothanks", &RewardedInterPanel::Nothanks)
        .method("Reward", &RewardedInterPanel::Reward);
    reg.add<WatchVideo>("WatchVideo");
}

}  // namespace ts
