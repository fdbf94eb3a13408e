// Menu animations: slides in real and game time, chains and counting numbers, restarts that must not
// drift, replays at every activation, the two-state button and the blink.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/ui/ui.h"
#include "widget_scene.h"
#include "widgets/animations.h"
#include "widgets/presentation.h"

namespace ts {
namespace {

// Counts the raises of an end event wired to it in the scene data: each raise steps its picture.
const char* kProbe = R"({"name": "Probe", "id": "probe", "components": [{"type": "ChangeImageOnClick",
    "Images": ["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]}]})";
// Spliced in as the value of an `onAnimationEnd` key. Its target is the id in kProbe, so a scene
// that uses this list must load kProbe too, as the tests here do by putting it first.
const char* kEndToProbe =
    R"([{"target": "probe", "component": "ChangeImageOnClick", "method": "ChangeImage"}])";

// Tests load a scene from JSON text, call methods on its components, advance time in frames and
// compare positions, texts or scales. Many checks stand between a call and the first frame on
// purpose: parking at the start has to happen within the call or activation itself, or the object
// would show for one frame at its resting place.
class AnimationTest : public WidgetScene {
  protected:
    // The index of the picture shown equals the number of raises, because the probe starts at
    // picture 0 and moves one further each time. With ten pictures this count can be relied on up
    // to nine.
    int ends() { return comp<ChangeImageOnClick>("Probe").selectedImage; }
    // Reads the position relative to the parent and drops z, since the menu slides checked with it
    // move in the plane only.
    glm::vec2 at(const std::string& name) { return glm::vec2(obj(name).localPosition()); }
    bool near(glm::vec2 a, glm::vec2 b) { return glm::length(a - b) < 1e-3f; }
    // 1/80 s frames: the 4000-a-second slide moves 50 units and the count 12.5 a frame, exactly.
    void frames(float seconds) { run(seconds, 1.0f / 80); }
};

// ---- iRectAnimation and iCountAnimation ---------------------------------------------------------

TEST_F(AnimationTest, RectSlidesFromItsFixedOffsetToHomeInRealTime) {
    using S = iRectAnimation::SlideFrom;
    // `start` keeps the home coordinate of the axis that does not move and replaces the other by a
    // fixed one: x -1000 or 1000 for Left and Right, y 500 or -500 for Top and Buttom. The
    // distance, and so the duration, therefore depends on where home is.
    struct Case {
        S side;
        glm::vec2 home, start, halfWay;
        float timeScale;
    };
    const Case cases[] = {
        {S::Left, {0, 0}, {-1000, 0}, {-500, 0}, 1.0f},
        {S::Left, {0, 0}, {-1000, 0}, {-500, 0}, 0.2f},  // slow motion leaves it alone
        {S::Right, {200, -40}, {1000, -40}, {600, -40}, 1.0f},
        {S::Top, {120, -300}, {120, 500}, {120, 100}, 1.0f},
        {S::Top, {-60, 700}, {-60, 500}, {-60, 600}, 1.0f},  // home above the offset
        {S::Buttom, {120, -200}, {120, -500}, {120, -350}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        SCOPED_TRACE(c.timeScale);
        load(R"({"name": "Panel", "position": [)" + std::to_string(c.home.x) + "," +
             std::to_string(c.home.y) +
             R"(, 0], "components": [{"type": "RectTransform"},
                 {"type": "iRectAnimation", "slideFrom": )" +
             std::to_string(static_cast<int>(c.side)) + "}]}");
        // Set for each case, so the 0.2 of the second one cannot carry over into the third.
        mutableTime().timeScale = c.timeScale;
        auto& rect = comp<iRectAnimation>("Panel");
        // Loading alone has already parked the panel at `start`, so the home must have been
        // remembered before that move. Without it the slide would have no place to return to.
        EXPECT_EQ(rect.originalPosition, c.home);
        EXPECT_EQ(at("Panel"), c.start);
        frames(0.1f);
        EXPECT_EQ(at("Panel"), c.start) << "moved before Animate";

        rect.Animate();
        // Each case moves along one axis, so this is the plain distance. For Right it is 1000 -
        // 200 = 800 units: way / 8000 is 0.1 s, eight frames of 50 units, which leaves the panel
        // at 600. The shortest case, Top from 700, covers 200 units and is half way after two
        // frames.
        const float way = glm::length(c.home - c.start);
        frames(way / 8000);  // half the way at 4000 a second
        EXPECT_TRUE(near(at("Panel"), c.halfWay)) << at("Panel").x << ", " << at("Panel").y;
        EXPECT_FALSE(rect.endedAnimation);
        frames(way / 8000);
        EXPECT_EQ(at("Panel"), c.home);
        EXPECT_TRUE(rect.endedAnimation);
        EXPECT_FALSE(rect.enabled()) << "no counter and no replay: its frame work stops";
    }
}

TEST_F(AnimationTest, ActWhenEnabledReplaysTheSlideAtEveryActivation) {
    load(R"({"name": "Panel", "position": [200, 40, 0], "components": [{"type": "RectTransform"},
             {"type": "iRectAnimation", "slideFrom": "Right", "actWhenEnabled": true}]})");
    auto& rect = comp<iRectAnimation>("Panel");
    // The first round's activation is the load itself; later rounds get theirs from the SetActive
    // pair at the end of the body. The slide from 1000 to 200 takes 0.2 s, so each half of it is
    // 0.1 s.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(at("Panel"), glm::vec2(1000, 40));
        EXPECT_TRUE(rect.actNow);
        frames(0.1f);
        EXPECT_TRUE(near(at("Panel"), {600, 40}));
        frames(0.1f);
        EXPECT_EQ(at("Panel"), glm::vec2(200, 40));
        EXPECT_TRUE(rect.endedAnimation);
        // Unlike a slide started by hand, one that replays stays enabled after arriving; it is
        // expected to act again at the next activation.
        EXPECT_TRUE(rect.enabled());
        obj("Panel").SetActive(false);
        obj("Panel").SetActive(true);
    }
}

// A title, a counted figure inside a second panel, and a button: each waits for the one before.
const char* kChain = R"(
    {"name": "Title", "id": "title", "components": [{"type": "RectTransform"},
        {"type": "iRectAnimation", "slideFrom": "Left"}]},
    {"name": "Score", "id": "score", "components": [{"type": "RectTransform"},
        {"type": "iRectAnimation", "slideFrom": "Left", "playWhenThisEnds": "title"}],
     "children": [{"name": "Figure", "components": [{"type": "Text", "text": "1,250"},
        {"type": "iCountAnimation"}]}]},
    {"name": "Next", "components": [{"type": "RectTransform"},
        {"type": "iRectAnimation", "slideFrom": "Buttom", "playWhenThisEnds": "score"}]})";

