/*
 * Runs three separate driving controls. GearButton toggles its state, picture, lever and caption
 * together, and its Update toggles again when the vehicle's gear was changed elsewhere. Boost
 * accelerates the vehicle through its wheels while active, and the indicator blinks with two
 * repeating calls half a period apart.
 */
#include "controls/gear_boost.h"

#include "platform/data/reflect.h"

namespace ts {

// ---- gear button --------------------------------------------------------------------------------

void GearButton::Start() {
    // Reverse and straight back to drive: whatever the lever is bound to starts out in drive.
    Invoke("changeGear", 0.3f);
    // Each call toggles, so the pair ends in the state it began with, having written the lever,
    // the picture and the caption on the way.
    Invoke("changeGear", 0.3f);
    if (auto* button = GetComponent<Button>()) {
        Ref<GearButton> self = this;
        button->onClick.AddListener([self] {
            if (self) self->changeGear();
        });
    }
}

// `state` is the gear being left. It flips before the caption is written, so the caption names the
// new gear.
void GearButton::changeGear() {
    Image* image = GetComponent<Image>();
    if (state) {
        if (image) image->sprite = reverseImage;
        if (Scrollbar* lever = gearScrollBar.get()) lever->setValue(1.0f);
        state = false;
    } else {
        if (image) image->sprite = driveImage;
        if (Scrollbar* lever = gearScrollBar.get()) lever->setValue(0.0f);
        state = true;
    }
    if (Text* label = gearLabel.get()) label->text = state ? "D" : "R";
}

void GearButton::Update() {
    VehicleSceneManager* manager = scene().manager<VehicleSceneManager>();
    VehicleController* v = manager ? manager->playerVehicle.get() : nullptr;
    Seen& seen = *seen_;
    if (!v) {
        // Forgetting the vehicle makes the next one count as a change, even if it is the same one.
        seen.vehicle.reset();
        return;
    }
    const bool drive = v->gear() == Gear::Drive;
    // Only a change of the vehicle's gear is followed: a scene whose lever drives nothing keeps the
    // button's own toggling.
    const bool changed = seen.vehicle.get() != v || seen.drive != drive;
    seen.vehicle = v;
    seen.drive = drive;
    if (changed && drive != state) changeGear();
}

// ---- boost --------------------------------------------------------------------------------------

void Boost::Start() {
    // Cleared first, so that running Start again does not list a wheel twice.
    wcs.clear();
    for (WheelCollider* w : object().GetComponentsInChildren<WheelCollider>(true)) wcs.push_back(w);
    setActive(audioObj, false);
}

bool Boost::boostingNow() const {
    if (boosting) return true;
    const auto* vehicle = GetComponent<VehicleController>();
    return vehicle && vehicle->boostHeld();
}

void Boost::Update() {
    const bool on = boostingNow();
    if (on) {
        // Applied once per wheel, so four wheels on one body at 50 add 200 units per second
        // squared. Acceleration mode makes this independent of mass.
        const glm::vec3 push = object().forward() * boostPower;
        for (auto& w : wcs)
            if (WheelCollider* wheel = w.get())
                if (Rigidbody* rb = wheel->attachedRigidbody()) rb->AddForce(push, ForceMode::Acceleration);
    }
    setActive(audioObj, on);
}

// ---- indicator ----------------------------------------------------------------------------------

void IndicatorOnOffSprite::IndicatorOn() {
    // `time` is this component's period. At 1 s the image goes on at 0, 1 and 2 and off at 0.5,
    // 1.5 and 2.5.
    InvokeRepeating("ImageOn", 0.0f, time);
    InvokeRepeating("ImageOff", time * 0.5f, time);
}

// Only the Image is switched; deactivating the whole object would run OnDisable and cancel the
// blink.
void IndicatorOnOffSprite::showImage(bool on) {
    if (auto* image = GetComponent<Image>()) image->setEnabled(on);
}

void registerGearBoostComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<GearButton>("GearButton")
        .field("driveImage", &GearButton::driveImage)
        .field("reverseImage", &GearButton::reverseImage)
        .field("gearScrollBar", &GearButton::gearScrollBar)
        .field("gearLabel", &GearButton::gearLabel)
        .field("state", &GearButton::state)
        .method("changeGear", &GearButton::changeGear);
    reg.add<Boost>("Boost")
        .field("boostPower", &Boost::boostPower)
        .field("boosting", &Boost::boosting)
        .field("audioObj", &Boost::audioObj)
        .method("BoostEnable", &Boost::BoostEnable)
        .method("BoostDisable", &Boost::BoostDisable);
    reg.add<IndicatorOnOffSprite>("IndicatorOnOffSprite")
        .method("IndicatorOn", &IndicatorOnOffSprite::IndicatorOn)
        .method("IndicatorOff", &IndicatorOnOffSprite::IndicatorOff)
        .method("ImageOn", &IndicatorOnOffSprite::ImageOn)
        .method("ImageOff", &IndicatorOnOffSprite::ImageOff);
}

}  // namespace ts
