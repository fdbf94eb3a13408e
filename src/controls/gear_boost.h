#pragma once
// The small driving controls of the HUD: the drive / reverse button with its lever, the boost that
// pushes the player's vehicle while held, and a blinking indicator image.
#include <string>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/ui/ui.h"

namespace ts {

class GearButton : public Component {
  public:
    std::string driveImage;
    std::string reverseImage;
    // The lever the vehicle's gear follows: 0 drive, 1 reverse.
    Ref<Scrollbar> gearScrollBar;
    bool state = true;  // drive
    // Optional: a caption that names the gear engaged, for a button without pictures.
    Ref<Text> gearLabel;

    void Start() override;
    // Follows a gear changed elsewhere (the keyboard, a switch of vehicle).
    void Update() override;
    void changeGear();

  private:
    struct Seen {
        Ref<VehicleController> vehicle;
        bool drive = true;
    };
    NotCopied<Seen> seen_;
};

class Boost : public Component {
  public:
    float boostPower = 50.0f;  // per wheel, units per second squared
    bool boosting = false;
    Ref<SceneObject> audioObj;
    std::vector<Ref<WheelCollider>> wcs;

    void Start() override;
    void Update() override;
    void BoostEnable() { boosting = true; }
    void BoostDisable() { boosting = false; }
    // The on-screen button or the boost key or pad button, on the vehicle the player drives.
    bool boostingNow() const;
};

class IndicatorOnOffSprite : public Component {
  public:
    float time = 1.0f;  // blink period, seconds

    void OnEnable() override { IndicatorOn(); }
    void OnDisable() override { CancelInvoke(); }
    void IndicatorOn();
    void IndicatorOff() { CancelInvoke(); }
    // The two halves of a blink, run as repeating delayed calls.
    void ImageOn() { showImage(true); }
    void ImageOff() { showImage(false); }

  private:
    void showImage(bool on);
};

void registerGearBoostComponents();

}  // namespace ts
