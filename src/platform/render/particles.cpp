/*
 * Moves weather and spark particles on the CPU with a seeded generator and hands out a plain list
 * to draw. Presets supply the settings, and `update` then does all the motion: it ages and moves
 * what exists, drops what has died, then emits what the rate owes. Bursts bypass the rate but
 * share the same spawning and the same cap. `prewarm` and `advance` are only loops over `update`,
 * so random draws, the sway clock and the fractional carry run on through them.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

namespace ts {

std::uint32_t ParticleRng::next() {
    // PCG-XSH-RR
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    // Masking the negated count keeps the left shift within 0..31; with `rot` at 0, a plain 32 -
    // rot would shift by the full width, which is undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float ParticleRng::uniform(float lo, float hi) {
    // The top 24 bits fit a float exactly, so `t` never rounds up to 1.
    float t = static_cast<float>(next() >> 8) * (1.0f / 16777216.0f);
    return lo + (hi - lo) * t;
}

EmitterSettings EmitterSettings::rain() {
    EmitterSettings s;
    s.look = ParticleLook::RainStreak;
    s.rate = 1800;
    s.halfExtent = {12, 8, 12};
    s.velocity = {0.6f, -14, 0.3f};
    s.velocityJitter = {0.2f, 2, 0.2f};
    // At the mean 14 m/s a drop covers 16.8 m in this time, just over the 16 m height of the box.
    // Equal bounds also make `spawn` skip the random draw for life.
    s.lifeMin = s.lifeMax = 1.2f;
    s.sizeMin = 0.012f;
    s.sizeMax = 0.02f;
    s.colour = {0.75f, 0.8f, 0.9f, 0.45f};
    return s;
}

EmitterSettings EmitterSettings::snow() {
    EmitterSettings s;
    s.look = ParticleLook::SnowFlake;
    s.rate = 500;
    s.halfExtent = {12, 8, 12};
    s.velocity = {0.2f, -1.3f, 0};
    s.velocityJitter = {0.2f, 0.3f, 0.2f};
    s.sway = 0.5f;
    s.lifeMin = s.lifeMax = 12;
    s.sizeMin = 0.04f;
    s.sizeMax = 0.08f;
    s.colour = {1, 1, 1, 0.9f};
    return s;
}

EmitterSettings EmitterSettings::sparks() {
    EmitterSettings s;
    s.look = ParticleLook::Spark;
    s.rate = 0;
    s.wrapAroundFollow = false;
    s.velocity = {0, 3, 0};
    s.velocityJitter = {3, 2, 3};
    s.gravity = {0, -9.81f, 0};
    s.drag = 1.5f;
    s.lifeMin = 0.3f;
    s.lifeMax = 0.7f;
    s.sizeMin = 0.015f;
    s.sizeMax = 0.03f;
    s.colour = {1, 0.75f, 0.3f, 1};
    s.fadeOut = true;
    s.maxParticles = 1000;
    return s;
}

ParticleEmitter::ParticleEmitter(EmitterSettings settings, std::uint64_t seed)
    : settings_(settings), rng_(seed) {}

// Only builds the particle; the callers check the cap and store it.
Particle ParticleEmitter::spawn(const glm::vec3& at) {
    const EmitterSettings& s = settings_;
    Particle p;
    p.position = at;
    p.velocity = s.velocity +
                 glm::vec3(rng_.uniform(-1, 1), rng_.uniform(-1, 1), rng_.uniform(-1, 1)) * s.velocityJitter;
    p.size = rng_.uniform(s.sizeMin, s.sizeMax);
    p.colour = s.colour;
    p.life = s.lifeMax > s.lifeMin ? rng_.uniform(s.lifeMin, s.lifeMax) : s.lifeMin;
    const float phase = rng_.uniform(0, 6.2831853f);  // drawn even without sway: the same seed, the same rain
    if (s.sway > 0)
        p.swayPhase = {std::cos(phase), std::sin(phase), std::cos(phase * 1.3f), std::sin(phase * 1.3f)};
    return p;
}

void ParticleEmitter::burst(const glm::vec3& at, int count, const glm::vec3& direction) {
    float speed = glm::length(settings_.velocity);
    glm::vec3 dir = glm::length(direction) > 0 ? glm::normalize(direction) : glm::vec3(0, 1, 0);
    for (int k = 0; k < count && particles_.size() < settings_.maxParticles; ++k) {
        Particle p = spawn(at);
        // Swaps the preset's mean velocity for one of equal speed along `dir` and keeps the
        // jitter. Sparks sent along +X start from (3, 0, 0) instead of (0, 3, 0).
        p.velocity = dir * speed + (p.velocity - settings_.velocity);
        particles_.push_back(p);
    }
}

void ParticleEmitter::update(float dt) {
    if (dt <= 0) return;
    const EmitterSettings& s = settings_;
    time_ += dt;
    // Exponential decay compounds: two steps of 0.05 s damp as much as one of 0.1 s.
    float damp = s.drag > 0 ? std::exp(-s.drag * dt) : 1.0f;
    if (s.sway > 0) {
        // sin(a + phase) and cos(b + 1.3 phase) by the angle sums: the emitter's angles once per
        // step, the particle's phase from spawn. A pass of its own keeps the main loop lean for rain.
        const float a = time_ * 1.7f, b = time_ * 1.3f;
        const glm::vec4 swayX = glm::vec4(std::sin(a), std::cos(a), 0, 0) * (s.sway * dt);
        const glm::vec4 swayZ = glm::vec4(0, 0, std::cos(b), -std::sin(b)) * (s.sway * dt);
        // Sway shifts the position and leaves velocity alone, so drag and gravity never act on it.
        for (Particle& p : particles_) {
            p.position.x += glm::dot(swayX, p.swayPhase);
            p.position.z += glm::dot(swayZ, p.swayPhase);
        }
    }
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity = (p.velocity + s.gravity * dt) * damp;
        p.position += p.velocity * dt;
        if (s.wrapAroundFollow) {
            // Sideways drift and camera motion would empty the volume; fold particles back in.
            for (int axis : {0, 2}) {
                float lo = centre_[axis] - s.halfExtent[axis], span = 2 * s.halfExtent[axis];
                // The inner `fmod` can be negative, hence the added span and second `fmod`. With
                // lo = -12 and span = 24, x = -13 gives -1, then 23, and lands at 11.
                if (span > 0 && (p.position[axis] < lo || p.position[axis] >= lo + span))
                    p.position[axis] = lo + std::fmod(std::fmod(p.position[axis] - lo, span) + span, span);
            }
        }
        if (s.fadeOut) p.colour.a = s.colour.a * std::max(0.0f, 1.0f - p.age / p.life);
    }
    const float bottom = s.wrapAroundFollow ? centre_.y - s.halfExtent.y : -1e30f;
    std::erase_if(particles_, [&](const Particle& p) {
        return p.age >= p.life || p.position.y < s.floorY || p.position.y < bottom;
    });

    carry_ += s.rate * dt;
    while (carry_ >= 1.0f) {
        carry_ -= 1.0f;
        // At the cap the owed particle is dropped, not saved, so no backlog bursts out once room
        // appears.
        if (particles_.size() >= s.maxParticles) continue;
        glm::vec3 at =
            centre_ + glm::vec3(rng_.uniform(-1, 1), rng_.uniform(-1, 1), rng_.uniform(-1, 1)) * s.halfExtent;
        // Never born under the ground: the part of the volume below the floor stays empty.
        float low = std::max(centre_.y - s.halfExtent.y, s.floorY);
        if (low > centre_.y + s.halfExtent.y) continue;
        // Draws a new height between floor and top; clamping would pile the particles up at floor
        // level.
        if (at.y < low) at.y = low + (centre_.y + s.halfExtent.y - low) * rng_.uniform(0, 1);
        particles_.push_back(spawn(at));
    }
}

float ParticleEmitter::settleTime() const {
    const EmitterSettings& s = settings_;
    float t = s.lifeMax;
    // Weather also leaves through the bottom of its box; the slowest fall decides.
    const float slowestFall = -s.velocity.y - s.velocityJitter.y;
    if (s.wrapAroundFollow && s.gravity.y >= 0 && slowestFall > 0)
        t = std::min(t, 2 * s.halfExtent.y / slowestFall);
    return t;
}

void ParticleEmitter::prewarm() {
    clear();
    if (settings_.rate <= 0) return;
    // Coarse steps are enough to reach the steady mix of ages, and cheap for a one-off; small
    // enough that the batches born in one step do not die together visibly.
    constexpr int kSteps = 48;
    // Rain gets steps of 0.025 s, snow 0.25 s.
    const float dt = settleTime() / kSteps;
    for (int i = 0; i < kSteps; ++i) update(dt);
}

void ParticleEmitter::advance(float elapsed) {
    // Written as a negation so that NaN returns here too.
    if (!(elapsed > 0)) return;
    if (elapsed >= settleTime()) {
        prewarm();
        return;
    }
    constexpr float kMaxStep = 1.0f / 20;
    // Rounding up keeps each step within the limit: 0.12 s becomes three steps of 0.04 s.
    const int steps = static_cast<int>(std::ceil(elapsed / kMaxStep));
    for (int i = 0; i < steps; ++i) update(elapsed / steps);
}

}  // namespace ts
