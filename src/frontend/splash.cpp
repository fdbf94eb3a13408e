/*
 * Starts the advertising service, keeps the screen awake and loads the "Selection" scene.
 */
#include "frontend/splash.h"

#include "ads/ad_service.h"
#include "platform/core/services.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {

void Splash::Start() {
    ts::ads().initialise(ads);
    app().setKeepScreenAwake(true);
    if (SceneLoader* loader = sceneLoader.get()) loader->LoadScene("Selection");
}

void Loading::Start() {
    // Stored before the load, as SelectionManager reads it in its Start to choose the panel.
    prefs().setString(keys::State, keys::MainMenu);
    if (SceneLoader* loader = sceneLoader.get()) loader->StartRoutine(loader->LoadingRoutine("Selection"));
}

}  // namespace ts
