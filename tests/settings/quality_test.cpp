// The graphics quality levels: what each draws, the switch's two levels, and the stored switch
// applied when the game starts.
#include <optional>
#include <string>

#include "progress/preference_keys.h"
#include "settings/setting_dialogue.h"
#include "settings/settings.h"
#include "settings_scene.h"
#if TS_HAVE_DEVICE
#include "platform/render/renderer.h"
#endif

namespace ts {
namespace {

using QualityTest = SettingsScene;

// The numbers are pinned along with the names, so a level inserted ahead of these two, or a swap
// of the constants, fails here. Shadows are the visible difference the switch has to make.
TEST_F(QualityTest, TheSwitchPicksLevelTwoForTheFullLookAndThreeForTheFastOne) {
    EXPECT_EQ(static_cast<int>(kQualityOnLevel), 2);
    EXPECT_EQ(static_cast<int>(kQualityOffLevel), 3);
    EXPECT_TRUE(qualityDrawsShadows(kQualityOnLevel));
    EXPECT_FALSE(qualityDrawsShadows(kQualityOffLevel));
}

// 9 lies past the last level and -4 before the first, so the setter has to clamp at both ends: 9
// becomes Low and -4 becomes Ultra.
TEST_F(QualityTest, ALevelOutsideTheListIsTakenAsTheNearestOne) {
    setQualityLevel(static_cast<QualityLevel>(9));
    EXPECT_EQ(qualityLevel(), QualityLevel::Low);
    setQualityLevel(static_cast<QualityLevel>(-4));
    EXPECT_EQ(qualityLevel(), QualityLevel::Ultra);
}

#if TS_HAVE_DEVICE
TEST_F(QualityTest, LevelsGoFromTheFinestToTheFastestPicture) {
    const gfx::QualitySettings full = gfx::qualitySettings(QualityLevel::High);
    EXPECT_GT(full.shadowMapSize, 0);
    EXPECT_EQ(full.resolutionScale, 1.0f);
    EXPECT_EQ(full.particleFraction, 1.0f);
    EXPECT_TRUE(full.skyDetail);
    const gfx::QualitySettings fast = gfx::qualitySettings(QualityLevel::Low);
    EXPECT_EQ(fast.shadowMapSize, 0);
    EXPECT_LT(fast.resolutionScale, 1.0f);
    EXPECT_LT(fast.particleFraction, 1.0f);

    for (int i = 0; i + 1 < kQualityLevelCount; ++i) {
        SCOPED_TRACE(i);
        const auto finer = gfx::qualitySettings(static_cast<QualityLevel>(i));
        const auto coarser = gfx::qualitySettings(static_cast<QualityLevel>(i + 1));
        EXPECT_GE(finer.shadowMapSize, coarser.shadowMapSize);
        EXPECT_GE(finer.shadowTaps, coarser.shadowTaps);
        EXPECT_GE(finer.resolutionScale, coarser.resolutionScale);
        EXPECT_GE(finer.particleFraction, coarser.particleFraction);
        // The four checks above let neighbours be equal in one field or another, but at least one
        // of these three must differ. Particles are left out, so a level that differs from its
        // neighbour only there still fails.
        EXPECT_NE(std::make_tuple(finer.shadowMapSize, finer.shadowTaps, finer.resolutionScale),
                  std::make_tuple(coarser.shadowMapSize, coarser.shadowTaps, coarser.resolutionScale))
            << "two levels with one look";
    }
    for (int i = 0; i < kQualityLevelCount; ++i) {
        const auto level = static_cast<QualityLevel>(i);
        EXPECT_EQ(qualityDrawsShadows(level), gfx::qualitySettings(level).shadowMapSize > 0) << i;
    }
}
#endif

TEST_F(QualityTest, TheStoredSwitchIsAppliedAtStartUp) {
    struct Case {
        std::optional<int> stored;
        QualityLevel level;
    };
    // The game starts at High; VeryHigh beforehand shows whether anything was applied.
    const Case cases[] = {{std::nullopt, QualityLevel::VeryHigh},
                          {1, QualityLevel::High},
                          {0, QualityLevel::Low},
                          {7, QualityLevel::Low}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        prefs().deleteAll();
        // The absent case must leave the key missing: a stored 0 would mean Low, not "never
        // chosen".
        if (c.stored) prefs().setInt(keys::Quality, *c.stored);
        // Set again in each round, because the last two cases both expect Low and a level left by
        // the first of them would satisfy the second.
        setQualityLevel(QualityLevel::VeryHigh);
        applyStoredQuality();
        EXPECT_EQ(qualityLevel(), c.level);
    }
    // The string replaces the 7 of the last round. Reading it as the number 1 would give High, and
    // reading it as 0 would give Low, so VeryHigh shows that neither happened.
    prefs().setString(keys::Quality, "1");  // not the switch's type: left alone
    setQualityLevel(QualityLevel::VeryHigh);
    applyStoredQuality();
    EXPECT_EQ(qualityLevel(), QualityLevel::VeryHigh);
}

}  // namespace
}  // namespace ts
