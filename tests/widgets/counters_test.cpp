// One-shot counters and the typewriter: text frame by frame, game time, and self-removal.
#include "widgets/counters.h"
#include "platform/ui/ui.h"
#include "widget_scene.h"
#include "widgets/number_text.h"

namespace ts {
namespace {

using CounterTest = WidgetScene;

// The starting "7" is neither 0 nor a target used below, so a count that begins from the shown
// text, or a write that should not happen, is visible.
const char* kFigure = R"({"name": "Figure", "components": [{"type": "Text", "text": "7"}]})";

// Text after each frame until the counter has gone (with a bound, so a counter that never ends fails).
template <class Counter = TextCountEffect>
std::vector<std::string> framesUntilRemoved(Engine& engine, SceneObject& o, float dt) {
    // The component is looked up before each frame, so the frame in which it removes itself is
    // still recorded. The last entry is therefore the text left behind, usually a repeat of the
    // target.
    std::vector<std::string> shown;
    while (o.GetComponent<Counter>() && shown.size() < 100) {
        engine.frame(dt);
        shown.push_back(o.GetComponent<Text>()->text);
    }
    return shown;
}

TEST_F(CounterTest, CountsUpInGameTimeEndsOnTheTargetAndLeavesAFrameLater) {
    struct Case {
        float timeScale, dt;
        size_t framesToTarget;  // 0.4 s of game time
    };
    // Frames needed are 0.4 / (dt * timeScale): 0.4 / 0.1 is 4, 0.4 / 0.05 is 8 and 0.4 / 0.02 is
    // 20.
    for (const Case c : {Case{1.0f, 0.1f, 4}, Case{0.5f, 0.1f, 8}, Case{1.0f, 0.02f, 20}}) {
        SCOPED_TRACE(c.timeScale);
        load(kFigure);
        mutableTime().timeScale = c.timeScale;
        SceneObject& figure = obj("Figure");
        figure.AddComponent<TextCountEffect>().ShowNumberCount(120);
        const auto shown = framesUntilRemoved(engine, figure, c.dt);
        // Reached on the last counting frame (float steps may need one more), removed the next.
        ASSERT_GE(shown.size(), c.framesToTarget + 1);
        ASSERT_LE(shown.size(), c.framesToTarget + 2);
        // The entry before the last belongs to the final counting frame and the last one to the
        // removal frame. The size assertions above keep this index valid.
        EXPECT_EQ(shown[shown.size() - 2], "120");
        EXPECT_EQ(shown.back(), "120");
        EXPECT_EQ(figure.components().size(), 1u);  // only the text is left
        // Rising from 0 (the count's own start, not what the text showed), in whole numbers.
        int last = 0;
        // Skips the removal frame. Written as i + 1 < size because the size is unsigned and size -
        // 1 would wrap on an empty list.
        for (size_t i = 0; i + 1 < shown.size(); ++i) {
            const int n = std::stoi(shown[i]);
            // stoi stops at the first character that is not a digit, so converting back and
            // comparing catches decimals, separators and padding.
            EXPECT_EQ(std::to_string(n), shown[i]);
            EXPECT_GE(n, last) << "frame " << i;
            last = n;
        }
        // A count lasting 0.4 s covers 2.5 times its target per second. The first frame shows 30
        // for the first case, 15 at half speed and 6 with the short frame; adding 0.5 rounds to
        // the nearest whole number.
        EXPECT_EQ(std::stoi(shown[0]), static_cast<int>(120 * 2.5f * c.dt * c.timeScale + 0.5f));
    }
}

// The seconds of a time read "05", not "5", all the way up.
TEST_F(CounterTest, ACountWithTwoDigitsShowsTheZeroInFrontOfSmallNumbers) {
    load(kFigure);
    SceneObject& figure = obj("Figure");
    auto& count = figure.AddComponent<TextCountEffect>();
    count.minDigits = 2;
    count.ShowNumberCount(12);
    const auto shown = framesUntilRemoved(engine, figure, 0.1f);
    ASSERT_GE(shown.size(), 2u);
    // The first 0.1 s covers a quarter of 12, which is 3 and is padded to two digits.
    EXPECT_EQ(shown.front(), "03");
    EXPECT_EQ(shown.back(), "12");
    for (const std::string& s : shown) EXPECT_EQ(s.size(), 2u) << s;
}

TEST_F(CounterTest, NothingToCountRemovesItselfWithoutWriting) {
    load(kFigure);
    SceneObject& figure = obj("Figure");
    // The count starts from 0, so a target of 0 is already reached. The text must stay "7" and not
    // become "0".
    figure.AddComponent<TextCountEffect>().ShowNumberCount(0);
    engine.frame(0.1f);
    EXPECT_EQ(figure.GetComponent<TextCountEffect>(), nullptr);
    EXPECT_EQ(comp<Text>("Figure").text, "7");
}

TEST_F(CounterTest, AddingCountsOnFromTheNumberShown) {
    struct Case {
        const char* shown;
        float add;
        std::vector<std::string> frames;  // at 0.1 s a frame
    };
    // The shown text is parsed with its spaces and grouping commas, then a quarter of the added
    // amount goes on per frame: 300 / 4 is 75, so 1200 becomes 1275. The result is written without
    // commas. The repeated last entry is the removal frame.
    const Case cases[] = {
        {" 1,200 ", 300, {"1275", "1350", "1425", "1500", "1500"}},
        {"-10", -20, {"-15", "-20", "-25", "-30", "-30"}},
        {"n/a", 5, {"n/a"}},  // not a number: nothing to count, gone on its first frame
        {"", 5, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        load(kFigure);
        comp<Text>("Figure").text = c.shown;
        obj("Figure").AddComponent<TextCountEffect>().ShowAddNumberCount(c.add);
        EXPECT_EQ(framesUntilRemoved(engine, obj("Figure"), 0.1f), c.frames);
    }
}

// animationTime acts as a rate: a slide lasts 1 / animationTime, here 0.5 s, so each 0.1 s frame
// covers a fifth of the distance.
const char* kSliding = R"({"name": "Score", "components": [{"type": "Text", "text": "-"},
    {"type": "SlidingNumber", "animationTime": 2}]})";