// Every slide is asked to start at once, and only `playWhenThisEnds` puts them in order. A slide
// whose panel holds a count has not ended on arrival but when the count has, so the button waits
// for title, score slide and figure in turn.
TEST_F(AnimationTest, AChainSlidesOneAfterAnotherAndWaitsForTheCount) {
    load(kChain);
    mutableTime().timeScale = 0.5f;  // counting is in real time too
    auto& count = comp<iCountAnimation>("Figure");
    // Reads the goal out of the text and puts "0" in its place. It has to come before the count
    // runs, while the text still holds the authored figure.
    count.GetNumber();
    EXPECT_EQ(count.originalValue, 1250.0f);
    EXPECT_EQ(comp<Text>("Figure").text, "0");
    for (const char* name : {"Title", "Score", "Next"}) comp<iRectAnimation>(name).Animate();

    // The title needs 20 frames for its 1000 units, so after 19 it is still 50 short of home and
    // the score must not have moved.
    frames(19.0f / 80);
    EXPECT_NE(at("Title"), glm::vec2(0, 0));
    EXPECT_EQ(at("Score"), glm::vec2(-1000, 0)) << "started before its predecessor ended";
    // That makes 39 frames in all. The title arrives in frame 20 and the score needs 20 frames
    // itself, so it is home by now only if it takes its first step in the very frame in which the
    // title ends.
    frames(20.0f / 80);  // the title home, and the score's 1000 units in the same 0.25 s
    EXPECT_EQ(at("Title"), glm::vec2(0, 0));
    EXPECT_EQ(at("Score"), glm::vec2(0, 0));
    EXPECT_TRUE(count.actNow) << "the slide's arrival starts the count";
    // Home, but not ended: the nested count is still running, and ending here would let the button
    // in too early.
    EXPECT_FALSE(comp<iRectAnimation>("Score").endedAnimation);

    // 1000 a second: rising whole numbers, 1250 within 1.25 s, and only then the next slide.
    std::vector<int> shown;
    // At 12.5 a frame, 95 frames reach about 1187, just short of 1250. The count must still be
    // running and the button still parked.
    for (int i = 0; i < 95; ++i) {
        frames(1.0f / 80);
        // std::stoi stops at the first character that is not part of the number, so a grouped
        // "1,000" would read as 1 and break the rising order checked below. Intermediate values
        // therefore have to be shown without commas.
        shown.push_back(std::stoi(comp<Text>("Figure").text));
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // Index 39 is the fortieth frame, 40 * 12.5 = 500. The tolerance of 20 allows the count to be
    // one frame early or late.
    EXPECT_NEAR(shown[39], 500, 20);
    EXPECT_FALSE(count.endedAnimation);
    EXPECT_EQ(at("Next"), glm::vec2(0, -500));
    // Completes the 100 frames that 1250 takes at 12.5 each.
    frames(5.0f / 80);
    EXPECT_EQ(comp<Text>("Figure").text, "1250");
    EXPECT_TRUE(count.endedAnimation);
    EXPECT_FALSE(count.enabled());
    EXPECT_TRUE(comp<iRectAnimation>("Score").endedAnimation);
    // The button has 500 units to go, ten frames; the eleventh leaves room for starting one frame
    // after the score has ended.
    frames(11.0f / 80);
    EXPECT_EQ(at("Next"), glm::vec2(0, 0));
}

TEST_F(AnimationTest, APredecessorThatNeverEndsKeepsItsSuccessorParked) {
    load(kChain);
    comp<iRectAnimation>("Score").Animate();  // the title is never asked to slide
    // Four times as long as a slide takes, so a successor that merely started late would be caught
    // as well.
    frames(1.0f);
    EXPECT_EQ(at("Title"), glm::vec2(-1000, 0));
    EXPECT_EQ(at("Score"), glm::vec2(-1000, 0));
}

TEST_F(AnimationTest, ACountThatEndedBeforeItsSlideArrivedDoesNotStallTheChain) {
    load(kChain);
    auto& count = comp<iCountAnimation>("Figure");
    // A goal of 100 is counted in eight frames, well before the title's 20 frames are over, so the
    // count has ended while the score is still parked.
    comp<Text>("Figure").text = "100";
    count.GetNumber();
    count.Count();  // a scene event counted it while the panel was still off screen
    for (const char* name : {"Title", "Score", "Next"}) comp<iRectAnimation>(name).Animate();
    frames(0.2f);
    EXPECT_TRUE(count.endedAnimation);
    // Forty frames so far, one more than the title and the score need together. The score must
    // find its count already ended and end as well, instead of waiting for a finish that has
    // already happened.
    frames(0.3f);
    EXPECT_EQ(at("Score"), glm::vec2(0, 0));
    EXPECT_TRUE(comp<iRectAnimation>("Score").endedAnimation);
    frames(0.125f);
    EXPECT_EQ(at("Next"), glm::vec2(0, 0));
}

// The goal is the 40 read from the text, while `targetValue` gives the value the count begins at.
// A single frame covers only 12.5, so reading 40 after one frame shows that the count jumps to the
// goal instead of stepping down from 5000.
TEST_F(AnimationTest, ACountStartingAboveItsGoalShowsTheGoalAtOnceAndEnds) {
    load(R"({"name": "Figure", "components": [{"type": "Text", "text": "40"},
             {"type": "iCountAnimation", "targetValue": 5000}]})");
    auto& count = comp<iCountAnimation>("Figure");
    count.GetNumber();
    count.Count();
    frames(1.0f / 80);
    EXPECT_EQ(comp<Text>("Figure").text, "40");
    EXPECT_TRUE(count.endedAnimation);
}

