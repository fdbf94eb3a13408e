#pragma once
// What the renderer draws, as components: meshes, the sun, the sky and fog, world sprites and
// particle effects. All device-free; the renderer only reads them.
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/not_copied.h"
#include "platform/core/object.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/render_list.h"

namespace ts {

// Primitive meshes, sized by the object's scale (unit sizes) or by `params`. The Vehicle* kinds are
// the parts a VehicleModel builds under itself, shaped by that model (vehicle_model.h).
enum class MeshKind {
    Box = 0,
    RoundedBox = 1,
    Sphere = 2,
    Cylinder = 3,
    Capsule = 4,
    Plane = 5,
    Wheel = 6,
    VehicleBody = 7,
    VehicleGlass = 8,
    VehicleTrim = 9,
    VehicleLamps = 10,
    VehicleTailLamps = 11,
};

class MeshRenderer : public Component {
  public:
    MeshKind mesh = MeshKind::Box;
    // RoundedBox: size xyz, corner radius w. Capsule: radius x, height y. Wheel: radius x, width y,
    // rim fraction z. Others: unused.
    glm::vec4 params{1.0f, 1.0f, 1.0f, 0.1f};
    std::vector<MaterialPtr> materials;  // the first one paints the mesh
    bool castShadows = true;
    glm::vec2 uvScale{1.0f};
    // Below 1: drawn see-through over the opaque frame, writing no depth and casting no shadow.
    float alpha = 1.0f;
    // A vehicle part copied away from its vehicle: the VehicleModel that still shapes it.
    Ref<Component> shapedBy;
};

// The scene's sun: shines along its object's +Z.
class Light : public Component {
  public:
    Color color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;
    bool shadows = true;
    Color ambientSky{0.62f, 0.7f, 0.82f, 1.0f};
    Color ambientGround{0.42f, 0.4f, 0.37f, 1.0f};
    float ambientIntensity = 0.55f;
};

// A lamp's light, at its object's position. The defaults suit a street lamp's head 6 m up: a warm
// white pool some 8 m across on the ground. Only the nearest few lamps to the camera target light
// a frame (docs/renderer.md).
class LampLight : public Component {
  public:
    Color color{1.0f, 0.8f, 0.55f, 1.0f};
    float intensity = 1.6f;
    float range = 12.0f;    // metres; nothing beyond it is lit
    bool nightOnly = true;  // shines only while the scene's sky is Night
};

enum class SkyKind { Gradient = 0, Day = 1, Night = 2 };

// Sky and fog of the scene; the weather changes these at run time.
class Environment : public Component {
  public:
    SkyKind sky = SkyKind::Day;
    Color zenith{0.28f, 0.55f, 0.92f, 1.0f};
    Color horizon{0.78f, 0.88f, 0.97f, 1.0f};
    Color ground{0.55f, 0.58f, 0.6f, 1.0f};
    float cloudCover = 0.35f;
    bool fog = true;
    Color fogColor{0.78f, 0.86f, 0.95f, 1.0f};
    float fogStart = 40.0f, fogEnd = 220.0f;
    MaterialPtr skybox;  // when set, its colour tints the sky (the weather swaps it)

    static Environment* current(const Scene& scene);
};

class SpriteRenderer : public Component {
  public:
    std::string sprite;  // empty: a soft round dot
    Color color{1.0f};
    glm::vec2 size{1.0f};
    bool additive = false;
};

enum class ParticleEffect { Rain = 0, Snow = 1, Sparks = 2 };

// Weather or sparks. Weather follows the rendering camera; sparks come in bursts. Particles move
// only when they are drawn: a headless run or a hidden effect costs nothing, and weather that comes
// into view starts with a full volume.
class ParticleSystem : public Component {
  public:
    ParticleEffect effect = ParticleEffect::Rain;
    float rate = -1.0f;  // particles per second; below 0 keeps the effect's own rate
    bool followCamera = true;
    int seed = 1;

    void Burst(int count);
    ParticleEmitter* emitter() { return emitter_->get(); }
    // Brings the particles up to the game time of now; the render list calls it for every drawn
    // effect, any number of times a frame.
    void catchUp();
    void Awake() override;
    void OnDisable() override;

  private:
    NotCopied<std::unique_ptr<ParticleEmitter>> emitter_;  // a copy makes its own when it wakes
    double drawnAt_ = 0;
    bool drawn_ = false;  // false: the next catch-up fills the volume afresh
};

// Marks laid on the ground by game code each frame (the guidance overlay). The render list takes
// them from every active one; `marks` is what its owner set last and stays until set again.
class GroundMarks : public Component {
  public:
    std::vector<gfx::GroundMark>& marks() { return *marks_; }
    const std::vector<gfx::GroundMark>& marks() const { return *marks_; }

  private:
    NotCopied<std::vector<gfx::GroundMark>> marks_;
};

// Graphics quality levels, finest first; the renderer's preset for each is in renderer.cpp and the
// window applies the current one every frame, so a change shows on the next frame. High is the full
// look the game starts with, Low the fast one (no shadows, half the weather particles, a 75 % 3D
// frame); the two above High soften the shadows further for strong devices.
enum class QualityLevel { Ultra = 0, VeryHigh = 1, High = 2, Low = 3 };
inline constexpr int kQualityLevelCount = 4;
QualityLevel qualityLevel();
// A value outside the list is taken as the nearest level.
void setQualityLevel(QualityLevel level);
bool qualityDrawsShadows(QualityLevel level);

void registerRenderComponents();

}  // namespace ts
