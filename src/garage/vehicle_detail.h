#pragma once
// The detail panel of the browsed vehicle, and the widget that shows one rating.
#include <string>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/core/tween.h"
#include "platform/ui/ui.h"

namespace ts {

class EconomyManager;
class VehicleData;

enum class DetailType {
    SingleBar = 0,
    DoubbleBar = 1,
    SingleBarWithText = 2,
    DoubbleBarWithText = 3,
    OnlyText = 4,
    PointBar = 5,
    PointBarWithText = 6
};

// One rating from 0 to 100 as bars, a text or a row of points. Ratings outside that range (a
// hand-edited vehicle file) draw as full or empty bars.
class iDetail : public Component {
  public:
    DetailType detailType = DetailType::SingleBar;
    Ref<SceneObject> barOne;
    Ref<SceneObject> barTwo;
    Ref<Text> valueText;
    std::vector<Ref<SceneObject>> points;  // a PointBar takes its object's children when created
    float animationSpeed = 1.5f;           // fixed, not set per instance

    void Awake() override;
    void SetValue(float value);
    void Setvalue(std::string value);

    // The points a rating lights up on a bar of ten: its nearest whole number (halves to even) in
    // tens, the rating first held to 0..100.
    static int pointsFor(float value);

  private:
    NotCopied<TweenHandle> oneTween_, twoTween_;
};

// Every field may be empty; an empty one is skipped.
class VehicleDetail : public Component {
  public:
    Ref<EconomyManager> economyManager;
    Ref<Image> VehicleDetailImage;
    Ref<iDetail> accelerationDetail;
    Ref<iDetail> speedDetail;
    Ref<iDetail> brakeDetail;
    Ref<Text> VehicleNameText;
    Ref<Text> VehiclePriceText;
    Ref<SceneObject> priceTag;
    Ref<SceneObject> BuyButton;
    Ref<SceneObject> LockImage;
    // The garage also shows how far the vehicle is upgraded ("2/4") and the gold an upgrade costs.
    Ref<Text> upgradeCountText;
    Ref<Text> upgradePriceText;

    void UpdateUI(VehicleData* vehicleData);
    // Shows the last vehicle again (after a balance changed elsewhere).
    void UpdateUI();

  private:
    Ref<VehicleData> shown_;
};

}  // namespace ts
