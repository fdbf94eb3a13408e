/*
 * Holds the quality level, finds the scene's active environment, runs the particle effects and
 * registers the render components for reflection. An effect gets its emitter on waking, and no
 * per-frame update here moves it: catchUp() advances it by the game time passed since the previous
 * catch-up, and a burst catches up first. Awake and OnDisable drop that time base, so the next
 * catch-up prewarms the emitter instead of advancing it.
 */
#include "platform/render/drawables.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"
#include "platform/render/camera.h"

namespace ts {
namespace {
// One level for the whole process, not one per scene; setQualityLevel() is its only writer and
// keeps it in range.
QualityLevel g_quality = QualityLevel::High;
}

QualityLevel qualityLevel() {
    return g_quality;
}
void setQualityLevel(QualityLevel level) {
    // 7 becomes 3 (Low) and -1 becomes 0 (Ultra). A level added at the end of the enum needs
    // kQualityLevelCount raised too, or it is clamped away.
    g_quality = static_cast<QualityLevel>(std::clamp(static_cast<int>(level), 0, kQualityLevelCount - 1));
}
bool qualityDrawsShadows(QualityLevel level) {
    return level != QualityLevel::Low;
}

Environment* Environment::current(const Scene& scene) {
    // The first active one in search order wins, with no ranking as cameras have; null when there
    // is none.
    for (Environment* e : scene.findComponents<Environment>())
        if (e->isActiveAndEnabled()) return e;
    return nullptr;
}

void ParticleSystem::Awake() {
    EmitterSettings s = effect == ParticleEffect::Rain   ? EmitterSettings::rain()
                        : effect == ParticleEffect::Snow ? EmitterSettings::snow()
                                                         : EmitterSettings::sparks();
    // Zero is a rate of its own; only a negative value keeps the effect's.
    if (rate >= 0.0f) s.rate = rate;
    *emitter_ = std::make_unique<ParticleEmitter>(s, static_cast<uint64_t>(seed));
    // The emitter is new even when the component woke before or was copied, so an old time base
    // must not carry over to it.
    drawn_ = false;
}

void ParticleSystem::OnDisable() {
    if (ParticleEmitter* e = emitter()) e->clear();
    // Otherwise the first catch-up after re-enabling would advance an emptied emitter by the whole
    // time it was off.
    drawn_ = false;
}

void ParticleSystem::Burst(int count) {
    ParticleEmitter* e = emitter();
    if (!e) return;
    catchUp();  // sparks thrown while nobody looked age from their own moment on
    e->burst(object().position(), count, object().up());
}

void ParticleSystem::catchUp() {
    ParticleEmitter* e = emitter();
    if (!e) return;
    // Both the component and the emitter's settings must ask for the camera, or the effect centres
    // on its object. The braces keep the else off the camera test: with no camera, the centre
    // stays where it was.
    if (followCamera && e->settings().wrapAroundFollow) {
        if (Camera* cam = Camera::current(scene())) e->follow(cam->object().position());
    } else {
        e->follow(object().position());
    }
    // Drawn at 10.0 s, bursting at 13.0 s and drawn again at 13.1 s, new sparks age 0.1 s, not 3.1
    // s. A second call at the same time advances by zero.
    const double now = time().time;
    if (!drawn_)
        e->prewarm();
    else
        e->advance(static_cast<float>(now - drawnAt_));
    drawn_ = true;
    drawnAt_ = now;
}

void registerRenderComponents() {
    auto& reg = ComponentRegistry::global();
    // A new MeshKind needs its pair here as well, or the registry has no name for it.
    reg.enumeration<MeshKind>("MeshKind", {{"Box", MeshKind::Box},
                                           {"RoundedBox", MeshKind::RoundedBox},
                                           {"Sphere", MeshKind::Sphere},
                                           {"Cylinder", MeshKind::Cylinder},
                                           {"Capsule", MeshKind::Capsule},
                                           {"Plane", MeshKind::Plane},
                                           {"Wheel", MeshKind::Wheel},
                                           {"VehicleBody", MeshKind::VehicleBody},
                                           {"VehicleGlass", MeshKind::VehicleGlass},
                                           {"VehicleTrim", MeshKind::VehicleTrim},
                                           {"VehicleLamps", MeshKind::VehicleLamps},
                                           {"VehicleTailLamps", MeshKind::VehicleTailLamps}});
    reg.enumeration<SkyKind>(
        "SkyKind", {{"Gradient", SkyKind::Gradient}, {"Day", SkyKind::Day}, {"Night", SkyKind::Night}});
    reg.enumeration<ParticleEffect>(
        "ParticleEffect",
        {{"Rain", ParticleEffect::Rain}, {"Snow", ParticleEffect::Snow}, {"Sparks", ParticleEffect::Sparks}});
    reg.enumeration<QualityLevel>("QualityLevel", {{"Ultra", QualityLevel::Ultra},
                                                   {"VeryHigh", QualityLevel::VeryHigh},
                                                   {"High", QualityLevel::High},
                                                   {"Low", QualityLevel::Low}});
    // `alpha` and `shapedBy` are not registered, so code going through the registry does not see
    // them.
    reg.add<MeshRenderer>("MeshRenderer")
        .field("mesh", &MeshRenderer::mesh)
        .field("params", &MeshRenderer::params)
        .field("materials", &MeshRenderer::materials)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("uvScale", &MeshRenderer::uvScale);
    reg.add<Light>("Light")
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("shadows", &Light::shadows)
        .field("ambientSky", &Light::ambientSky)
        .field("ambientGround", &Light::ambientGround)
        .field("ambientIntensity", &Light::ambientIntensity);
    reg.add<LampLight>("LampLight")
        .field("color", &LampLight::color)
        .field("intensity", &LampLight::intensity)
        .field("range", &LampLight::range)
        .field("nightOnly", &LampLight::nightOnly);
    reg.add<Environment>("Environment")
        .field("sky", &Environment::sky)
        .field("zenith", &Environment::zenith)
        .field("horizon", &Environment::horizon)
        .field("ground", &Environment::ground)
        .field("cloudCover", &Environment::cloudCover)
        .field("fog", &Environment::fog)
        .field("fogColor", &Environment::fogColor)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd)
        .field("skybox", &Environment::skybox);
    reg.add<GroundMarks>("GroundMarks");
    reg.add<SpriteRenderer>("SpriteRenderer")
        .field("sprite", &SpriteRenderer::sprite)
        .field("color", &SpriteRenderer::color)
        .field("size", &SpriteRenderer::size)
        .field("additive", &SpriteRenderer::additive);
    reg.add<ParticleSystem>("ParticleSystem")
        .field("effect", &ParticleSystem::effect)
        .field("rate", &ParticleSystem::rate)
        .field("followCamera", &ParticleSystem::followCamera)
        .field("seed", &ParticleSystem::seed)
        .method("Burst", &ParticleSystem::Burst);
}

}  // namespace ts