TEST_F(CounterTest, SlidingNumberWithNothingSetLeavesOnItsFirstFrame) {
    load(kSliding);
    engine.frame(0.1f);
    EXPECT_EQ(obj("Score").GetComponent<SlidingNumber>(), nullptr);
    EXPECT_EQ(comp<Text>("Score").text, "-");
}

TEST_F(CounterTest, SlidingNumberReversesFromWhereItStands) {
    load(kSliding);
    auto& n = comp<SlidingNumber>("Score");
    n.SetNumber(100);  // before its first frame, which would otherwise remove it
    std::vector<std::string> up;
    // Four of the five frames the slide needs, so it is still under way at 80 when the target
    // changes.
    for (int i = 0; i < 4; ++i) {
        engine.frame(0.1f);
        up.push_back(comp<Text>("Score").text);
    }
    EXPECT_EQ(up, (std::vector<std::string>{"20", "40", "60", "80"}));
    // Down from 80 to 40 in 1 / animationTime = 0.5 s, then gone.
    n.SetNumber(40);
    // The distance of 40 is covered in five steps of 8, plus the removal frame. The counter type
    // must be named: the default looks for a TextCountEffect, which this object lacks, and would
    // return an empty list.
    EXPECT_EQ(framesUntilRemoved<SlidingNumber>(engine, obj("Score"), 0.1f),
              (std::vector<std::string>{"72", "64", "56", "48", "40", "40"}));
}

TEST_F(CounterTest, SlidingNumberAddsToItsTargetNotToTheNumberShown) {
    load(kSliding);
    auto& n = comp<SlidingNumber>("Score");
    n.SetNumber(100);
    engine.frame(0.1f);
    ASSERT_EQ(comp<Text>("Score").text, "20");
    // The new target is 100 + 50 = 150, not 20 + 50. The slide starts again from the 20 on show,
    // so each frame adds 130 / 5 = 26.
    n.AddToNumber(50);
    EXPECT_EQ(framesUntilRemoved<SlidingNumber>(engine, obj("Score"), 0.1f),
              (std::vector<std::string>{"46", "72", "98", "124", "150", "150"}));
}