TEST_F(AnimationTest, GetNumberReadsGroupedNumbersAndLeavesOtherTextsAlone) {
    struct Case {
        const char* text;
        bool number;
        float goal;
    };
    // Commas, spaces around the number and one sign, before or after it, are accepted. Exponents,
    // inner spaces, a second sign or a second decimal point make the whole text no number; no
    // leading part of it is used.
    const Case cases[] = {
        {"1,250", true, 1250}, {" 12.5 ", true, 12.5f},   {"-75", true, -75}, {"75-", true, -75},
        {"+3", true, 3},       {"2,000,000", true, 2e6f}, {"abc", false, 0},  {"", false, 0},
        {"1e3", false, 0},     {"--5", false, 0},         {"- 5", false, 0},  {"1.2.3", false, 0},
        {"1 250", false, 0},   {"-5-", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is pasted into the JSON without escaping, so a new case must not contain a
        // quote or a backslash. The `originalValue` of 7 is no case's goal: finding it afterwards
        // proves that a refused text left the field alone rather than setting it to 0.
        load(std::string(R"({"name": "Figure", "components": [{"type": "Text", "text": ")") + c.text +
             R"("}, {"type": "iCountAnimation", "originalValue": 7}]})");
        auto& count = comp<iCountAnimation>("Figure");
        count.GetNumber();
        EXPECT_EQ(count.originalValue, c.number ? c.goal : 7.0f);
        EXPECT_EQ(comp<Text>("Figure").text, c.number ? std::string("0") : std::string(c.text));
    }
}

