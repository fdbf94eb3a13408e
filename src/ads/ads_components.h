#pragma once
// The components whose only job is advertising: the rectangle banner that follows a dialogue, the
// countdown panel before a rewarded advert, and a marker for "watch video" buttons.
#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace ts {

enum class Ads_Data { Reactbanner = 0, Banner = 1 };

// On a dialogue: the medium rectangle is shown for exactly as long as the dialogue is open.
class Ads_Handler : public Component {
  public:
    Ads_Data Ads_Shown = Ads_Data::Reactbanner;

    void OnEnable() override;
    void OnDisable() override;
};

// "Ads Starting in 3 sec" ... in game time, then a rewarded advert; `Nothanks` declines with an
// interstitial instead. Opened by the scene (a dialogue's button).
class RewardedInterPanel : public Component {
  public:
    static constexpr int kSeconds = 3;
    Ref<Text> msg;
    int i = kSeconds;

    void OnEnable() override;
    void OnDisable() override;
    void Nothanks();
    // Nothing is granted for watching.
    void Reward() {}

  private:
    Routine countdown();
};

// Marks a button that offers a video; it has no behaviour.
class WatchVideo : public Component {};

void registerAdsComponents();

}  // namespace ts
