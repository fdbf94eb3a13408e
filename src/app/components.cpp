/*
 * Calls the registration function of each engine and game module in turn, so that one call makes
 * the component types known to the registry. The data and level commands call it before they load
 * a scene. A static flag turns repeated calls into no-ops, so a command need not know whether
 * another caller came first.
 */
#include "app/components.h"

#include "ads/ads_components.h"
#include "controls/camera_manager.h"
#include "controls/camera_rotate.h"
#include "controls/fail.h"
#include "controls/gear_boost.h"
#include "controls/guidance.h"
#include "controls/set_controls.h"
#include "controls/steering.h"
#include "controls/vehicle_hits.h"
#include "frontend/frontend.h"
#include "frontend/menu_dialogues.h"
#include "garage/garage.h"
#include "level/autopilot.h"
#include "level/game_manager.h"
#include "level/ghost.h"
#include "level/hazards.h"
#include "level/instant_replay.h"
#include "level/level_complete.h"
#include "level/level_description.h"
#include "level/level_manager.h"
#include "level/parking.h"
#include "level/run_report.h"
#include "level/task.h"
#include "level/time_manager.h"
#include "level/world_dress.h"
#include "mechanisms/lifts.h"
#include "mechanisms/moveable_car.h"
#include "mechanisms/scenery.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio_source.h"
#include "platform/core/debug_log.h"
#include "platform/physics/bodies.h"
#include "platform/physics/vehicle_controller.h"
#include "platform/render/camera.h"
#include "platform/render/drawables.h"
#include "platform/render/rear_view.h"
#include "platform/render/vehicle_model.h"
#include "platform/ui/loader.h"
#include "platform/ui/ui.h"
#include "progress/economy.h"
#include "progress/vehicle_data.h"
#include "settings/key_bindings.h"
#include "settings/settings.h"
#include "widgets/animations.h"
#include "widgets/bars.h"
#include "widgets/counters.h"
#include "widgets/dialogue.h"
#include "widgets/presentation.h"
#include "widgets/save_notice.h"

namespace ts {

void registerAllComponents() {
    // The flag is set before the registrations run, not after, so a call made from inside one of
    // them would return at once and not start the list again. It is a plain bool without a lock,
    // so two threads must not race to make the first call.
    static bool done = false;
    if (done) return;
    done = true;
    // A new component module needs its own call in this list and its header among the includes.
    // The list is written out by hand, and nothing here finds modules by itself.
    registerUiComponents();
    registerSceneLoaderComponents();
    registerDebugComponents();
    registerAudioComponents();
    registerAnimationComponents();
    registerCameraComponents();
    registerRearViewComponents();
    registerPhysicsComponents();
    registerVehicleComponents();
    registerRenderComponents();
    registerVehicleModelComponents();
    registerVehicleDataComponents();
    registerBarComponents();
    registerCounterComponents();
    registerDialogueComponents();
    registerPresentationComponents();
    registerSaveNoticeComponents();
    registerAnimationWidgetComponents();
    registerTimeManagerComponents();
    registerDressingComponents();
    registerTaskComponents();
    registerEconomyComponents();
    registerLevelManagerComponents();
    registerGameManagerComponents();
    registerLevelCompleteComponents();
    registerRunReportComponents();
    registerParkingComponents();
    registerHazardComponents();
    registerLiftComponents();
    registerAutopilotComponents();
    registerInstantReplayComponents();
    registerCameraManagerComponents();
    registerCameraRotateComponents();
    registerVehicleHitComponents();
    registerSetControlsComponents();
    registerGearBoostComponents();
    registerFailComponents();
    registerSteeringComponents();
    registerGuidanceComponents();
    registerGhostComponents();
    registerSettingsComponents();
    registerKeyBindingComponents();
    registerFrontendComponents();
    registerMenuDialogueComponents();
    registerGarageComponents();
    registerSceneryComponents();
    registerMoveableCarComponents();
    registerLevelSection();
    // The body in ads_components.cpp shows what such a call does: it adds an enumeration and the
    // component types, with their fields and methods, to ComponentRegistry::global().
    registerAdsComponents();
}

}  // namespace ts
