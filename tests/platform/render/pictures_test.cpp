// The pictures the game draws itself: white shapes whose alpha is the picture.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>

#include "platform/render/pictures.h"

namespace ts::gfx {
namespace {

// The alpha at a point relative to the centre, in pixels, y down.
int alphaAt(const Picture& p, float x, float y) {
    return p.alpha(int(std::floor(p.width * 0.5f + x)), int(std::floor(p.height * 0.5f + y)));
}

TEST(Pictures, EveryPictureIsWhiteWithItsShapeInAlphaAndAClearBorder) {
    for (const char* name : {"steering_wheel.png", "arrow_left.png", "arrow_right.png", "pedal_gas.png",
                             "pedal_brake.png", "star.png"}) {
        SCOPED_TRACE(name);
        const auto pic = builtInPicture(name);
        ASSERT_TRUE(pic);
        ASSERT_EQ(pic->width, 256);
        ASSERT_EQ(pic->height, 256);
        ASSERT_EQ(pic->rgba.size(), 256u * 256u * 4u);
        int opaque = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t* px = &pic->rgba[(std::size_t(y) * 256 + x) * 4];
                EXPECT_TRUE(px[0] == 255 && px[1] == 255 && px[2] == 255) << x << "," << y;
                opaque += px[3] == 255;
                if (x == 0 || y == 0 || x == 255 || y == 255) {
                    EXPECT_EQ(px[3], 0) << x << "," << y;
                }
            }
        EXPECT_GT(opaque, 256 * 256 / 8);  // a shape, not a speck
    }
    EXPECT_FALSE(builtInPicture("asphalt.png"));
    EXPECT_FALSE(builtInPicture(""));
}

// Five points, one straight up, solid to near their tips and open between them.
TEST(Pictures, TheStarHasFivePointsOneUp) {
    const auto star = builtInPicture("star.png");
    ASSERT_TRUE(star);
    EXPECT_EQ(alphaAt(*star, 0, 8), 255);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const float a = glm::radians(36.0f * float(k));
        const int at = alphaAt(*star, 85 * std::sin(a), 8 - 85 * std::cos(a));
        if (k % 2 == 0)
            EXPECT_EQ(at, 255) << "a point";
        else
            EXPECT_EQ(at, 0) << "between two points";
    }
    EXPECT_EQ(alphaAt(*star, 0, 8 - 125), 0);  // nothing past the top point
}

// A rim, a hub and three spokes (left, right and down), the top open between them, and the top of
// the rim marked paler so that a turn of the wheel shows.
TEST(Pictures, TheSteeringWheelHasARimAHubAndThreeSpokes) {
    const auto wheel = builtInPicture("steering_wheel.png");
    ASSERT_TRUE(wheel);
    EXPECT_EQ(alphaAt(*wheel, 0, 0), 255);
    EXPECT_LT(alphaAt(*wheel, 0, -21), 200);  // the ring pressed into the hub
    for (int deg = 0; deg < 360; deg += 15) {
        const float a = glm::radians(float(deg));
        const int rim = alphaAt(*wheel, 108 * std::sin(a), 108 * std::cos(a));
        if (deg == 180)
            EXPECT_TRUE(rim > 60 && rim < 200) << "the top of the rim is marked";
        else
            EXPECT_EQ(rim, 255) << deg;
    }
    // Round the wheel between hub and rim: three solid runs, the spokes.
    int runs = 0;
    bool in = alphaAt(*wheel, 0, -65) == 255;  // starting at the top, which is open
    EXPECT_FALSE(in);
    std::vector<float> at;  // the middle of each run, in degrees
    float from = 0;
    for (int step = 1; step <= 720; ++step) {
        const float a = glm::radians(step * 0.5f);
        const bool solid = alphaAt(*wheel, 65 * std::sin(a), -65 * std::cos(a)) == 255;
        if (solid && !in) from = step * 0.5f;
        if (!solid && in) {
            ++runs;
            at.push_back((from + step * 0.5f) * 0.5f);
        }
        in = solid;
    }
    ASSERT_EQ(runs, 3);
    // Clockwise from the top: the right spoke, the bottom one, the left one.
    EXPECT_NEAR(at[0], 90, 10);
    EXPECT_NEAR(at[1], 180, 2);
    EXPECT_NEAR(at[2], 270, 10);
    EXPECT_EQ(alphaAt(*wheel, 0, -125), 0);  // nothing beyond the rim
    EXPECT_EQ(alphaAt(*wheel, 90, -90), 0);
}

TEST(Pictures, TheArrowsPointOppositeWaysAndThePedalsDiffer) {
    const auto left = builtInPicture("arrow_left.png"), right = builtInPicture("arrow_right.png");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(alphaAt(*left, -80, 0), 255);   // the tip
    EXPECT_EQ(alphaAt(*left, 70, -80), 255);  // the base's corners
    EXPECT_EQ(alphaAt(*left, -80, -60), 0);
    for (int y = 0; y < 256; y += 5)
        for (int x = 0; x < 256; x += 5)
            ASSERT_EQ(left->alpha(x, y), right->alpha(255 - x, y)) << x << "," << y;

    const auto gas = builtInPicture("pedal_gas.png"), brake = builtInPicture("pedal_brake.png");
    ASSERT_TRUE(gas && brake);
    EXPECT_EQ(alphaAt(*gas, 0, 110), 255);  // tall
    EXPECT_EQ(alphaAt(*brake, 0, 110), 0);
    EXPECT_EQ(alphaAt(*brake, 95, 0), 255);  // wide
    EXPECT_EQ(alphaAt(*gas, 95, 0), 0);
    // Grooves across the pad are paler than the pad.
    int paler = 0;
    for (int y = -100; y <= 100; ++y) paler += alphaAt(*gas, 0, float(y)) < 160;
    EXPECT_GT(paler, 20);
}

}  // namespace
}  // namespace ts::gfx