TEST_F(AnimationTest, SlideAndCountSoundsComeFromTheirOwnObjects) {
    // Both clips loop, so they do not run out by themselves: silence later in the test means the
    // animation stopped its own source.
    load(R"({"name": "Panel", "components": [{"type": "RectTransform"},
             {"type": "iRectAnimation", "slideFrom": "Left", "playSound": true},
             {"type": "AudioSource", "clip": "engine", "loop": true}],
             "children": [{"name": "Figure", "components": [{"type": "Text", "text": "50"},
                 {"type": "iCountAnimation"}, {"type": "AudioSource", "clip": "engine", "loop": true}]}]},
            {"name": "AudioListener", "components": [{"type": "AudioListener"}]})");
    auto& slideSound = comp<AudioSource>("Panel");
    auto& countSound = comp<AudioSource>("Figure");
    comp<iCountAnimation>("Figure").GetNumber();
    comp<iRectAnimation>("Panel").Animate();
    frames(0.1f);
    EXPECT_TRUE(slideSound.isPlaying());
    EXPECT_FALSE(countSound.isPlaying());
    // The slide's 1000 units take 0.25 s, so this passes its arrival by one frame. A count to 50
    // lasts four frames, which means it is still sounding here and is over well within the next
    // 0.1 s.
    frames(0.15f + 1.0f / 80);  // home, and counting
    EXPECT_FALSE(slideSound.isPlaying());
    EXPECT_TRUE(countSound.isPlaying());
    frames(0.1f);
    EXPECT_FALSE(countSound.isPlaying());
    EXPECT_EQ(comp<Text>("Figure").text, "50");
}

// ---- iMoveAnimation -----------------------------------------------------------------------------

