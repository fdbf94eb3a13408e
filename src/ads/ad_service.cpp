/*
 * Keeps a record of advert requests and the state of what should be on screen. Banners are simply
 * remembered slots, while a full-screen advert passes through stages: startFullScreen() takes it,
 * refresh() raises it once no level is being driven, advance() counts its time, and close() or
 * finishView() ends it. A set full_ with up_ still false means it is waiting. initialise() has to
 * come first, or requests are recorded but have no effect.
 */
#include "ads/ad_service.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

namespace {
// Kept outside the object so that it can still be read after the service has been destroyed at
// exit.
bool g_exists = false;

std::string pixelsText(AdSize size) {
    const AdPixels px = adPixels(size);
    return std::to_string(px.width) + "x" + std::to_string(px.height);
}
}  // namespace

AdPixels adPixels(AdSize size) {
    return size == AdSize::IabBanner ? AdPixels{468, 60} : AdPixels{300, 250};
}

const char* adPositionName(AdPosition position) {
    switch (position) {
        case AdPosition::Top:
            return "top";
        case AdPosition::Bottom:
            return "bottom";
        case AdPosition::BottomRight:
            return "bottom right";
    }
    return "?";
}

std::string AdRequest::text() const {
    switch (kind) {
        case AdRequestKind::Initialise:
            return "initialise";
        case AdRequestKind::Banner:
            return std::string("banner ") + adPositionName(position) + " " + pixelsText(size);
        case AdRequestKind::RectangleBanner:
            return std::string("rectangle ") + adPositionName(position) + " " + pixelsText(size);
        case AdRequestKind::HideRectangleBanner:
            return "hide rectangle";
        case AdRequestKind::Interstitial:
            return "interstitial";
        case AdRequestKind::Rewarded:
            return "rewarded interstitial";
    }
    return "?";
}

// Built on the first call and destroyed with the other statics when the program ends, so late
// callers should ask exists() first.
AdService& ads() {
    static AdService service;
    return service;
}

AdService::AdService() {
    g_exists = true;
}
AdService::~AdService() {
    g_exists = false;
}
bool AdService::exists() {
    return g_exists;
}

// Read afresh on every call, so a changed preference takes effect at once. Only the value 1 turns
// adverts off; a missing key counts as 0.
bool AdService::off() const {
    return prefs().getInt(keys::AdsOff, 0) == 1;
}

void AdService::record(AdRequestKind kind, AdPosition position, AdSize size) {
    requests_.push_back({kind, position, size});
}

std::vector<std::string> AdService::requestTexts() const {
    std::vector<std::string> out;
    out.reserve(requests_.size());
    for (const AdRequest& r : requests_) out.push_back(r.text());
    return out;
}

// The log line of a request that is not taken, or true when it is.
bool AdService::taking(const char* what) {
    if (initialised_) return true;
    logLine(std::string("Ads: ") + what + " asked before initialise; ignored");
    return false;
}

void AdService::initialise(bool flag) {
    record(AdRequestKind::Initialise);
    initialised_ = true;
    logLine(std::string("Ads: initialised (") + (flag ? "true" : "false") + ")" +
            (off() ? ", adverts off" : ""));
}

void AdService::showBanner(AdPosition position, AdSize size) {
    // Recorded before the check, so the list also holds requests that are then ignored. The other
    // requests keep the same order.
    record(AdRequestKind::Banner, position, size);
    if (!taking("banner")) return;
    banner_ = true;
    bannerPos_ = position;
    bannerSize_ = size;
    logLine(std::string("Ads: banner ") + adPositionName(position) + " " + pixelsText(size));
}

void AdService::showRectangleBanner(AdPosition position, AdSize size) {
    record(AdRequestKind::RectangleBanner, position, size);
    if (!taking("rectangle banner")) return;
    rectangle_ = true;
    rectPos_ = position;
    rectSize_ = size;
    logLine(std::string("Ads: rectangle banner ") + adPositionName(position) + " " + pixelsText(size));
}

