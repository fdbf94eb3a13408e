#include <gtest/gtest.h>

#include "platform/render/particles.h"

namespace {

std::vector<ts::Particle> run(ts::EmitterSettings s, std::uint64_t seed, int steps, float dt = 1.0f / 60) {
    ts::ParticleEmitter e(s, seed);
    e.follow({5, 10, -3});
    for (int i = 0; i < steps; ++i) e.update(dt);
    return {e.particles().begin(), e.particles().end()};
}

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
    s.floorY = 9.0f;
    s.wrapAroundFollow = false;
    ts::ParticleEmitter e(s, 5);
    e.follow({0, 10, 0});
    e.update(1.0f);
    EXPECT_LE(e.particles().size(), 100u);
    e.update(0.1f);
    for (const auto& p : e.particles()) EXPECT_GE(p.position.y, 9.0f);
    e.burst({0, 10, 0}, 500);
    EXPECT_EQ(e.particles().size(), 100u);
}

}  // namespace
