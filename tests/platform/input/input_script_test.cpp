/*
 * Checks the timed text scripts that act in place of a person at the keyboard, pointer or pad,
 * from the text down to the input state a frame reads. parseInputScript turns lines of time,
 * action and arguments into one list of events in file order, or gives no result and an error
 * naming the line. An InputScriptPlayer hands the events that are due to the engine's Input
 * whenever feed is called. feed and Engine::frame have to alternate, feed first, because the
 * frames move the time on and a tap is pressed by one feed and released by the next.
 */
#include <gtest/gtest.h>

#include "platform/input/input_script.h"

namespace ts {
namespace {

TEST(InputScript, ParsesEveryActionInFileOrder) {
    std::string error;
    auto s = parseInputScript(
        "# warm-up\n0.5 press Up\n0.7 release Up\n1 tap Escape\n"
        "1.5 down 10 20 2\n1.6 move 30 40\n2 click Start Button  \n3 tilt -0.5\n3 type hello world\n",
        &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 8u);
    EXPECT_EQ(s->events[0].kind, ScriptEvent::Press);
    EXPECT_EQ(s->events[0].key, Key::Up);
    EXPECT_EQ(s->events[0].line, 2);
    EXPECT_EQ(s->events[1].kind, ScriptEvent::Release);
    EXPECT_EQ(s->events[3].pointer, 2);
    EXPECT_EQ(s->events[3].position, glm::vec2(10, 20));
    // The two spaces at the end of the line are dropped, the one inside the name stays.
    EXPECT_EQ(s->events[5].text, "Start Button");
    // Equal times stay in the order they were written.
    EXPECT_EQ(s->events[6].kind, ScriptEvent::Tilt);
    EXPECT_FLOAT_EQ(s->events[6].value, -0.5f);
    EXPECT_EQ(s->events[7].kind, ScriptEvent::Type);
    EXPECT_EQ(s->events[7].text, "hello world");
}

TEST(InputScript, ErrorsNameTheLine) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"x press Up", "line 1: bad time 'x'"},
        {"\n1 press Nope", "line 2: unknown or missing key name"},
        {"1 jump", "line 1: unknown action 'jump'"},
        {"1 down 5", "line 1: down needs x and y"},
        {"1 tilt 3", "line 1: tilt needs a value in -1..1"},
        {"1 press Up now", "line 1: unexpected 'now'"},
        {"-1 press Up", "line 1: bad time '-1'"},
        {"2 click Start\n# later\n0.5 press Up", "line 3: time 0.5 s goes back before line 1's 2 s"},
        {"1 press Up\n1 release Up\n0.99 tap Escape", "line 3: time 0.99 s goes back before line 2's 1 s"},
    };
    for (auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(parseInputScript(text, &error)) << text;
        EXPECT_EQ(error, expected);
    }
}

TEST(InputScript, TapHoldsTheKeyForExactlyOneFrame) {
    Engine engine;
    engine.setScene(std::make_unique<Scene>("T"));
    InputScriptPlayer p(*parseInputScript("0 tap Return\n", nullptr));
    p.feed(engine);
    EXPECT_TRUE(engine.input().GetKeyDown(Key::Return));
    // This frame sees the key as held. If the first feed sent the release as well, press and
    // release would fall into the same frame.
    engine.frame(1.0f / 60);
    p.feed(engine);
    EXPECT_TRUE(engine.input().GetKeyUp(Key::Return));
    EXPECT_FALSE(engine.input().GetKey(Key::Return));
    EXPECT_TRUE(p.finished());
}

