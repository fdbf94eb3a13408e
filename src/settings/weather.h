#pragma once
// The stored "Weather" dressing a game scene: sky, light, falling particles and the ground texture.
#include "platform/core/object.h"
#include "platform/render/material.h"

namespace ts {

class GameManager;

// Applies the weather while the scene is being created, so the city's per-level look (which the game
// manager sets on its first frame) comes after it and wins for sky, ground and particles.
class ModeManager : public Component {
  public:
    Ref<SceneObject> snowParticles;
    Ref<SceneObject> rainParticles;
    MaterialPtr ground;  // shared: its replaced texture stays until a scene replaces it again
    MaterialPtr snowGround;
    MaterialPtr normalGround;
    Ref<SceneObject> dayLight;
    Ref<SceneObject> nightLight;
    MaterialPtr daySkyBox;
    MaterialPtr nightSkyBox;
    MaterialPtr rainSkyBox;
    MaterialPtr snowSkyBox;

    void Awake() override;
};

// A lighter weather a scene event may call: sky for sunny and night, particles for rain and snow,
// and nothing switched off first.
class EnvironmentSetting : public Component {
  public:
    Ref<GameManager> gameManager;
    Ref<SceneObject> rainParticles;
    Ref<SceneObject> snowParticles;
    MaterialPtr daySkybox;
    MaterialPtr nightSkybox;

    void SetWeather();
};

void registerWeatherComponents();

}  // namespace ts
