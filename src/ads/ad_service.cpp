#include "ads/ad_service.h"

#include "platform/core/log.h"

namespace ts {

AdService& ads() {
    static AdService service;
    return service;
}

void AdService::initialise(bool) {
    initialised_ = true;
    logLine("Ads: initialised");
}

void AdService::showBanner(AdPosition, AdSize) {
    if (!initialised_) return;  // requests before initialising take no effect
    banner_ = true;
    logLine("Ads: banner");
}

void AdService::showRectangleBanner(AdPosition, AdSize) {
    if (!initialised_) return;
    rectangle_ = true;
    logLine("Ads: rectangle banner");
}

void AdService::hideRectangleBanner() {
    if (!initialised_ || !rectangle_) return;
    rectangle_ = false;
    logLine("Ads: rectangle banner hidden");
}

void AdService::showInterstitial() {
    if (!initialised_) return;
    ++interstitials_;
    logLine("Ads: interstitial (none ready)");
}

void AdService::showRewardedInterstitial(std::function<void()>) {
    if (!initialised_) return;
    logLine("Ads: rewarded interstitial (none ready)");
}

}  // namespace ts
