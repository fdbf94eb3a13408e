#pragma once
// Shows the control group of the stored scheme and hands its controls to the touch input panel.
#include "platform/physics/vehicle_controller.h"

namespace ts {

class SetControls : public Component {
  public:
    Ref<TouchInputPanel> mobileButton;
    Ref<SceneObject> SteeringControls;
    Ref<TouchControlButton> SteeringRace;
    Ref<TouchControlButton> SteeringBreak;
    // The on-screen wheel; any steering source will do.
    Ref<SteerInputSource> SteeringWheel;
    Ref<SceneObject> TiltControls;
    Ref<TouchControlButton> TiltRace;
    Ref<TouchControlButton> TiltBreak;
    Ref<SceneObject> ButtonControls;
    Ref<TouchControlButton> ButtonRace;
    Ref<TouchControlButton> ButtonBreak;
    Ref<TouchControlButton> ButtonTurnLeft;
    Ref<TouchControlButton> ButtonTurnRight;

    void Start() override;
};

void registerSetControlsComponents();

}  // namespace ts
