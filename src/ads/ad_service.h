#pragma once
// The advertising service: our own, with no network. Every request is recorded and logged, so a
// headless run shows where adverts would appear. Adverts are placeholders, "ready" only while a
// screen presents them (AdOverlay); headless none is ready, so a full-screen request shows nothing
// and a rewarded callback never runs, as the service promises when nothing is ready.
//
// No advert covers a level being driven: while play is in progress the banners are not drawn and a
// full-screen request waits until the level is paused or ended.
#include <functional>
#include <string>
#include <vector>

namespace ts {

enum class AdPosition { Top, Bottom, BottomRight };
enum class AdSize { IabBanner, IabMediumRectangle };

struct AdPixels {
    int width = 0, height = 0;
};
AdPixels adPixels(AdSize size);
const char* adPositionName(AdPosition position);

enum class AdRequestKind { Initialise, Banner, RectangleBanner, HideRectangleBanner, Interstitial, Rewarded };

struct AdRequest {
    AdRequestKind kind = AdRequestKind::Initialise;
    AdPosition position = AdPosition::Top;
    AdSize size = AdSize::IabBanner;
    // "banner top 468x60", "interstitial", ...: what the request log and the tests read.
    std::string text() const;
};

// The full-screen advert that is up (or waiting for play to stop).
enum class FullScreenAd { None, Interstitial, Rewarded };

class AdService {
  public:
    // The close button of a full-screen advert appears after this many real seconds.
    static constexpr float kCloseAfterSeconds = 2.0f;
    // A rewarded advert's simulated view; its reward is earned at the end.
    static constexpr float kRewardedViewSeconds = 5.0f;

    AdService();
    ~AdService();
    AdService(const AdService&) = delete;
    AdService& operator=(const AdService&) = delete;
    // False once the run's service is gone (the app shutting down).
    static bool exists();

    void initialise(bool flag);
    bool initialised() const { return initialised_; }
    void showBanner(AdPosition position, AdSize size);
    void showRectangleBanner(AdPosition position, AdSize size);
    void hideRectangleBanner();
    void showInterstitial();
    void showRewardedInterstitial(std::function<void()> onReward);

    // Every request since the last clearRequests, also those that took no effect.
    const std::vector<AdRequest>& requests() const { return requests_; }
    std::vector<std::string> requestTexts() const;
    void clearRequests() { requests_.clear(); }
    int interstitialsAsked() const { return interstitials_; }

    // The "AdsOff" preference: requests are still recorded, nothing is shown or rewarded.
    bool off() const;
    // A screen shows the placeholders; without one no advert is ever ready.
    void setPresenting(bool on) { presenting_ = on; }
    bool presenting() const { return presenting_; }
    // Whether a level is being driven, asked at each request and each time the screen refreshes;
    // a full-screen advert waiting for play to stop appears on the first refresh that finds none.
    void setPlayCheck(std::function<bool()> check) { playCheck_ = std::move(check); }
    void setPlayInProgress(bool on);  // a fixed answer
    bool playInProgress() const { return playCheck_ && playCheck_(); }
    void refresh();

    // The slots as requested; what is drawn now also needs a screen, adverts on and no play.
    bool bannerShown() const { return banner_; }
    bool rectangleShown() const { return rectangle_; }
    AdPosition bannerPosition() const { return bannerPos_; }
    AdSize bannerSize() const { return bannerSize_; }
    AdPosition rectanglePosition() const { return rectPos_; }
    AdSize rectangleSize() const { return rectSize_; }
    bool drawable() const { return presenting_ && !playInProgress() && !off(); }

    // The full-screen advert on screen now (None while one waits for play to stop).
    FullScreenAd fullScreen() const { return up_ ? full_ : FullScreenAd::None; }
    FullScreenAd waiting() const { return up_ ? FullScreenAd::None : full_; }
    float fullScreenSeconds() const { return shownFor_; }
    bool closeable() const { return up_ && shownFor_ >= kCloseAfterSeconds; }
    // Real time passing while a full-screen advert is up; a rewarded one earns its reward at the end
    // of its view and closes.
    void advance(float realSeconds);
    // The close button or Escape; nothing before the button has appeared. A rewarded advert closed
    // before its view ended earns nothing.
    bool close();
    // Ends a rewarded advert's view at once (a key in the placeholder): the reward is earned.
    void finishView();

    // Back to a fresh run (tests).
    void reset();

  private:
    bool taking(const char* what);
    void record(AdRequestKind kind, AdPosition position = AdPosition::Top, AdSize size = AdSize::IabBanner);
    bool startFullScreen(FullScreenAd kind, const char* what);
    void endFullScreen();

    bool initialised_ = false;
    bool presenting_ = false;
    std::function<bool()> playCheck_;
    bool banner_ = false, rectangle_ = false;
    AdPosition bannerPos_ = AdPosition::Top, rectPos_ = AdPosition::BottomRight;
    AdSize bannerSize_ = AdSize::IabBanner, rectSize_ = AdSize::IabMediumRectangle;
    FullScreenAd full_ = FullScreenAd::None;
    bool up_ = false;
    float shownFor_ = 0.0f;
    std::function<void()> onReward_;
    int interstitials_ = 0;
    std::vector<AdRequest> requests_;
};

// The one service of the run.
AdService& ads();

}  // namespace ts