TEST_F(AnimationTest, MoveAnimationJumpsAThousandOffAndSlidesBack) {
    using S = iMoveAnimation::SlideFrom;
    struct Case {
        S side;
        glm::vec3 parked;
    };
    // Home is (10, 200, 3), and the offset of 1000 is added to it on one axis: Left parks at 10 -
    // 1000 = -990. Unlike the fixed edges of iRectAnimation, the distance is the same wherever the
    // object stands, and z has to stay at 3.
    const Case cases[] = {{S::Left, {-990, 200, 3}},
                          {S::Right, {1010, 200, 3}},
                          {S::Top, {10, 1200, 3}},
                          {S::Bottom, {10, -800, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.side));
        load(std::string(kProbe) + R"(, {"name": "Card", "position": [10, 200, 3], "components": [
                 {"type": "iMoveAnimation", "ease": "Linear", "time": 0.5, "slideFrom": )" +
             std::to_string(static_cast<int>(c.side)) + R"(, "onAnimationEnd": )" + kEndToProbe + "}]}");
        comp<iMoveAnimation>("Card").Play();
        EXPECT_EQ(obj("Card").position(), c.parked);
        // Half of the 0.5 s, and with a linear ease half of the way: for Left, x = (-990 + 10) / 2
        // = -490. The end event must not have been raised yet.
        frames(0.25f);
        const glm::vec3 half = (c.parked + glm::vec3(10, 200, 3)) / 2.0f;
        EXPECT_NEAR(glm::length(obj("Card").position() - half), 0, 1e-2f);
        EXPECT_EQ(ends(), 0);
        frames(0.3f);
        EXPECT_NEAR(glm::length(obj("Card").position() - glm::vec3(10, 200, 3)), 0, 1e-3f);
        EXPECT_EQ(ends(), 1);
    }
}

TEST_F(AnimationTest, MoveSlideRunsInGameTimeAfterItsDelay) {
    load(R"({"name": "Card", "position": [0, 200, 0], "components": [
             {"type": "iMoveAnimation", "slideFrom": "Bottom", "ease": 1, "time": 1, "delay": 0.5}]})");
    mutableTime().timeScale = 0.5f;
    comp<iMoveAnimation>("Card").Play();
    // One real second at half speed is 0.5 s of game time, exactly the delay. The card already
    // waits at 200 - 1000 = -800.
    run(1.0f, 0.02f);
    EXPECT_NEAR(obj("Card").position().y, -800, 1e-3f) << "still in its delay";
    run(1.0f, 0.02f);
    // Another 0.5 s of game time is half of the one-second slide: -800 + 500 = -300. A frame moves
    // the card 10 units here, so the tolerance of 0.5 does not forgive being one frame off.
    EXPECT_NEAR(obj("Card").position().y, -300, 0.5f);
    run(1.0f, 0.02f);
    EXPECT_NEAR(obj("Card").position().y, 200, 1e-3f);
}