TEST(InputScript, PadLinesParseIntoTheirEvents) {
    std::string error;
    // Axis names are written in lower case, button names with a capital as in A and Start. The two
    // axis lines share the time 1.2 and keep their order.
    auto s = parseInputScript(
        "1.0 pad connect\n1.2 pad axis leftx -0.4\n1.2 pad axis righttrigger 0.7\n1.5 pad press A\n"
        "1.6 pad release A\n1.7 pad tap Start\n9 pad disconnect\n",
        &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 7u);
    EXPECT_EQ(s->events[0].kind, ScriptEvent::PadConnect);
    EXPECT_EQ(s->events[1].kind, ScriptEvent::PadAxis);
    EXPECT_EQ(s->events[1].axis, PadAxis::LeftX);
    EXPECT_FLOAT_EQ(s->events[1].value, -0.4f);
    EXPECT_EQ(s->events[2].axis, PadAxis::RightTrigger);
    EXPECT_EQ(s->events[3].kind, ScriptEvent::PadPress);
    EXPECT_EQ(s->events[3].button, PadButton::A);
    EXPECT_EQ(s->events[4].kind, ScriptEvent::PadRelease);
    EXPECT_EQ(s->events[5].kind, ScriptEvent::PadTap);
    EXPECT_EQ(s->events[5].button, PadButton::Start);
    EXPECT_EQ(s->events[6].kind, ScriptEvent::PadDisconnect);
}

TEST(InputScript, BadPadLinesNameTheLineAndTheFault) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1 pad", "line 1: pad needs connect, disconnect, axis, press, release or tap"},
        {"1 pad wiggle", "line 1: unknown pad action 'wiggle'"},
        {"0 pad connect\n1 pad axis leftz 0.5", "line 2: unknown or missing pad axis 'leftz'"},
        {"0 pad connect\n1 pad axis leftx", "line 2: pad axis leftx needs a value in -1..1"},
        {"0 pad connect\n1 pad axis leftx 1.5", "line 2: pad axis leftx needs a value in -1..1"},
        {"0 pad connect\n1 pad axis lefttrigger -0.2", "line 2: pad axis lefttrigger needs a value in 0..1"},
        {"0 pad connect\n1 pad press Guide", "line 2: unknown or missing pad button 'Guide'"},
        {"0 pad connect\n1 pad tap", "line 2: unknown or missing pad button ''"},
        {"0 pad connect\n1 pad press A twice", "line 2: unexpected 'twice'"},
        {"0 pad connect now", "line 1: unexpected 'now'"},
        // Pad input needs a pad plugged in by then; a connect at the same time but written later is too late.
        {"1 pad press A\n2 pad connect", "line 1: no pad connected at 1 s"},
        {"1 pad press A\n1 pad connect", "line 1: no pad connected at 1 s"},
        {"0 pad connect\n1 pad disconnect\n2 pad tap B", "line 3: no pad connected at 2 s"},
    };
    for (auto& [text, expected] : cases) {
        std::string error;
        EXPECT_FALSE(parseInputScript(text, &error)) << text;
        EXPECT_EQ(error, expected) << text;
    }
}

TEST(InputScript, PadLinesReachTheInputAndAPadTapLastsOneFrame) {
    Engine engine;
    engine.setScene(std::make_unique<Scene>("T"));
    InputScriptPlayer p(*parseInputScript(
        "0 pad connect\n0 pad axis righttrigger 1\n0 pad tap X\n0.5 pad disconnect\n", nullptr));
    Input& in = engine.input();
    // The three events at 0 s all go out in this feed, in file order. The connect must come first,
    // as Input ignores axes and buttons while no pad is connected.
    p.feed(engine);
    EXPECT_TRUE(in.padConnected());
    EXPECT_TRUE(in.padConnectedNow());
    EXPECT_FLOAT_EQ(in.padAxisValue(PadAxis::RightTrigger), 1.0f);
    EXPECT_TRUE(in.GetPadButtonDown(PadButton::X));
    engine.frame(1.0f / 60);
    p.feed(engine);
    EXPECT_TRUE(in.GetPadButtonUp(PadButton::X));
    EXPECT_FALSE(in.GetPadButton(PadButton::X));
    EXPECT_FALSE(in.padConnectedNow());
    EXPECT_FALSE(p.finished());
    // With the frame above this makes 31 frames, about 0.517 s, just past the disconnect at 0.5 s.
    for (int i = 0; i < 30; ++i) {
        engine.frame(1.0f / 60);
        p.feed(engine);
    }
    EXPECT_FALSE(in.padConnected());
    EXPECT_FLOAT_EQ(in.padAxisValue(PadAxis::RightTrigger), 0.0f);
    EXPECT_TRUE(p.finished());
}

}  // namespace
}  // namespace ts
