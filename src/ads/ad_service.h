#pragma once
// The advertising service. There is no network at run time, so no advert is ever ready: requests
// are logged (one line each) so a run shows where adverts would appear, and a rewarded request's
// callback never runs, as the service promises when nothing is ready.
#include <functional>
#include <string>

namespace ts {

enum class AdPosition { Top, Bottom, BottomRight };
enum class AdSize { IabBanner, IabMediumRectangle };

class AdService {
  public:
    void initialise(bool flag);
    bool initialised() const { return initialised_; }
    void showBanner(AdPosition position, AdSize size);
    void showRectangleBanner(AdPosition position, AdSize size);
    void hideRectangleBanner();
    void showInterstitial();
    void showRewardedInterstitial(std::function<void()> onReward);

    bool bannerShown() const { return banner_; }
    bool rectangleShown() const { return rectangle_; }
    int interstitialsAsked() const { return interstitials_; }

  private:
    bool initialised_ = false;
    bool banner_ = false;
    bool rectangle_ = false;
    int interstitials_ = 0;
};

// The one service of the run.
AdService& ads();

}  // namespace ts
