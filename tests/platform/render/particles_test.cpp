/*
 * Drives particle emitters with fixed seeds and fixed time steps, then checks the particles they
 * hold. Settings start from a preset, and a test overrides the fields that would blur what it
 * measures, such as velocity when positions matter. The centre is set with follow before time
 * moves on, through update, advance or prewarm, while burst adds particles at a point of its own.
 * Several tests run two emitters from one seed and compare them, so they rely on equal seeds
 * giving equal particles in equal order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/particles.h"

namespace {

// The particles are copied out because the emitter that owns them ends with this function.
std::vector<ts::Particle> run(ts::EmitterSettings s, std::uint64_t seed, int steps, float dt = 1.0f / 60) {
    ts::ParticleEmitter e(s, seed);
    e.follow({5, 10, -3});
    for (int i = 0; i < steps; ++i) e.update(dt);
    return {e.particles().begin(), e.particles().end()};
}

// Compares exactly and index by index, so the same particles in another order count as different.
// The size check comes first because the loop indexes b by a's length.
bool samePositions(const std::vector<ts::Particle>& a, const std::vector<ts::Particle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].velocity != b[i].velocity || a[i].size != b[i].size)
            return false;
    return true;
}

TEST(Particles, SameSeedSameParticlesOtherSeedDiffers) {
    for (auto settings : {ts::EmitterSettings::rain(), ts::EmitterSettings::snow()}) {
        auto a = run(settings, 42, 90);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(samePositions(a, run(settings, 42, 90)));
        EXPECT_FALSE(samePositions(a, run(settings, 43, 90)));
    }
}

TEST(Particles, RateEmitsTheRightCountInsideTheVolume) {
    ts::EmitterSettings s = ts::EmitterSettings::snow();
    // 600 a second over the single 0.5 s update below gives exactly 300. With velocity, jitter and
    // sway at zero the particles stay where they spawned, so their positions show the spawn volume
    // itself.
    s.rate = 600;
    s.halfExtent = {4, 2, 3};
    s.velocity = {0, 0, 0};
    s.velocityJitter = {0, 0, 0};
    s.sway = 0;
    ts::ParticleEmitter e(s, 7);
    const glm::vec3 c{5, 10, -3};
    e.follow(c);
    e.update(0.5f);
    EXPECT_EQ(e.particles().size(), 300u);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const auto& p : e.particles()) {
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
    }
    // On x the box runs from 1 to 9, and the particles must spread over more than 4 of those 8
    // units.
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(lo[a], c[a] - s.halfExtent[a]);
        EXPECT_LE(hi[a], c[a] + s.halfExtent[a]);
        // And the volume is actually filled, not a point.
        EXPECT_GT(hi[a] - lo[a], s.halfExtent[a]);
    }
}

TEST(Particles, WeatherStaysAroundAMovingCentre) {
    ts::EmitterSettings s = ts::EmitterSettings::rain();
    s.velocity = {6, -14, 0};  // strong side wind
    ts::ParticleEmitter e(s, 1);
    for (int i = 0; i < 120; ++i) {
        // The centre moves 0.5 a step, 30 units a second, far faster than the wind's 6, so
        // particles that were not carried round would be left behind. It moves before the update,
        // so the last step has wrapped against the same centre that the checks read.
        e.follow({i * 0.5f, 0, 0});
        e.update(1.0f / 60);
    }
    ASSERT_FALSE(e.particles().empty());
    for (const auto& p : e.particles()) {
        EXPECT_GE(p.position.x, e.centre().x - s.halfExtent.x);
        EXPECT_LT(p.position.x, e.centre().x + s.halfExtent.x);
        EXPECT_GE(p.position.y, e.centre().y - s.halfExtent.y);
        EXPECT_GE(p.position.z, e.centre().z - s.halfExtent.z);
        EXPECT_LT(p.position.z, e.centre().z + s.halfExtent.z);
    }
}

TEST(Particles, LifeEndsAndSparksFadeAndFall) {
    ts::EmitterSettings s = ts::EmitterSettings::sparks();
    // The updates below bring the age to 0.2, 0.4 and 0.61 s: before the shortest life, at it, and
    // past the longest. That is why all 50 must remain after the first, the second may leave none,
    // and the third must.
    s.lifeMin = 0.4f;
    s.lifeMax = 0.6f;
    ts::ParticleEmitter e(s, 3);
    e.burst({0, 1, 0}, 50, {1, 0, 0});
    ASSERT_EQ(e.particles().size(), 50u);
    float meanVx = 0;
    for (const auto& p : e.particles()) meanVx += p.velocity.x / 50;
    EXPECT_GT(meanVx, 1.0f);  // thrown along the burst direction

    e.update(0.2f);
    ASSERT_EQ(e.particles().size(), 50u);
    for (const auto& p : e.particles()) {
        EXPECT_LT(p.colour.a, s.colour.a);
        EXPECT_GT(p.colour.a, 0);
    }
    const float vy = e.particles()[0].velocity.y;
    e.update(0.2f);
    if (!e.particles().empty()) {
        EXPECT_LT(e.particles()[0].velocity.y, vy);  // gravity
    }
    e.update(0.21f);
    EXPECT_TRUE(e.particles().empty());
    e.update(1.0f);  // rate 0: bursts only
    EXPECT_TRUE(e.particles().empty());
}

TEST(Particles, CapAndFloorAreHonoured) {
    ts::EmitterSettings s = ts::EmitterSettings::rain();
    s.maxParticles = 100;
    // One unit below the centre, so falling rain reaches it. Wrapping is off so that the floor
    // alone limits how low a particle gets.
    s.floorY = 9.0f;
    s.wrapAroundFollow = false;
    ts::ParticleEmitter e(s, 5);
    e.follow({0, 10, 0});
    e.update(1.0f);
    EXPECT_LE(e.particles().size(), 100u);
    e.update(0.1f);
    for (const auto& p : e.particles()) EXPECT_GE(p.position.y, 9.0f);
    // However many the floor has left, asking for 500 must end at exactly the cap.
    e.burst({0, 10, 0}, 500);
    EXPECT_EQ(e.particles().size(), 100u);
}

// The sway comes from angle sums over a phase taken at spawn; it must still be the wobble
// sway·(sin(1.7t + φ), cos(1.3t + 1.3φ)) of each particle's own phase.
TEST(Particles, SwayFollowsEachParticlesOwnPhase) {
    ts::EmitterSettings s = ts::EmitterSettings::snow();
    s.velocity = {0, 0, 0};
    s.velocityJitter = {0, 0, 0};
    s.wrapAroundFollow = false;
    const float dt = 1.0f / 60;
    for (std::uint64_t seed : {9u, 10u, 11u}) {
        ts::ParticleEmitter e(s, seed);
        // No emission, so index 0 stays the one burst particle throughout.
        e.setRate(0);
        e.burst({0, 0, 0}, 1);
        ASSERT_EQ(e.particles().size(), 1u);
        const ts::Particle born = e.particles()[0];
        // swayPhase holds the cosine and sine of the phase, and atan2 returns it in (-π, π]. A
        // phase of 4.0 comes back as -2.283; the sine on x would not notice, but 1.3 times it is
        // -2.968 instead of 5.2, which is another angle for the cosine on z.
        float phase = std::atan2(born.swayPhase.y, born.swayPhase.x);
        if (phase < 0) phase += 6.2831853f;  // drawn from [0, 2π): the 1.3 φ of z needs it unwrapped
        glm::vec3 expected = born.position;
        for (int i = 1; i <= 120; ++i) {
            e.update(dt);
            // Counting from 1 takes the sway at the end of the step. The expected path is the same
            // step-by-step sum, not the exact integral, which would differ by more than the
            // tolerance allows.
            const float t = float(i) * dt;
            expected.x += s.sway * std::sin(t * 1.7f + phase) * dt;
            expected.z += s.sway * std::cos(t * 1.3f + phase * 1.3f) * dt;
        }
        const glm::vec3 got = e.particles()[0].position;
        EXPECT_NEAR(got.x, expected.x, 1e-4f);
        EXPECT_NEAR(got.z, expected.z, 1e-4f);
        EXPECT_GT(std::abs(got.x) + std::abs(got.z), 0.05f);  // it did sway
    }
}

// Weather that appears must look as it does after raining for long: as many particles, filling the
// box from top to bottom, not a sheet starting at the top.
TEST(Particles, PrewarmFillsTheVolumeAsLongEmittingDoes) {
    for (auto settings : {ts::EmitterSettings::rain(), ts::EmitterSettings::snow()}) {
        ts::ParticleEmitter steady(settings, 4);
        steady.follow({0, 5, 0});
        // Two of the longest lifetimes at 60 steps a second, so the first particles have died and
        // births balance deaths.
        const int frames = int(settings.lifeMax * 2 * 60);
        for (int i = 0; i < frames; ++i) steady.update(1.0f / 60);

        ts::ParticleEmitter warm(settings, 4);
        warm.follow({0, 5, 0});
        warm.prewarm();
        const auto n = float(steady.particles().size());
        EXPECT_NEAR(float(warm.particles().size()), n, 0.1f * n);
        float lowest = 1e9f, highest = -1e9f, meanY = 0;
        for (const auto& p : warm.particles()) {
            lowest = std::min(lowest, p.position.y);
            highest = std::max(highest, p.position.y);
            meanY += p.position.y / float(warm.particles().size());
        }
        float steadyMeanY = 0;
        for (const auto& p : steady.particles()) steadyMeanY += p.position.y / n;
        EXPECT_LT(lowest, 5 - settings.halfExtent.y * 0.9f);
        EXPECT_GT(highest, 5 + settings.halfExtent.y * 0.9f);
        // The extremes would pass with one particle at either end; the mean also catches a volume
        // filled unevenly.
        EXPECT_NEAR(meanY, steadyMeanY, 0.1f * settings.halfExtent.y);
    }
}

TEST(Particles, AdvanceStepsShortGapsAndStartsAfreshAfterLongOnes) {
    // One frame's gap is one ordinary step.
    ts::ParticleEmitter a(ts::EmitterSettings::rain(), 2), b(ts::EmitterSettings::rain(), 2);
    for (int i = 0; i < 30; ++i) {
        a.update(1.0f / 60);
        b.advance(1.0f / 60);
    }
    ASSERT_EQ(a.particles().size(), b.particles().size());
    for (std::size_t i = 0; i < a.particles().size(); ++i)
        EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);

    // A longer gap is stepped: sparks lose speed to drag over it as they would frame by frame.
    ts::ParticleEmitter sparks(ts::EmitterSettings::sparks(), 3);
    sparks.burst({0, 0, 0}, 20, {0, 1, 0});
    // Copied after the burst, so both start from identical particles and can be paired by index.
    ts::ParticleEmitter stepped = sparks;
    sparks.advance(0.25f);
    for (int i = 0; i < 15; ++i) stepped.update(0.25f / 15);
    ASSERT_EQ(sparks.particles().size(), stepped.particles().size());
    for (std::size_t i = 0; i < sparks.particles().size(); ++i)
        EXPECT_NEAR(glm::length(sparks.particles()[i].position - stepped.particles()[i].position), 0, 0.1f);

    // Past the settle time nothing old is left: sparks are gone, rain is a full volume again.
    sparks.advance(sparks.settleTime());
    EXPECT_TRUE(sparks.particles().empty());
    ts::ParticleEmitter rain(ts::EmitterSettings::rain(), 2);
    // Far beyond the settle time, and with no update before it, so the full volume must come from
    // the restart.
    rain.advance(1000.0f);
    const auto full = float(a.particles().size());     // a has rained for half a second...
    for (int i = 0; i < 90; ++i) a.update(1.0f / 60);  // ...and now for two
    EXPECT_NEAR(float(rain.particles().size()), float(a.particles().size()),
                0.1f * float(a.particles().size()));
    // Rules out a result that merely matches a short spell of rain.
    EXPECT_GT(float(rain.particles().size()), full);
    for (const auto& p : rain.particles()) EXPECT_LT(p.age, p.life);
}

}  // namespace
