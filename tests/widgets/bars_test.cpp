// Percentage bars: lengths over game time per style, labels, the 100 limit, and direct lengths.
#include <cmath>
#include <limits>

#include "platform/ui/ui.h"
#include "widget_scene.h"
#include "widgets/bars.h"

namespace ts {
namespace {

// Both bars start at 0.3 so a tween that never ran, or ran from the wrong start, shows.
const char* kIBar = R"(
    {"name": "Bar", "components": [{"type": "iBar", "Bars": 0, "currentBar": "cur", "maxBar": "max",
        "barPercentageText": "label"}]},
    {"name": "Current", "id": "cur", "scale": [0.3, 1, 1],
        "components": [{"type": "Image", "fillAmount": 1}, {"type": "Slider", "value": 0.9}]},
    {"name": "Max", "id": "max", "scale": [0.3, 1, 1]},
    {"name": "Label", "id": "label", "components": [{"type": "Text", "text": "-"}]})";

// Each call to bar() loads the scene again, so every case starts with unstretched bars, no running
// tween and the label at "-". The lengths are read from the x scale, where 1.0 stands for 100
// percent.
class IBarTest : public WidgetScene {
  protected:
    // The scene loads with style 0 and the wanted style is set afterwards, before a value is
    // written, because the setters draw according to the style. Take the reference anew after each
    // call, since the call loads another scene.
    iBar& bar(iBar::BarType style) {
        load(kIBar);
        iBar& b = comp<iBar>("Bar");
        b.Bars = style;
        return b;
    }
    float curX() { return obj("Current").localScale().x; }
    float maxX() { return obj("Max").localScale().x; }
};

// Progress along a linear tween from `from` to `to` lasting `length`, after `t` seconds.
float along(float from, float to, float length, float t) {
    // The clamp holds the bar at `to` once t passes length. A length of 0 must not get here, so
    // callers test for it first. along(0.3, 0.5, 1, 0.5) gives 0.4.
    return from + (to - from) * std::min(t / length, 1.0f);
}

TEST_F(IBarTest, EachStyleDrawsItsPartsOverGameTime) {
    using T = iBar::BarType;
    struct Case {
        T style;
        float max, current;
        bool movesMax;
        float currentLength;  // 0: the current bar does not move
        const char* label;
    };
    // The double styles use different lengths for the two bars. With 80 and 40, after 0.5 s the
    // max bar is at 0.55 and the current bar at 0.325, so swapped bars or swapped durations fail.
    const Case cases[] = {
        {T::Single, 0, 50, false, 1, "-"},
        {T::Doubble, 80, 40, true, 2, "-"},
        {T::SingleWithText, 0, 12.5f, false, 1, "12.5 %"},
        {T::DoubbleWithText, 80, 40, true, 2, "40 %"},
        {T::Text, 0, 45, false, 0, "45 %"},
        {T::PointBar, 80, 45, false, 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        iBar& b = bar(c.style);
        b.setMaxValue(c.max);
        b.setCurrentValue(c.current);
        // No frame has run yet, so the label has to be written by the setter itself and not by the
        // tween.
        EXPECT_STREQ(comp<Text>("Label").text.c_str(), c.label);
        float elapsed = 0;
        // run() takes a duration, so each pass runs only the difference to the last sample: 0.5,
        // 0.5 and 1 second. The sample at 2 s also shows that a one-second tween stops at its end.
        for (float t : {0.5f, 1.0f, 2.0f}) {
            run(t - elapsed, 0.05f);
            elapsed = t;
            // The max bar takes one second in both double styles. In the others it must stay at
            // its loaded 0.3, even though setMaxValue was called.
            const float wantMax = c.movesMax ? along(0.3f, c.max / 100, 1, t) : 0.3f;
            const float wantCur =
                c.currentLength > 0 ? along(0.3f, c.current / 100, c.currentLength, t) : 0.3f;
            EXPECT_NEAR(maxX(), wantMax, 1e-3f) << "t=" << t;
            EXPECT_NEAR(curX(), wantCur, 1e-3f) << "t=" << t;
        }
        EXPECT_EQ(obj("Current").localScale().y, 1.0f);
        EXPECT_EQ(obj("Current").localScale().z, 1.0f);
    }
}

TEST_F(IBarTest, FillerAndSliderTakeTheValueAtOnce) {
    iBar& filler = bar(iBar::BarType::ImageFiller);
    filler.setCurrentValue(25);
    EXPECT_FLOAT_EQ(comp<Image>("Current").fillAmount, 0.25f);
    EXPECT_FLOAT_EQ(curX(), 0.3f);  // no stretching

    // Loading again puts the image back to a fill of 1, so the last check shows that the slider
    // style leaves the image on the same object alone.
    iBar& slider = bar(iBar::BarType::Slider);
    slider.setCurrentValue(25);
    EXPECT_FLOAT_EQ(comp<Slider>("Current").value, 0.25f);
    EXPECT_FLOAT_EQ(comp<Image>("Current").fillAmount, 1.0f);
}

TEST_F(IBarTest, ValuesAbove100AreDroppedWithoutARedraw) {
    struct Case {
        float written;
        bool kept;
    };
    // The limit is inclusive and has no lower counterpart: 100 and -20 are kept, while 100.5,
    // infinity and NaN are dropped. NaN fails every ordered comparison, so a test written as
    // "value > 100" would let it through.
    const Case cases[] = {{100.5f, false},
                          {std::numeric_limits<float>::infinity(), false},
                          {std::nanf(""), false},
                          {100, true},
                          {-20, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // This style both writes the label and starts a tween, so a redraw after a dropped value
        // would show in either place.
        iBar& b = bar(iBar::BarType::SingleWithText);
        b.setCurrentValue(c.written);
        b.setMaxValue(c.written);
        // Fetched after bar() has loaded, because the tweens belong to the scene.
        auto& tweens = engine.scene()->tweens();
        if (c.kept) {
            EXPECT_EQ(b.CurrentValue(), c.written);
            EXPECT_EQ(b.MaxValue(), c.written);
            EXPECT_TRUE(tweens.isTweening(obj("Current").handle()));
        } else {
            // Both values still read 0, so a dropped value is not clamped to 100 and stored.
            EXPECT_EQ(b.CurrentValue(), 0.0f);
            EXPECT_EQ(b.MaxValue(), 0.0f);
            EXPECT_FALSE(tweens.isTweening(obj("Current").handle()));
            EXPECT_EQ(comp<Text>("Label").text, "-");
        }
    }
}

TEST_F(IBarTest, AFullBarAfterAHalfOneIsNotHeldBackByTheFirstTween) {
    iBar& b = bar(iBar::BarType::Single);
    // After half a second the bar is half way from 0.3 to 0.5, at 0.4. The new tween then needs
    // 0.7 after another half second and 1.0 after a full one. A first tween still running would
    // pull it towards 0.5 instead.
    b.setCurrentValue(50);
    run(0.5f, 0.05f);
    b.setCurrentValue(100);  // from wherever the bar stands, to full, in a fresh second
    const float from = curX();
    run(0.5f, 0.05f);
    EXPECT_NEAR(curX(), along(from, 1.0f, 1, 0.5f), 1e-3f);
    run(0.5f, 0.05f);
    EXPECT_NEAR(curX(), 1.0f, 1e-4f);
}

TEST_F(IBarTest, SetValueSetsTheLengthAtOnceAndLeavesTheValue) {
    iBar& b = bar(iBar::BarType::Single);
    // y and z differ from 1 and from each other, so a setValue that rebuilt the whole scale would
    // be noticed.
    obj("Current").setLocalScale({0.3f, 2.0f, 3.0f});
    // Starts a tween from 0.3 towards 0.1. setValue has to end it as well as write 0.7, and
    // CurrentValue stays 10 because setValue changes only the drawn length.
    b.setCurrentValue(10);
    b.setValue(70);
    EXPECT_EQ(obj("Current").localScale(), glm::vec3(0.7f, 2.0f, 3.0f));
    EXPECT_EQ(b.CurrentValue(), 10.0f);
    run(1.0f, 0.05f);  // the tween it replaced does not pull the bar back
    EXPECT_FLOAT_EQ(curX(), 0.7f);
}

using BarTest = WidgetScene;

// Both bars start at 0 here, so the expected lengths below are tweened from 0.
const char* kBar = R"(
    {"name": "Bar", "components": [{"type": "Bar", "barType": 0, "Bar1": "b1", "Bar2": "b2", "BarValue": "label"}]},
    {"name": "Bar1", "id": "b1", "scale": [0, 1, 1]},
    {"name": "Bar2", "id": "b2", "scale": [0, 1, 1]},
    {"name": "Label", "id": "label", "components": [{"type": "Text", "text": "-"}]})";

TEST_F(BarTest, BarStylesMoveOneOrTwoBarsTogetherOrTrailing) {
    using T = Bar::BarType;
    struct Case {
        T style;
        float bar1Length, bar2Length;  // 0: does not move
        const char* label;
    };
    // Doubble lets the second bar trail: at 0.75 s the bars stand at 0.3 and 0.15, at 1.5 s at 0.6
    // and 0.3, and at 3 s they meet. DoubbleWithText moves both in 1.5 s.
    const Case cases[] = {
        {T::Single, 1.5f, 0, "-"},
        {T::Doubble, 1.5f, 3, "-"},
        {T::SingleWithText, 1.5f, 0, "60 %"},
        {T::DoubbleWithText, 1.5f, 1.5f, "60 %"},
        {T::Text, 0, 0, "60 %"},
        {T::PointBar, 0, 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        load(kBar);
        Bar& b = comp<Bar>("Bar");
        b.barType = c.style;
        b.SetBarValue(60);
        EXPECT_EQ(comp<Text>("Label").text, c.label);
        float elapsed = 0;
        for (float t : {0.75f, 1.5f, 3.0f}) {
            run(t - elapsed, 0.05f);
            elapsed = t;
            const float want1 = c.bar1Length > 0 ? along(0, 0.6f, c.bar1Length, t) : 0;
            const float want2 = c.bar2Length > 0 ? along(0, 0.6f, c.bar2Length, t) : 0;
            EXPECT_NEAR(obj("Bar1").localScale().x, want1, 1e-3f) << "t=" << t;
            EXPECT_NEAR(obj("Bar2").localScale().x, want2, 1e-3f) << "t=" << t;
        }
    }
}

TEST_F(BarTest, BarLengthsFollowGameTimeNotRealTime) {
    load(kBar);
    mutableTime().timeScale = 0.5f;
    comp<Bar>("Bar").SetBarValue(60);
    // run() counts real seconds. At half speed 1.5 of them are 0.75 s of game time, half of the
    // 1.5 s tween, so the bar is at 0.3 of its final 0.6.
    run(1.5f, 0.05f);
    EXPECT_NEAR(obj("Bar1").localScale().x, 0.3f, 1e-3f);
    run(1.5f, 0.05f);
    EXPECT_NEAR(obj("Bar1").localScale().x, 0.6f, 1e-3f);
}

TEST_F(BarTest, BarSetValueKeepsYAndZ) {
    load(kBar);
    obj("Bar1").setLocalScale({0, 2, 3});
    comp<Bar>("Bar").setValue(45);
    EXPECT_EQ(obj("Bar1").localScale(), glm::vec3(0.45f, 2, 3));
}

// Ten points under each bar; every other one starts lit so both switching on and off show.
std::string pointBars() {
    std::string points;
    // The comma goes in front of every point but the first, which keeps the JSON list valid.
    for (int i = 0; i < 10; ++i)
        points += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) + R"(", "active": )" +
                  (i % 2 ? "false" : "true") + "}";
    // Both parents hold points with the same names, P0 to P9, so the test reaches them through
    // child(i) and not by name.
    return R"({"name": "IBar", "components": [{"type": "iBar", "Bars": "PointBar"}], "children": [)" +
           points + R"(]}, {"name": "Bar", "components": [{"type": "Bar", "barType": "PointBar"}],
           "children": [)" +
           points + "]}";
}

TEST_F(BarTest, PointBarsLightTheirFirstPointsByTensAndSwitchTheRestOff) {
    struct Case {
        float value;
        int lit;
    };
    // The results fit rounding to a whole number first and then counting full tens: 9.5 becomes 10
    // and lights one, 9.4 becomes 9 and lights none, 45 lights four. The count is held between 0
    // and 10, and NaN lights none.
    const Case cases[] = {{100, 10}, {9.4f, 0}, {9.5f, 1},          {55, 5}, {49.6f, 5}, {45, 4},
                          {250, 10}, {-20, 0},  {std::nanf(""), 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (const char* name : {"IBar", "Bar"}) {
            for (int way = 0; way < 2; ++way) {  // setPointBar, then the style's own redraw
                SCOPED_TRACE(std::string(name) + (way ? " redraw" : " setPointBar"));
                // Loaded for each way, so the alternating pattern is back before the call and no
                // result carries over from the one before.
                load(pointBars());
                if (std::string(name) == "IBar") {
                    auto& b = comp<iBar>(name);
                    way ? b.setCurrentValue(c.value) : b.setPointBar(c.value);
                } else {
                    auto& b = comp<Bar>(name);
                    way ? b.SetBarValue(c.value) : b.setPointBar(c.value);
                }
                // iBar's setter drops these values, so the points keep their loaded pattern. The
                // negated comparison is also true for NaN, which "c.value > 100" would miss.
                if (way && !(c.value <= 100) && std::string(name) == "IBar") continue;  // dropped
                int lit = 0;
                for (int i = 0; i < 10; ++i) {
                    const bool on = obj(name).child(i)->activeSelf();
                    EXPECT_EQ(on, i < c.lit) << "point " << i;
                    lit += on;
                }
                EXPECT_EQ(lit, c.lit);
            }
        }
    }
}

}  // namespace
}  // namespace ts
