#include "app/components.h"

#include "controls/camera_manager.h"
#include "controls/vehicle.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/level_complete.h"
#include "level/level_description.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/task.h"
#include "platform/animation.h"
#include "platform/audio_source.h"
#include "platform/camera.h"
#include "platform/debug_log.h"
#include "platform/physics_components.h"
#include "platform/render_components.h"
#include "platform/ui.h"
#include "platform/vehicle_controller.h"
#include "progress/economy.h"
#include "progress/vehicle_data.h"
#include "settings/sounds.h"
#include "widgets/dialogue.h"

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
    registerWidgetComponents();
    registerTaskComponents();
    registerEconomyComponents();
    registerLevelManagerComponents();
    registerGameManagerComponents();
    registerLevelCompleteComponents();
    registerParkingComponents();
    registerAutopilotComponents();
    registerCameraManagerComponents();
    registerVehicleHitComponents();
    registerSoundsComponents();
    registerLevelSection();
}

}  // namespace ts
