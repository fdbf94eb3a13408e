// The stored bindings: the defaults survive a round trip, a damaged text keeps what it can and
// says what it skipped, and binding a key or pad control takes it away from the other actions.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/input/bindings.h"

namespace ts {
namespace {

TEST(Bindings, TheDefaultsAreTheKeyTableAndSurviveARoundTrip) {
    const Bindings d = Bindings::defaults();
    // The whole text is compared because it is the stored form: actions in a fixed order with ';'
    // between them, and for each one its keys before its pad control.
    EXPECT_EQ(d.format(),
              "Gas=Up,W,Pad:RightTrigger;Back=Down,S;Brake=Space,Pad:LeftTrigger;Left=Left,A,Pad:StickLeft;"
              "Right=Right,D,Pad:StickRight;Gear=R,Pad:X;Boost=LeftShift,Pad:A;Pause=Escape,Pad:Start;"
              "Camera=C,Pad:Y;Replay=V,Pad:LeftShoulder");
    EXPECT_EQ(Bindings::parse(d.format()), d);
    // An empty text gives the full defaults, not a set with nothing bound.
    EXPECT_EQ(Bindings::parse(""), d);
}

TEST(Bindings, AChangedSetSurvivesARoundTrip) {
    Bindings b = Bindings::defaults();
    b.bindKey(Action::Boost, Key::Num5);
    b.bindPad(Action::Gear, PadControl::DpadDown);
    // An action missing from the text gets its defaults back when parsed. format() therefore has
    // to write Camera even though it is empty, or C and the pad's Y would return.
    b[Action::Camera] = {};  // nothing bound at all
    const Bindings back = Bindings::parse(b.format());
    EXPECT_EQ(back, b);
    EXPECT_TRUE(back[Action::Camera].keys.empty());
    EXPECT_FALSE(back[Action::Camera].pad);
}

TEST(Bindings, BindingTakesTheKeyOrPadControlAwayFromEveryOtherAction) {
    Bindings b = Bindings::defaults();
    // bindKey replaces the action's whole key list, so Space is gone from Brake as well. Gas loses
    // just W and keeps Up.
    b.bindKey(Action::Brake, Key::W);  // W was the second gas key
    EXPECT_EQ(b[Action::Brake].keys, std::vector<Key>{Key::W});
    EXPECT_EQ(b[Action::Gas].keys, std::vector<Key>{Key::Up});
    EXPECT_EQ(b[Action::Brake].pad, PadControl::LeftTrigger);  // a key leaves the pad control alone
    b.bindPad(Action::Pause, PadControl::A);                   // A was boost
    EXPECT_EQ(b[Action::Pause].pad, PadControl::A);
    // Taking a control away is no swap: Boost does not get the Start that Pause gave up.
    EXPECT_FALSE(b[Action::Boost].pad);
    EXPECT_EQ(b[Action::Pause].keys, std::vector<Key>{Key::Escape});
    // The key comes first, then the pad control, and "-" marks a side with nothing bound.
    EXPECT_EQ(b.describe(Action::Boost), "LeftShift / -");
    EXPECT_EQ(b.describe(Action::Gas), "Up / Pad RightTrigger");
}

TEST(Bindings, ADamagedTextKeepsTheDefaultsForWhatItCannotSayAndLogsEachSkip) {
    const Bindings d = Bindings::defaults();
    struct Case {
        std::string text;
        Action action;
        Binding expected;
        std::vector<std::string> log;
    };
    // An action that is named and followed by '=' starts from nothing: "Gas=Q" also drops the
    // right trigger, and "Gas=Unknown" leaves Gas with nothing at all. Defaults stay where the
    // name or the '=' cannot be read. In ";;=;==;" the empty parts are passed over silently, while
    // "=" and "==" each count as an action without a name, hence two equal lines. A text over the
    // limit is refused whole.
    const std::vector<Case> cases = {
        {"Gas=Q", Action::Gas, {{Key::Q}, std::nullopt}, {}},
        {" Gas = Q , Pad:B ;", Action::Gas, {{Key::Q}, PadControl::B}, {}},
        {"Gas=Q,Nope",
         Action::Gas,
         {{Key::Q}, std::nullopt},
         {"Bindings: skipped unknown key 'Nope' of Gas"}},
        {"Gas=Q,Pad:Guide",
         Action::Gas,
         {{Key::Q}, std::nullopt},
         {"Bindings: skipped unknown pad control 'Guide' of Gas"}},
        {"Gas=Pad:A,Pad:B",
         Action::Gas,
         {{}, PadControl::A},
         {"Bindings: skipped a second pad control 'B' of Gas"}},
        {"Gas=Q,E,H,C",
         Action::Gas,
         {{Key::Q, Key::E, Key::H}, std::nullopt},
         {"Bindings: skipped key 'C' of Gas: 3 keys at most"}},
        {"Gas=Q,Q", Action::Gas, {{Key::Q}, std::nullopt}, {}},
        {"Fly=Q", Action::Gas, d[Action::Gas], {"Bindings: skipped unknown action 'Fly'"}},
        {"Gas Q;Brake=E", Action::Gas, d[Action::Gas], {"Bindings: skipped 'Gas Q': no '='"}},
        {"Gas Q;Brake=E", Action::Brake, {{Key::E}, std::nullopt}, {"Bindings: skipped 'Gas Q': no '='"}},
        {"Unknown=Q", Action::Gas, d[Action::Gas], {"Bindings: skipped unknown action 'Unknown'"}},
        {"Gas=Unknown", Action::Gas, {}, {"Bindings: skipped unknown key 'Unknown' of Gas"}},
        {";;=;==;",
         Action::Gas,
         d[Action::Gas],
         {"Bindings: skipped unknown action ''", "Bindings: skipped unknown action ''"}},
        {std::string(Bindings::kMaxText + 1, 'x'),
         Action::Gas,
         d[Action::Gas],
         {"Bindings: skipped a stored text of 2049 characters; using the defaults"}},
    };
    for (const Case& c : cases) {
        // Cut short because the last case is 2049 characters long.
        SCOPED_TRACE(c.text.substr(0, 40));
        // A new capture for each case, made before the parse, holds that parse's lines alone. An
        // empty expected list thus also checks that nothing was logged.
        LogCapture log;
        const Bindings b = Bindings::parse(c.text);
        EXPECT_EQ(b[c.action], c.expected);
        EXPECT_EQ(log.lines(), c.log);
    }
}

}  // namespace
}  // namespace ts