// If each Play took the current position as home, a restart on the way would end short of x = 40,
// and further off with each repeat.
TEST_F(AnimationTest, RestartingAMoveMidSlideEndsWhereTheObjectFirstStood) {
    // Play again mid-slide, during the delay, and a SetDefault first: none may leave it off home.
    struct Case {
        const char* name;
        std::vector<const char*> calls;  // one call, then a tenth of a second
    };
    const Case cases[] = {
        {"replays mid-slide", {"Play", "Play", "Play", "Play"}},
        {"park, then play", {"SetDefault", "Play"}},
        {"park twice, then play twice", {"SetDefault", "SetDefault", "Play", "Play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string(kProbe) + R"(, {"name": "Card", "position": [40, 0, 0], "components": [
                 {"type": "iMoveAnimation", "slideFrom": "Left", "time": 0.3, "delay": 0.05,
                  "onAnimationEnd": )" +
             kEndToProbe + "}]}");
        auto& move = comp<iMoveAnimation>("Card");
        for (const char* call : c.calls) {
            if (std::string(call) == "Play")
                move.Play();
            else
                move.SetDefault();
            // A tenth of a second is the 0.05 s delay plus 0.05 s of the 0.3 s slide, so each
            // following call interrupts a slide that has begun but not finished.
            frames(0.1f);
            EXPECT_LT(obj("Card").position().x, 40.0f - 1) << "not sliding after " << call;
        }
        frames(0.5f);
        EXPECT_NEAR(obj("Card").position().x, 40, 1e-3f);
        // Interrupted slides must be dropped silently. Were they left running, each would raise
        // its own end event and the probe would show more than 1.
        EXPECT_EQ(ends(), 1) << "only the slide that ran to its end raises the event";
        move.Play();  // and a later replay still slides in from the side
        EXPECT_NEAR(obj("Card").position().x, -960, 1e-3f);
    }
}

TEST_F(AnimationTest, MoveAnimationPlaysAtEveryActivation) {
    load(R"({"name": "Card", "position": [0, 50, 0], "components": [
             {"type": "iMoveAnimation", "slideFrom": "Top", "time": 0.2, "playOnEnable": true}]})");
    // The first round is played by the load, the second by the reactivation. The slide starts at
    // 50 + 1000 = 1050 and takes 0.2 s, so 0.3 s is enough to finish it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NEAR(obj("Card").position().y, 1050, 1e-3f);
        frames(0.3f);
        EXPECT_NEAR(obj("Card").position().y, 50, 1e-3f);
        obj("Card").SetActive(false);
        obj("Card").SetActive(true);
    }
}

// ---- iAnimation ---------------------------------------------------------------------------------

TEST_F(AnimationTest, ScaleOnEnableGrowsFromItsAuthoredScaleAtEveryActivation) {
    load(std::string(kProbe) +
         R"(, {"name": "Badge", "scale": [0, 0, 0], "components": [{"type": "RectTransform"},
             {"type": "iAnimation", "animationType": "Scale", "ease": "Linear", "playOnEnable": true,
              "to": [1, 1, 1], "onAnimationEnd": )" +
         kEndToProbe + "}]}");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(obj("Badge").localScale(), glm::vec3(0));
        frames(0.5f);
        EXPECT_NEAR(obj("Badge").localScale().x, 0.5f, 1e-3f);
        // Round 2 is cut off at scale 0.5, and round 3 must still begin at 0, not at the
        // half-grown size.
        if (round == 2) {
            obj("Badge").SetActive(false);  // hidden half grown: the next show starts from nothing
        } else {
            frames(0.6f);
            EXPECT_EQ(obj("Badge").localScale(), glm::vec3(1));
            obj("Badge").SetActive(false);
        }
        obj("Badge").SetActive(true);
    }
    // Rounds 1 and 3 ran to their end; the one hidden midway raises nothing.
    EXPECT_EQ(ends(), 2);
}

TEST_F(AnimationTest, EaseNumbersFromTheDataPickTheCurves) {
    // `ease` is raw JSON, so a name carries its own quotes and a number has none. `halfWay` is the
    // share of the way covered at half the time: out-quad gives 1 - 0.5 * 0.5 = 0.75, a scale of
    // 1.5 on the way to 2.
    struct Case {
        const char* ease;
        float halfWay;
    };
    const Case cases[] = {
        {"0", 0.75f},  // unset: the tweening default, out-quad
        {"1", 0.5f},  {"5", 0.25f}, {"\"InQuad\"", 0.25f}, {"10", 0.5f}, {"33", ease(Ease::InFlash, 0.5f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ease);
        load(std::string(R"({"name": "Badge", "scale": [0, 0, 0], "components": [{"type": "RectTransform"},
                 {"type": "iAnimation", "ease": )") +
             c.ease + R"(, "to": [2, 2, 2]}]})");
        comp<iAnimation>("Badge").Play();
        frames(0.5f);
        EXPECT_NEAR(obj("Badge").localScale().x, 2 * c.halfWay, 1e-3f);
    }
    // An unknown ease number must be reported as a load error, not quietly replaced by a default
    // curve.
    auto r = buildScene(Json::parse(R"({"objects": [{"name": "B", "components": [
                            {"type": "iAnimation", "ease": 36}]}]})"),
                        "widgets.json", "Widgets");
    EXPECT_FALSE(r.errors.empty()) << "36 is no ease";
}

