/*
 * Registers the garage's components by name, so that scene data can fill their fields and buttons
 * can call their methods. No garage logic runs here: each entry ties a string to a member. The
 * strings repeat the members' spelling, odd ones included, and one changed here no longer matches
 * data written with the old one.
 */
#include "garage/garage.h"

#include "frontend/selection_manager.h"
#include "garage/scene_textures.h"
#include "garage/vehicle_detail.h"
#include "garage/vehicle_purchase.h"
#include "garage/vehicle_selection.h"
#include "platform/data/reflect.h"
#include "progress/economy.h"
#include "progress/vehicle_data.h"

namespace ts {

// Fields the component sets itself (the browsed vehicle, the one awaiting confirmation, the texture
// index) and fixed values are not scene data. Methods taking a vehicle or an image are registered in
// the form a button can call: on the browsed vehicle, or naming the swatch.
void registerGarageComponents() {
    // This is the same global registry that registerMenuDialogueComponents fills, so the names
    // here share one space with the menus' components.
    auto& reg = ComponentRegistry::global();
    using VoidSelf = void (VehicleSelection::*)();
    // The cast picks the overload without arguments. For a method with several forms, a bare
    // member pointer would not tell `method` which one is meant, so a new entry of that kind needs
    // the cast too.
    reg.add<VehicleSelection>("VehicleSelection")
        .field("selectionManager", &VehicleSelection::selectionManager)
        .field("economyManager", &VehicleSelection::economyManager)
        .field("vehicleDetail", &VehicleSelection::vehicleDetail)
        .field("leftButton", &VehicleSelection::leftButton)
        .field("rightButton", &VehicleSelection::rightButton)
        .field("Vehicles", &VehicleSelection::Vehicles)
        .method("RightArrowButton", static_cast<VoidSelf>(&VehicleSelection::RightArrowButton))
        .method("LeftArrowButton", static_cast<VoidSelf>(&VehicleSelection::LeftArrowButton))
        .method("BuyVehicle", static_cast<VoidSelf>(&VehicleSelection::BuyVehicle))
        .method("Select", static_cast<VoidSelf>(&VehicleSelection::Select))
        .method("Next", static_cast<VoidSelf>(&VehicleSelection::Next))
        .method("Back", static_cast<VoidSelf>(&VehicleSelection::Back))
        .method("UpdateUI", static_cast<VoidSelf>(&VehicleSelection::UpdateUI));

    // Ties each name to its enumerator, so "PointBar" gives DetailType::PointBar whatever its
    // number is. A new enumerator needs a line here before data can name it.
    reg.enumeration<DetailType>("DetailType", {{"SingleBar", DetailType::SingleBar},
                                               {"DoubbleBar", DetailType::DoubbleBar},
                                               {"SingleBarWithText", DetailType::SingleBarWithText},
                                               {"DoubbleBarWithText", DetailType::DoubbleBarWithText},
                                               {"OnlyText", DetailType::OnlyText},
                                               {"PointBar", DetailType::PointBar},
                                               {"PointBarWithText", DetailType::PointBarWithText}});
    // SetValue and Setvalue are two separate methods that differ only in the case of one letter.
    // Both are registered, so a caller must match the case exactly.
    reg.add<iDetail>("iDetail")
        .field("detailType", &iDetail::detailType)
        .field("barOne", &iDetail::barOne)
        .field("barTwo", &iDetail::barTwo)
        .field("valueText", &iDetail::valueText)
        .field("points", &iDetail::points)
        .method("SetValue", &iDetail::SetValue)
        .method("Setvalue", &iDetail::Setvalue);

    reg.add<VehicleDetail>("VehicleDetail")
        .field("economyManager", &VehicleDetail::economyManager)
        .field("VehicleDetailImage", &VehicleDetail::VehicleDetailImage)
        .field("accelerationDetail", &VehicleDetail::accelerationDetail)
        .field("speedDetail", &VehicleDetail::speedDetail)
        .field("brakeDetail", &VehicleDetail::brakeDetail)
        .field("VehicleNameText", &VehicleDetail::VehicleNameText)
        .field("VehiclePriceText", &VehicleDetail::VehiclePriceText)
        .field("priceTag", &VehicleDetail::priceTag)
        .field("BuyButton", &VehicleDetail::BuyButton)
        .field("LockImage", &VehicleDetail::LockImage)
        .field("upgradeCountText", &VehicleDetail::upgradeCountText)
        .field("upgradePriceText", &VehicleDetail::upgradePriceText)
        .method("UpdateUI", static_cast<void (VehicleDetail::*)()>(&VehicleDetail::UpdateUI));

    // A purchase has two entries: UnlockVehicle starts it and UnlockVehicleConfirmed completes it
    // after the question. The vehicle waiting between the two is set by the component itself, so
    // it has no field here.
    reg.add<VehicleUnlock>("VehicleUnlock")
        .field("InsufficentCashDialogue", &VehicleUnlock::InsufficentCashDialogue)
        .field("UnlockVehicleConfirmationDialogue", &VehicleUnlock::UnlockVehicleConfirmationDialogue)
        .method("UnlockVehicle", static_cast<void (VehicleUnlock::*)()>(&VehicleUnlock::UnlockVehicle))
        .method("UnlockVehicleConfirmed", &VehicleUnlock::UnlockVehicleConfirmed);

    // The same two steps as the unlock, with a third window, UnlockVehicleDialogue.
    // "UpgradekVehicleConfirmationDialogue" is spelled as the member is; changing only the string
    // would cut off data that uses it.
    reg.add<VehicleUpgrade>("VehicleUpgrade")
        .field("InsufficentGoldDialogue", &VehicleUpgrade::InsufficentGoldDialogue)
        .field("UpgradekVehicleConfirmationDialogue", &VehicleUpgrade::UpgradekVehicleConfirmationDialogue)
        .field("UnlockVehicleDialogue", &VehicleUpgrade::UnlockVehicleDialogue)
        .method("UpgradeVehicle", static_cast<void (VehicleUpgrade::*)()>(&VehicleUpgrade::UpgradeVehicle))
        .method("UpgradeVehicleConfirmed", &VehicleUpgrade::UpgradeVehicleConfirmed);

    // The cast picks the ChangeColor that takes a string, so each swatch button can pass its own
    // name and all of them share this one entry.
    reg.add<ChangeVehicleColor>("ChangeVehicleColor")
        .field("vehicleSelection", &ChangeVehicleColor::vehicleSelection)
        .field("changeColorDialogue", &ChangeVehicleColor::changeColorDialogue)
        .method("ChangeColor",
                static_cast<void (ChangeVehicleColor::*)(std::string)>(&ChangeVehicleColor::ChangeColor))
        .method("ShowChangeColorDialogue", &ChangeVehicleColor::ShowChangeColorDialogue)
        .method("HideChangeColorDialogue", &ChangeVehicleColor::HideChangeColorDialogue);

    reg.add<SetBikeTextures>("SetBikeTextures")
        .field("mat1", &SetBikeTextures::mat1)
        .field("mat2", &SetBikeTextures::mat2)
        .field("mat3", &SetBikeTextures::mat3)
        .field("textures", &SetBikeTextures::textures)
        .method("SetTexture", &SetBikeTextures::SetTexture);

    // Fields only: with no method registered, a button cannot call this component by name. Data
    // just hands it the road material and the texture and sky lists.
    reg.add<SetTextures>("SetTextures")
        .field("roadMaterial", &SetTextures::roadMaterial)
        .field("textures", &SetTextures::textures)
        .field("skyBoxes", &SetTextures::skyBoxes);
}

}  // namespace ts
