/*
 * Fills the detail panel for one vehicle and animates its ratings. VehicleDetail::UpdateUI copies
 * the vehicle's info into the texts and images and hands three ratings to iDetail widgets, which
 * draw them as bars or points according to detailType. The panel remembers the vehicle it was
 * given, so the overload without arguments can draw it again once its data or the balance has
 * changed.
 */
#include "garage/vehicle_detail.h"

#include <algorithm>
#include <cmath>

#include "garage/vehicle_purchase.h"
#include "platform/core/scene.h"
#include "platform/prefs/prefs.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "progress/vehicle_data.h"
#include "widgets/number_text.h"

namespace ts {

namespace {
// A rating as a bar's length, 0 to 1; a NaN draws an empty bar.
float barLength(float value) {
    const float a = value / 100.0f;
    return a > 0.0f ? std::min(a, 1.0f) : 0.0f;
}
}  // namespace

int iDetail::pointsFor(float value) {
    const float held = value > 0.0f ? std::min(value, 100.0f) : 0.0f;
    // Rounding comes before the whole-number division, which drops the remainder: 69.6 becomes 70
    // and gives 7 points, while 69.4 becomes 69 and gives 6.
    return static_cast<int>(std::nearbyint(held)) / 10;  // the default rounding mode: halves to even
}

void iDetail::Awake() {
    if (detailType != DetailType::PointBar) return;
    points.clear();
    for (SceneObject* child : object().children()) points.emplace_back(child);
}

void iDetail::SetValue(float value) {
    const float a = barLength(value);
    auto& tweens = scene().tweens();
    // Each tween starts from the bar's current length, so browsing animates from the last vehicle.
    const auto stretch = [&](const Ref<SceneObject>& bar, float seconds, TweenHandle& slot) {
        SceneObject* o = bar.get();
        if (!o) return;
        // A tween still running on this bar is stopped first, or two would write the same scale
        // when the player browses quickly.
        if (tweens.isActive(slot)) tweens.kill(slot);
        slot = tweens.scale(*o, {a, 1.0f, 1.0f}, seconds);
    };
    const bool doubled = detailType == DetailType::DoubbleBar || detailType == DetailType::DoubbleBarWithText;
    switch (detailType) {
        case DetailType::SingleBar:
        case DetailType::SingleBarWithText:
        case DetailType::DoubbleBar:
        case DetailType::DoubbleBarWithText:
            stretch(barOne, animationSpeed, *oneTween_);
            // animationSpeed is a duration in seconds, so doubling it makes the second bar the
            // slower one: 3 s against 1.5 s.
            if (doubled) stretch(barTwo, 2 * animationSpeed, *twoTween_);
            if (detailType == DetailType::SingleBarWithText || detailType == DetailType::DoubbleBarWithText) {
                if (Text* t = valueText.get()) t->text = formatPercent(value);
            }
            break;
        case DetailType::PointBar: {
            const int lit = pointsFor(value);
            // All points go dark first, so a lower rating leaves none lit from the vehicle before.
            for (const auto& p : points) setActive(p, false);
            for (int i = 0; i < lit && i < static_cast<int>(points.size()); ++i) setActive(points[i], true);
            break;
        }
        case DetailType::OnlyText:
        case DetailType::PointBarWithText:
            break;
    }
}

// Differs from SetValue by the case of one letter: this one writes ready text into valueText,
// whatever the detailType, and moves no bar.
void iDetail::Setvalue(std::string value) {
    if (Text* t = valueText.get()) t->text = std::move(value);
}

void VehicleDetail::UpdateUI(VehicleData* vehicleData) {
    // Stored before the check, so a null vehicle also clears what a later refresh would draw; the
    // panel itself keeps its last contents.
    shown_ = vehicleData;
    if (!vehicleData || !vehicleData->info) return;
    const VehicleInfo& r = *vehicleData->info;
    if (Image* picture = VehicleDetailImage.get()) picture->sprite = vehicleData->VehicleDetailImage;
    if (iDetail* d = accelerationDetail.get()) d->SetValue(r.AccelerationValue);
    if (iDetail* d = speedDetail.get()) d->SetValue(r.TopSpeedValue);
    if (iDetail* d = brakeDetail.get()) d->SetValue(r.BrakingValue);
    if (Text* t = VehicleNameText.get()) t->text = r.VehicleName;
    if (LockImage) {
        LockImage->SetActive(r.VehicleLocked);
        setActive(priceTag, r.VehicleLocked);
    }
    // The store holds the balance; a mirror that has not started yet would read 0.
    const int32_t cash = economyManager ? economyManager->syncEarning() : prefs().getInt(keys::Cash, 0);
    // Needs strictly more cash than the price, as VehicleSelection::BuyVehicle does: at a price of
    // 500 the button appears from 501.
    setActive(BuyButton, r.VehicleLocked && purchaseCost(r.Price) < cash);
    if (Text* t = VehiclePriceText.get()) t->text = std::to_string(r.Price);
    if (Text* t = upgradeCountText.get()) {
        // A stored count outside the range is held to it for display: 7 reads "4/4" and -1 reads
        // "0/4".
        const int done = std::clamp(r.UpgradeNo, 0, VehicleUpgrade::kMaxUpgrades);
        t->text = std::to_string(done) + "/" + std::to_string(VehicleUpgrade::kMaxUpgrades);
    }
    if (Text* t = upgradePriceText.get()) t->text = std::to_string(r.UpgradePrice);
}

void VehicleDetail::UpdateUI() {
    UpdateUI(shown_.get());
}

}  // namespace ts