void AdService::hideRectangleBanner() {
    record(AdRequestKind::HideRectangleBanner);
    if (!taking("hide rectangle banner")) return;
    // Logged before the flag is cleared, since the text depends on whether one was shown.
    logLine(rectangle_ ? "Ads: rectangle banner hidden" : "Ads: hide rectangle banner (none shown)");
    rectangle_ = false;
}

void AdService::showInterstitial() {
    record(AdRequestKind::Interstitial);
    if (!taking("interstitial")) return;
    // Counts what was asked after initialising, even if startFullScreen() then refuses it.
    ++interstitials_;
    startFullScreen(FullScreenAd::Interstitial, "interstitial");
}

void AdService::showRewardedInterstitial(std::function<void()> onReward) {
    record(AdRequestKind::Rewarded);
    if (!taking("rewarded interstitial")) return;
    // Stored only when this advert is taken. Otherwise a refused request would replace the
    // callback of the one already showing.
    if (startFullScreen(FullScreenAd::Rewarded, "rewarded interstitial")) onReward_ = std::move(onReward);
}

// Whether the advert is taken; it is up at once unless a level is being driven.
bool AdService::startFullScreen(FullScreenAd kind, const char* what) {
    const std::string line = std::string("Ads: ") + what;
    if (off()) {
        logLine(line + " (adverts off)");
        return false;
    }
    if (!presenting_) {
        logLine(line + " (none ready)");
        return false;
    }
    // True for a waiting advert as well: there is one slot and no queue.
    if (full_ != FullScreenAd::None) {
        logLine(line + " (one is already showing)");
        return false;
    }
    full_ = kind;
    shownFor_ = 0.0f;
    up_ = !playInProgress();
    logLine(line + (up_ ? " shown" : " waits for the level to stop"));
    return true;
}

// Refreshes at once, so passing false raises a waiting advert without needing a frame.
void AdService::setPlayInProgress(bool on) {
    setPlayCheck([on] { return on; });
    refresh();
}

void AdService::refresh() {
    if (full_ != FullScreenAd::None && !up_ && !playInProgress()) {
        up_ = true;
        // The view starts counting when the advert comes up; time spent waiting does not bring the
        // close button or the reward nearer.
        shownFor_ = 0.0f;
        logLine("Ads: full-screen advert shown");
    }
}

void AdService::advance(float realSeconds) {
    if (!up_) return;
    shownFor_ += realSeconds;
    // Reaching 5 s pays the reward and ends the advert within this call, so callers should ask for
    // the state again afterwards.
    if (full_ == FullScreenAd::Rewarded && shownFor_ >= kRewardedViewSeconds) finishView();
}

bool AdService::close() {
    if (!closeable()) return false;
    logLine(full_ == FullScreenAd::Rewarded ? "Ads: rewarded advert closed before its end; no reward"
                                            : "Ads: interstitial closed");
    // This also discards the reward callback, so a rewarded advert closed at 3 s cannot pay later.
    endFullScreen();
    return true;
}

void AdService::finishView() {
    if (!up_ || full_ != FullScreenAd::Rewarded) return;
    // Taken out first: whatever the reward does (even asking for another advert), it is paid once.
    std::function<void()> reward = std::exchange(onReward_, nullptr);
    // Ended before the reward runs: a callback that asks for another advert then finds the slot
    // free, and this call cannot wipe out the new one.
    endFullScreen();
    logLine("Ads: reward earned");
    if (reward) reward();
}

void AdService::endFullScreen() {
    full_ = FullScreenAd::None;
    up_ = false;
    shownFor_ = 0.0f;
    onReward_ = nullptr;
}

// Presenting and the play check are cleared too, so a screen has to register again. Banner
// positions and sizes keep their last values, which the next show request overwrites.
void AdService::reset() {
    initialised_ = presenting_ = false;
    playCheck_ = nullptr;
    banner_ = rectangle_ = false;
    endFullScreen();
    interstitials_ = 0;
    requests_.clear();
}

}  // namespace ts
