#include <gtest/gtest.h>

#include "platform/input/input_script.h"

namespace ts {
namespace {

TEST(InputScript, ParsesEveryActionAndSortsByTime) {
    std::string error;
    auto s = parseInputScript(
        "# warm-up\n2 click Start Button  \n0.5 press Up\n1 tap Escape\n"
        "1.5 down 10 20 2\n1.6 move 30 40\n3 tilt -0.5\n4 type hello world\n0.7 release Up\n",
        &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 8u);
    EXPECT_EQ(s->events[0].kind, ScriptEvent::Press);
    EXPECT_EQ(s->events[0].key, Key::Up);
    EXPECT_EQ(s->events[1].kind, ScriptEvent::Release);
    EXPECT_EQ(s->events[3].pointer, 2);
    EXPECT_EQ(s->events[3].position, glm::vec2(10, 20));
    EXPECT_EQ(s->events[5].text, "Start Button");
    EXPECT_FLOAT_EQ(s->events[6].value, -0.5f);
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
    engine.frame(1.0f / 60);
    p.feed(engine);
    EXPECT_TRUE(engine.input().GetKeyUp(Key::Return));
    EXPECT_FALSE(engine.input().GetKey(Key::Return));
    EXPECT_TRUE(p.finished());
}

}  // namespace
}  // namespace ts