TEST_F(AnimationTest, MoveAndLocalMoveReplayFromWhereTheyStartedInGameTime) {
    using A = iAnimation::AnimationType;
    // The sign hangs at local (0, 10, 0) under a rig at x = 100, so world and local targets
    // differ. Half way, Move is at (50, 20, 0) and LocalMove at (100, 20, 0).
    for (A type : {A::Move, A::LocalMove}) {
        SCOPED_TRACE(static_cast<int>(type));
        load(std::string(kProbe) + R"(, {"name": "Rig", "position": [100, 0, 0], "children": [
                 {"name": "Sign", "position": [0, 10, 0], "components": [{"type": "iAnimation",
                  "animationType": )" +
             std::to_string(static_cast<int>(type)) +
             R"(, "ease": "Linear", "time": 1, "to": [0, 30, 0], "playOnEnable": true,
                  "onAnimationEnd": )" +
             kEndToProbe + "}]}]}");
        mutableTime().timeScale = 0.5f;
        // A world target lands at world (0, 30, 0); a local one at the rig's (100, 30, 0).
        const glm::vec3 start(100, 10, 0),
            end = type == A::Move ? glm::vec3(0, 30, 0) : glm::vec3(100, 30, 0);
        for (int round = 1; round <= 2; ++round) {
            EXPECT_NEAR(glm::length(obj("Sign").position() - start), 0, 1e-3f);
            frames(1.0f);  // half a second of game time
            EXPECT_NEAR(glm::length(obj("Sign").position() - (start + end) / 2.0f), 0, 1e-2f);
            // Brings game time to 1.05 s, just past the one-second animation. The reactivation
            // that follows must put the sign back at its start, or the next round would begin at
            // the target.
            frames(1.1f);
            EXPECT_NEAR(glm::length(obj("Sign").position() - end), 0, 1e-3f);
            EXPECT_EQ(ends(), round);
            obj("Sign").SetActive(false);
            obj("Sign").SetActive(true);
        }
    }
}

TEST_F(AnimationTest, PopUpGrowsFromNothingPastItsSizeAndSettles) {
    load(std::string(kProbe) + R"(, {"name": "Badge", "scale": [2, 2, 2], "components": [
             {"type": "iAnimation", "animationType": "PopUp", "time": 0.4, "playOnEnable": true,
              "onAnimationEnd": )" +
         kEndToProbe + "}]}");
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(obj("Badge").localScale(), glm::vec3(0));
        float largest = 0;
        // The overshoot lasts only part of the animation, so the scale is sampled after each frame
        // instead of at the end. Forty frames are 0.5 s, which also covers the settling after 0.4
        // s.
        for (int i = 0; i < 40; ++i) {
            frames(1.0f / 80);
            largest = std::max(largest, obj("Badge").localScale().x);
        }
        EXPECT_GT(largest, 2.05f) << "a pop overshoots";
        // Exactly the authored scale, which here is the goal of the growth and not its start.
        EXPECT_EQ(obj("Badge").localScale(), glm::vec3(2));
        EXPECT_EQ(ends(), round);
        comp<iAnimation>("Badge").Play();  // a replay pops from nothing again
    }
}

TEST_F(AnimationTest, PlayingAScaleAgainMidwayEndsOnTheTargetWithOneEndEvent) {
    load(std::string(kProbe) + R"(, {"name": "Badge", "scale": [1, 1, 1], "components": [
             {"type": "iAnimation", "ease": "Linear", "time": 0.4, "to": [3, 3, 3],
              "onAnimationEnd": )" +
         kEndToProbe + "}]}");
    auto& anim = comp<iAnimation>("Badge");
    // Each Play starts a fresh 0.4 s animation that the next one interrupts at 0.2 s.
    for (int i = 0; i < 3; ++i) {
        anim.Play();
        frames(0.2f);
    }
    // By now 0.6 s have passed since the first Play. An animation left running by a restart would
    // have finished at 0.4 s and raised the event.
    EXPECT_EQ(ends(), 0);
    frames(0.25f);
    EXPECT_EQ(obj("Badge").localScale(), glm::vec3(3));
    EXPECT_EQ(ends(), 1);
    // Returns to the scale the badge was loaded with, not to one it had when a later Play
    // interrupted it.
    anim.SetDefault();
    EXPECT_EQ(obj("Badge").localScale(), glm::vec3(1));
}

// ---- iButton and iBlink -------------------------------------------------------------------------

