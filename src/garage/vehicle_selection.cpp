/*
 * Drives the garage panel: it keeps one vehicle object active, moves through the list by button or
 * key, and leads on to mode selection or back to the main menu. selectedVehicle is the position
 * and Vehicle the data found on that object; showVehicle sets the second from the first and then
 * refreshes the buttons and the detail panel. The purchase components on the same object read
 * Vehicle and call UpdateUI when they are done.
 */
#include "garage/vehicle_selection.h"

#include <algorithm>

#include "ads/ad_service.h"
#include "frontend/selection_manager.h"
#include "garage/vehicle_detail.h"
#include "garage/vehicle_purchase.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "progress/vehicle_data.h"

namespace ts {

void VehicleSelection::Start() {
    ads().showBanner(AdPosition::Top, AdSize::IabBanner);
    ads().showInterstitial();
    const int last = static_cast<int>(Vehicles.size()) - 1;
    // The inner max keeps the clamp's bounds in order for an empty garage, where last is -1. With
    // five vehicles a position of 9 becomes 4.
    selectedVehicle = std::clamp(selectedVehicle, 0, std::max(last, 0));
    // Set here as well because showVehicle returns before its refresh when the garage is empty.
    setBrowseButtons(selectedVehicle);
    showVehicle(selectedVehicle);
}

void VehicleSelection::Update() {
    const Input& input = Engine::current().input();
    if (input.GetKeyUp(Key::Left)) LeftArrowButton();
    if (input.GetKeyUp(Key::Right)) RightArrowButton();
    if (input.GetKeyUp(Key::Return)) Next();
    if (input.GetKeyUp(Key::Escape)) Back();
}

// Middle positions show both buttons, the first hides the left one, the last the right one; with a
// single vehicle the last rule wins. An empty garage has nowhere to go.
void VehicleSelection::setBrowseButtons(int position) {
    const int last = static_cast<int>(Vehicles.size()) - 1;
    bool left = last >= 0, right = last >= 0;
    if (position == 0) {
        left = false;
        right = last >= 0;
    }
    if (position == last) {
        right = false;
        left = true;
    }
    setActive(leftButton, left);
    setActive(rightButton, right);
}

void VehicleSelection::showVehicle(int position) {
    for (const auto& v : Vehicles) setActive(v, false);
    // Cleared first, so a position out of range or an empty slot leaves no vehicle to buy, paint
    // or select.
    Vehicle.reset();
    if (position < 0 || position >= static_cast<int>(Vehicles.size())) return;
    if (SceneObject* o = Vehicles[static_cast<size_t>(position)].get()) {
        o->SetActive(true);
        Vehicle = o->GetComponent<VehicleData>();
    }
    UpdateUI();
}

void VehicleSelection::RightArrowButton() {
    // Browsing stops at the ends and does not wrap: with four vehicles, position 3 is the last.
    if (selectedVehicle >= static_cast<int>(Vehicles.size()) - 1) return;
    showVehicle(++selectedVehicle);
}

void VehicleSelection::LeftArrowButton() {
    if (selectedVehicle <= 0) return;
    showVehicle(--selectedVehicle);
}

void VehicleSelection::UpdateUI() {
    setBrowseButtons(selectedVehicle);
    if (VehicleDetail* detail = vehicleDetail.get()) detail->UpdateUI(Vehicle.get());
}

// Buys at once, without the question VehicleUnlock asks, and does nothing when the vehicle is
// already unlocked.
void VehicleSelection::BuyVehicle() {
    VehicleData* data = Vehicle.get();
    EconomyManager* economy = economyManager.get();
    if (!data || !data->info || !data->info->VehicleLocked || !economy) return;
    const int32_t price = purchaseCost(data->info->Price);
    // Strictly more cash than the price; the confirmed unlock is the one that takes equal cash.
    if (!(price < economy->syncEarning())) return;
    economy->SubtractEarning(price);
    data->UnlockVehicle();
    // Redraws after both changes, so the lock, the price tag and the buy button match the new
    // state.
    UpdateUI();
}

void VehicleSelection::Select() {
    VehicleData* data = Vehicle.get();
    // A locked vehicle is neither stored nor leads on to mode selection.
    if (!data || !data->info || data->info->VehicleLocked) return;
    // Stored counting from 1, so position 2 is saved as 3; SetBikeTextures takes the 1 off again
    // when it reads the number.
    prefs().setInt(keys::Vehicle, selectedVehicle + 1);
    if (SelectionManager* hub = selectionManager.get()) hub->ShowModeSelection();
}

// Moves on without storing a choice, so the vehicle number saved by the last Select stays in
// force.
void VehicleSelection::Next() {
    if (SelectionManager* hub = selectionManager.get()) hub->ShowModeSelection();
}

void VehicleSelection::Back() {
    if (SelectionManager* hub = selectionManager.get()) hub->ShowMainMenu();
}

}  // namespace ts
