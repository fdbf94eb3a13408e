#include "app/components.h"

#include "platform/animation.h"
#include "platform/audio_source.h"
#include "platform/camera.h"
#include "platform/debug_log.h"
#include "platform/physics_components.h"
#include "platform/render_components.h"
#include "platform/ui.h"
#include "platform/vehicle_controller.h"
#include "progress/vehicle_data.h"

namespace ts {

void registerAllComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerUiComponents();
    registerDebugComponents();
    registerAudioComponents();
    registerAnimationComponents();
    registerCameraComponents();
    registerPhysicsComponents();
    registerVehicleComponents();
    registerRenderComponents();
    registerVehicleDataComponents();
}

}  // namespace ts