using TypewriterTest = WidgetScene;

const char* kCaption = R"({"name": "Caption", "components": [{"type": "Text", "text": "old"},
    {"type": "TextTypeEffect"}]})";

// The first entry is read before any frame runs, so the result holds frames + 1 texts. The text is
// taken by reference, so every entry shows its current content.
std::vector<std::string> typed(Engine& engine, const Text& text, int frames) {
    std::vector<std::string> out{text.text};
    for (int i = 0; i < frames; ++i) {
        engine.frame(1.0f / 60);
        out.push_back(text.text);
    }
    return out;
}

TEST_F(TypewriterTest, OneCharacterEveryOtherFrame) {
    struct Case {
        std::string message;
        std::vector<std::string> frames;  // at the call, then after each frame
    };
    // The first letter appears in the call itself and the next ones after frames 2 and 4. An empty
    // message clears the old text at once. Typing by bytes would show half of the two-byte letter.
    const Case cases[] = {
        {"abc", {"a", "a", "ab", "ab", "abc", "abc", "abc"}},
        {"", {"", "", ""}},
        {"\xC3\xA9!", {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9!", "\xC3\xA9!"}},  // a two-byte letter stays whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        load(kCaption);
        engine.frame(1.0f / 60);
        comp<TextTypeEffect>("Caption").ShowText(c.message);
        // One less than the expected entries, because typed() adds the text at the call to those
        // after the frames.
        EXPECT_EQ(typed(engine, comp<Text>("Caption"), static_cast<int>(c.frames.size()) - 1), c.frames);
    }
}

TEST_F(TypewriterTest, ANewMessageAbandonsTheOldOne) {
    load(kCaption);
    engine.frame(1.0f / 60);
    auto& effect = comp<TextTypeEffect>("Caption");
    effect.ShowText("abcdef");
    engine.runFrames(2, 1.0f / 60);
    ASSERT_EQ(comp<Text>("Caption").text, "ab");
    effect.ShowText("xy");
    // The four letters left of "abcdef" would take eight more frames at one every other frame, so
    // an old message still typing would show within this span.
    EXPECT_EQ(typed(engine, comp<Text>("Caption"), 8),
              (std::vector<std::string>{"x", "x", "xy", "xy", "xy", "xy", "xy", "xy", "xy"}));
}

TEST(NumberText, Formats) {
    struct Case {
        float value;
        const char* whole;
        const char* percent;
    };
    // A whole number that rounds to zero loses its sign, so -0.4 reads "0", while the percent form
    // keeps the fraction and the sign.
    const Case cases[] = {
        {45, "45", "45 %"},         {12.5f, "13", "12.5 %"},  // halves round away from zero
        {-2.5f, "-3", "-2.5 %"},    {0, "0", "0 %"},
        {-0.4f, "0", "-0.4 %"},     {100.0f / 3, "33", "33.33333 %"},  // seven significant digits
        {119.6f, "120", "119.6 %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWhole(c.value), c.whole) << c.value;
        EXPECT_EQ(formatPercent(c.value), c.percent) << c.value;
    }
}

TEST(NumberText, ParsesWhatACounterMayShow) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // The whole text has to be a number. Surrounding blanks, grouping commas and a missing digit
    // on one side of the point are accepted; a leading comma, an exponent without digits, or
    // anything left over gives nullopt and not a partial value.
    const Case cases[] = {
        {"120", 120},
        {"  -12.5\t", -12.5},
        {"+3e2", 300},
        {"1,234,567.5", 1234567.5},
        {".5", 0.5},
        {"5.", 5},
        {"1E-2", 0.01},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1e", std::nullopt},
        {",5", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"$5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace ts
