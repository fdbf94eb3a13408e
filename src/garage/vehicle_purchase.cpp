/*
 * Runs the garage's purchases in two steps and paints the browsed vehicle. A first call checks the
 * lock and the balance, then either opens a confirmation and keeps the vehicle in vData, or opens
 * a dialogue for what is lacking. The confirming call takes the vehicle out of vData, checks
 * again, pays through the EconomyManager on the same object and redraws the panel. Painting has
 * neither a confirmation nor a cost.
 */
#include "garage/vehicle_purchase.h"

#include "garage/vehicle_selection.h"
#include "platform/prefs/prefs.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "progress/vehicle_data.h"
#include "widgets/dialogue.h"

namespace ts {

namespace {

// An object with a Dialogue component is opened through it; one without is just activated, and an
// empty reference is skipped.
void show(const Ref<SceneObject>& dialogue) {
    SceneObject* o = dialogue.get();
    if (!o) return;
    if (auto* d = o->GetComponent<Dialogue>())
        d->ShowDialogue();
    else
        o->SetActive(true);
}

VehicleData* browsed(const Component& c) {
    auto* selection = c.GetComponent<VehicleSelection>();
    return selection ? selection->Vehicle.get() : nullptr;
}

void refreshPanel(const Component& c) {
    if (auto* selection = c.GetComponent<VehicleSelection>()) selection->UpdateUI();
}

}  // namespace

void VehicleUnlock::UnlockVehicle(VehicleData* vehicleData) {
    if (!vehicleData || !vehicleData->info || !vehicleData->info->VehicleLocked) return;
    if (prefs().getInt(keys::Cash, 0) < purchaseCost(vehicleData->info->Price)) {
        // Drops an earlier choice still awaiting confirmation, so a later confirm cannot buy the
        // vehicle asked about before.
        vData.reset();
        show(InsufficentCashDialogue);
        return;
    }
    show(UnlockVehicleConfirmationDialogue);
    vData = vehicleData;
}

void VehicleUnlock::UnlockVehicle() {
    UnlockVehicle(browsed(*this));
}

// Pays before it unlocks, and only what the balance holds: the cash may have gone since the
// question was asked, and a refused payment must not give the vehicle away. A second confirm finds
// nothing chosen.
void VehicleUnlock::UnlockVehicleConfirmed() {
    VehicleData* data = vData.get();
    vData.reset();
    if (!data || !data->info || !data->info->VehicleLocked) return;
    auto* economy = GetComponent<EconomyManager>();
    if (!economy) return;
    const int32_t price = purchaseCost(data->info->Price);
    if (economy->syncEarning() < price) {
        show(InsufficentCashDialogue);
        return;
    }
    economy->SubtractEarning(price);
    data->UnlockVehicle();
    refreshPanel(*this);
}

void VehicleUpgrade::UpgradeVehicle(VehicleData* vehicleData) {
    if (!vehicleData || !vehicleData->info) return;
    const VehicleInfo& r = *vehicleData->info;
    // With kMaxUpgrades at 4, a vehicle at 3 can take one more, and one at 4 is left alone without
    // a dialogue.
    if (r.UpgradeNo > kMaxUpgrades - 1) return;
    // Tested before the gold, so a locked vehicle leads to the unlock dialogue however much gold
    // there is.
    if (r.VehicleLocked) {
        vData.reset();
        show(UnlockVehicleDialogue);
        return;
    }
    // Gold equal to the price is enough, here and in the confirming call; nothing is taken until
    // then.
    if (prefs().getInt(keys::Gold, 0) >= purchaseCost(r.UpgradePrice)) {
        show(UpgradekVehicleConfirmationDialogue);
        vData = vehicleData;
        return;
    }
    vData.reset();
    show(InsufficentGoldDialogue);
}

void VehicleUpgrade::UpgradeVehicle() {
    UpgradeVehicle(browsed(*this));
}

void VehicleUpgrade::UpgradeVehicleConfirmed() {
    VehicleData* data = vData.get();
    vData.reset();
    if (!data || !data->info || data->info->VehicleLocked || data->info->UpgradeNo > kMaxUpgrades - 1) return;
    auto* economy = GetComponent<EconomyManager>();
    if (!economy) return;
    const int32_t price = purchaseCost(data->info->UpgradePrice);
    // The balance is read anew, as it may have dropped while the question was open.
    if (economy->syncGold() < price) {
        show(InsufficentGoldDialogue);
        return;
    }
    economy->SubtractGold(price);
    data->SetUpgradeValues();
    // Comes last, so the panel draws the new upgrade state and balance.
    refreshPanel(*this);
}

void ChangeVehicleColor::ChangeColor(Image* image) {
    // Without an image the dialogue stays open; with one it closes even when there is no vehicle
    // to paint.
    if (!image) return;
    if (VehicleSelection* selection = vehicleSelection.get())
        if (VehicleData* data = selection->Vehicle.get()) data->ChangeColor(image->color);
    HideChangeColorDialogue();
}

namespace {
// Searches depth first, starting with the root itself; of several objects with the same name the
// first one met wins.
SceneObject* findNamed(SceneObject& root, const std::string& name) {
    if (root.name() == name) return &root;
    for (SceneObject* child : root.children())
        if (SceneObject* found = findNamed(*child, name)) return found;
    return nullptr;
}
}  // namespace

void ChangeVehicleColor::ChangeColor(std::string swatch) {
    SceneObject* dialogue = changeColorDialogue.get();
    SceneObject* o = dialogue ? findNamed(*dialogue, swatch) : nullptr;
    // An unknown name, or an object without an Image, passes null on, so nothing is painted.
    ChangeColor(o ? o->GetComponent<Image>() : nullptr);
}

void ChangeVehicleColor::ShowChangeColorDialogue() {
    setActive(changeColorDialogue, true);
}

void ChangeVehicleColor::HideChangeColorDialogue() {
    setActive(changeColorDialogue, false);
}

}  // namespace ts
