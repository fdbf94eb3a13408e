/*
 * Dresses a scene to match the stored weather, which counts as sunny when nothing is stored.
 * ModeManager does it on Awake from a clean slate: lights and particles go off, then the branch
 * for the weather turns on its own and hands the ground its texture. EnvironmentSetting does it
 * when called and only adds to what is there.
 */
#include "settings/weather.h"

#include <string>

#include "level/game_manager.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "platform/render/drawables.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

void setSky(Scene& scene, const MaterialPtr& sky) {
    // An unset sky keeps the one the scene already has.
    if (!sky) return;
    if (Environment* env = Environment::current(scene)) env->skybox = sky;
}

void takeGroundTexture(const MaterialPtr& ground, const MaterialPtr& from) {
    // Only the texture is taken over, and whatever else is drawn with this ground material changes
    // with it.
    if (ground && from) ground->mainTexture = from->mainTexture;
}

}  // namespace

void ModeManager::Awake() {
    // The branches below only switch things on, so a light left on in the scene has to go off
    // here. A stored value that matches no branch leaves all four off, with sky and ground
    // untouched.
    setActive(snowParticles, false);
    setActive(rainParticles, false);
    setActive(dayLight, false);
    setActive(nightLight, false);
    const std::string weather = prefs().getString(keys::Weather, keys::Sunny);
    if (weather == keys::Sunny) {
        setSky(scene(), daySkyBox);
        setActive(dayLight, true);
        // Putting the normal texture back is needed even when sunny, since the shared material may
        // still carry the snow of an earlier scene.
        takeGroundTexture(ground, normalGround);
    } else if (weather == keys::Night) {
        setSky(scene(), nightSkyBox);
        setActive(nightLight, true);
        takeGroundTexture(ground, normalGround);
    } else if (weather == keys::Raining) {
        setSky(scene(), rainSkyBox);
        setActive(nightLight, true);
        setActive(rainParticles, true);
        takeGroundTexture(ground, normalGround);
    } else if (weather == keys::Snow) {
        setSky(scene(), snowSkyBox);
        setActive(nightLight, true);
        setActive(snowParticles, true);
        takeGroundTexture(ground, snowGround);
    }
}

void EnvironmentSetting::SetWeather() {
    logLine("Inside Weather Function");
    const std::string weather = prefs().getString(keys::Weather, keys::Sunny);
    if (weather == keys::Sunny) {
        logLine("Set Day Skybox");
        setSky(scene(), daySkybox);
    } else if (weather == keys::Night) {
        setSky(scene(), nightSkybox);
    } else if (weather == keys::Raining) {
        // Rain and snow leave the sky alone, as this component has sky materials for day and night
        // only.
        setActive(rainParticles, true);
    } else if (weather == keys::Snow) {
        setActive(snowParticles, true);
    }
}

void registerWeatherComponents() {
    auto& reg = ComponentRegistry::global();
    // These names are strings of their own, so renaming a member does not rename its entry. Note
    // daySkyBox here and daySkybox in the second list.
    reg.add<ModeManager>("ModeManager")
        .field("snowParticles", &ModeManager::snowParticles)
        .field("rainParticles", &ModeManager::rainParticles)
        .field("ground", &ModeManager::ground)
        .field("snowGround", &ModeManager::snowGround)
        .field("normalGround", &ModeManager::normalGround)
        .field("dayLight", &ModeManager::dayLight)
        .field("nightLight", &ModeManager::nightLight)
        .field("daySkyBox", &ModeManager::daySkyBox)
        .field("nightSkyBox", &ModeManager::nightSkyBox)
        .field("rainSkyBox", &ModeManager::rainSkyBox)
        .field("snowSkyBox", &ModeManager::snowSkyBox);
    reg.add<EnvironmentSetting>("EnvironmentSetting")
        .field("gameManager", &EnvironmentSetting::gameManager)
        .field("rainParticles", &EnvironmentSetting::rainParticles)
        .field("snowParticles", &EnvironmentSetting::snowParticles)
        .field("daySkybox", &EnvironmentSetting::daySkybox)
        .field("nightSkybox", &EnvironmentSetting::nightSkybox)
        .method("SetWeather", &EnvironmentSetting::SetWeather);
}

}  // namespace ts