TEST_F(AnimationTest, ButtonShowsTheSpriteOfItsLastState) {
    struct Case {
        std::vector<bool> calls;  // true: SetOnState
        const char* state;
        const char* sprite;
    };
    // Before the first call the state is empty and the Image keeps its own sprite; neither state
    // is assumed on load. Repeating a state changes nothing.
    const Case cases[] = {{{}, "", "idle"},
                          {{false, true}, "On", "sound on"},
                          {{true, false}, "Off", "sound off"},
                          {{true, true}, "On", "sound on"}};
    for (const Case& c : cases) {
        load(R"({"name": "Sound", "components": [{"type": "Image", "sprite": "idle"},
                 {"type": "iButton", "OnImage": "sound on", "OffImage": "sound off"}]})");
        auto& button = comp<iButton>("Sound");
        for (bool on : c.calls) on ? button.SetOnState() : button.SetOffState();
        EXPECT_EQ(button.state, c.state);
        EXPECT_EQ(comp<Image>("Sound").sprite, c.sprite);
    }
}

TEST_F(AnimationTest, BlinkTogglesAlphaEveryHalfSecondOfGameTime) {
    struct Case {
        float alpha, timeScale;
        std::vector<float> alphas;  // after the first step, then every half second of game time
    };
    // The first step comes at once, not after half a second: an image at alpha 1 is hidden in the
    // first sample. A partly transparent one, 0.5, counts as shown and goes to 0 first, then
    // returns at full alpha.
    const Case cases[] = {{1, 1, {0, 1, 0, 1}}, {0, 0.5f, {1, 0, 1, 0}}, {0.5f, 1, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        load(R"({"name": "Hint", "components": [{"type": "Image", "color": [0.2, 0.4, 0.6, )" +
             std::to_string(c.alpha) + R"(]}, {"type": "iBlink"}]})");
        mutableTime().timeScale = c.timeScale;
        // Half a second of game time in real seconds: at a time scale of 0.5 it is 1 s. Samples
        // then fall at 0.25, 0.75, 1.25 and 1.75 s of game time, away from the toggles, so a frame
        // of rounding cannot change them.
        const float half = 0.5f / c.timeScale;
        std::vector<float> seen;
        run(half / 2, 0.01f);  // samples half way between the steps
        seen.push_back(comp<Image>("Hint").color.a);
        for (int i = 1; i < 4; ++i) {
            run(half, 0.01f);
            seen.push_back(comp<Image>("Hint").color.a);
        }
        EXPECT_EQ(seen, c.alphas);
        // Blinking may write alpha only; the authored colour has to survive it.
        EXPECT_EQ(comp<Image>("Hint").color.r, 0.2f);
    }
}

TEST_F(AnimationTest, BlinkGoesOnAfterItsPanelIsShownAgainAndWithSoundPlaysAsItShows) {
    load(R"({"name": "Hint", "components": [{"type": "Image", "color": [1, 1, 1, 1]},
             {"type": "iBlink", "blinkType": "WithSound"},
             {"type": "AudioSource", "clip": "engine", "loop": true}]},
            {"name": "AudioListener", "components": [{"type": "AudioListener"}]})");
    auto& image = comp<Image>("Hint");
    auto& sound = comp<AudioSource>("Hint");
    run(0.02f, 0.01f);
    EXPECT_EQ(image.color.a, 0);
    EXPECT_FALSE(sound.isPlaying()) << "hiding is silent";
    // Passes the second toggle, half a second after the first, which shows the image again and
    // starts the sound with it.
    run(0.5f, 0.01f);
    EXPECT_EQ(image.color.a, 1);
    EXPECT_TRUE(sound.isPlaying());
    sound.Stop();

    obj("Hint").SetActive(false);
    run(1.0f, 0.01f);
    obj("Hint").SetActive(true);
    const float before = image.color.a;
    // The length matters: an even number of toggles within it would bring alpha back to `before`
    // and fail the check even though the blinking goes on.
    run(0.6f, 0.01f);
    EXPECT_NE(image.color.a, before) << "stopped blinking after being hidden once";
}

}  // namespace
}  // namespace ts
