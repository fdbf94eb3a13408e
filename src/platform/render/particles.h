#pragma once
// Weather and spark particles, simulated on the CPU so runs are reproducible from a seed and the
// renderer only has to draw what it is handed.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace ts {

// Small, fast and identical on every platform (std distributions are not).
class ParticleRng {
  public:
    explicit ParticleRng(std::uint64_t seed) : state_(seed * 2 + 1) {}
    std::uint32_t next();
    float uniform(float lo, float hi);  // [lo, hi)

  private:
    std::uint64_t state_;
};

enum class ParticleLook { RainStreak, SnowFlake, Spark };

struct Particle {
    glm::vec3 position{0};
    glm::vec3 velocity{0};
    float size = 0.05f;
    glm::vec4 colour{1};
    float age = 0;
    float life = 1;  // seconds it lives in total; gone when age reaches it
    // cos and sin of the sway's per-particle phase offsets (x, then z), so a frame's sway is a few
    // multiply-adds per particle instead of two trig calls.
    glm::vec4 swayPhase{1, 0, 1, 0};
};

struct EmitterSettings {
    ParticleLook look = ParticleLook::RainStreak;
    float rate = 0;                   // particles per second into the volume (0: bursts only)
    glm::vec3 halfExtent{10, 6, 10};  // emission box around the followed point
    bool wrapAroundFollow = true;     // keep weather around a moving camera
    glm::vec3 velocity{0, -12, 0};
    glm::vec3 velocityJitter{0.3f, 1.5f, 0.3f};
    glm::vec3 gravity{0};
    float drag = 0;  // per second, fraction of velocity lost
    float sway = 0;  // horizontal wobble amplitude (m/s)
    float lifeMin = 1, lifeMax = 1;
    float sizeMin = 0.02f, sizeMax = 0.03f;
    glm::vec4 colour{1};
    bool fadeOut = false;  // alpha falls to 0 over the life
    float floorY = -1e9f;  // particles that fall below die
    std::size_t maxParticles = 4000;

    static EmitterSettings rain();
    static EmitterSettings snow();
    static EmitterSettings sparks();
};

class ParticleEmitter {
  public:
    ParticleEmitter(EmitterSettings settings, std::uint64_t seed);

    // Centre of the emission volume; weather follows the camera.
    void follow(const glm::vec3& centre) { centre_ = centre; }
    const glm::vec3& centre() const { return centre_; }
    void setRate(float perSecond) { settings_.rate = perSecond; }
    // Sparks: `count` particles at once from `at`, flying out around `direction` (any length).
    void burst(const glm::vec3& at, int count, const glm::vec3& direction = {0, 1, 0});
    // One step of `dt` seconds.
    void update(float dt);
    // `elapsed` seconds later, in steps short enough to keep the motion smooth. When every particle
    // would have been replaced in that time the volume is filled afresh instead (see `prewarm`).
    void advance(float elapsed);
    // Clears and fills the volume as if it had been emitting for long: weather that appears starts
    // full instead of raining down from the top of an empty box.
    void prewarm();
    // Seconds after which nothing emitted before is left and the volume looks as it always will.
    float settleTime() const;
    void clear() { particles_.clear(); }

    std::span<const Particle> particles() const { return particles_; }
    const EmitterSettings& settings() const { return settings_; }

  private:
    Particle spawn(const glm::vec3& at);
    EmitterSettings settings_;
    ParticleRng rng_;
    glm::vec3 centre_{0};
    float carry_ = 0;  // fractional particles owed by the rate
    float time_ = 0;
    std::vector<Particle> particles_;
};

}  // namespace ts
