// The picture-stepping button and the row where the pressed button hides.
#include <string>
#include <vector>

#include "settings/toggle_buttons.h"
#include "settings_scene.h"

namespace ts {
namespace {

using ToggleButtonTest = SettingsScene;

// Returns one entry for the scene's objects array. The children may be several objects joined with
// commas, and further entries may follow the result, as the row test does.
std::string canvasWith(const std::string& children) {
    return R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" + children + "]}";
}

TEST_F(ToggleButtonTest, EachClickShowsTheNextPictureAndWrapsAround) {
    struct Case {
        const char* sprites;
        std::vector<std::string> shown;  // after each click
    };
    // The first click shows "b", not "a", although the image begins as "start": stepping counts
    // from the first entry and does not look at the picture. The fourth click is "b" again after
    // the wrap.
    const Case cases[] = {
        {R"(["a", "b", "c"])", {"b", "c", "a", "b"}},
        {R"(["only"])", {"only", "only"}},
        {"[]", {"start", "start"}},  // nothing to step through: the picture stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sprites);
        // The button's click names its own id as the target, so ToggleImage runs on the same
        // object that holds the image.
        load(canvasWith(R"({"name": "Button", "id": "button", "components": [
                {"type": "RectTransform", "sizeDelta": [200, 120]}, {"type": "Image", "sprite": "start"},
                {"type": "Button", "onClick": [{"target": "button", "component": "ToggleButton",
                                                "method": "ToggleImage"}]},
                {"type": "ToggleButton", "toggleImages": )" +
                        std::string(c.sprites) + "}]}"),
             "[]");
        for (const std::string& expected : c.shown) {
            ASSERT_TRUE(click("Button"));
            EXPECT_EQ(comp<Image>("Button").sprite, expected);
        }
    }
}

TEST_F(ToggleButtonTest, ThePressedButtonOfTheRowHidesAndTheOthersShow) {
    // Each button passes its own name to Toggle on the row object, and that name decides which one
    // hides.
    std::string row;
    for (const char* name : {"A", "B", "C"})
        row += std::string(row.empty() ? "" : ",") + R"({"name": ")" + name + R"(", "id": ")" + name +
               R"(", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
                   {"type": "Button", "onClick": [{"target": "row", "component": "ToggleButtons",
                                                   "method": "Toggle", "arg": ")" +
               name + R"("}]}]})";
    load(
        canvasWith(row) +
            R"(, {"name": "Row", "id": "row", "components": [{"type": "ToggleButtons", "Buttons": ["A", "B", "C"]}]})",
        "[]");
    // The buttons are 100 wide, so moving two of them 200 to either side keeps them clear of B in
    // the middle and each tap lands on the one named.
    obj("A").setLocalPosition({-200, 0, 0});
    obj("C").setLocalPosition({200, 0, 0});
    // B starts hidden, so "BC" after tapping A shows that the others are switched on, not merely
    // left alone.
    obj("B").SetActive(false);
    auto shown = [&] {
        std::string s;
        for (const char* n : {"A", "B", "C"})
            if (obj(n).activeSelf()) s += n;
        return s;
    };
    ASSERT_TRUE(click("A"));
    EXPECT_EQ(shown(), "BC");
    ASSERT_TRUE(click("C"));
    EXPECT_EQ(shown(), "AB");

    auto& buttons = comp<ToggleButtons>("Row");
    buttons.setArrayFalse(buttons.Buttons);
    EXPECT_EQ(shown(), "");
    buttons.setArrayTrue(buttons.Buttons);
    EXPECT_EQ(shown(), "ABC");
    // All three are showing at this point, so hiding any one of them by mistake would be seen.
    buttons.ToggleNamed("nothing of that name");
    EXPECT_EQ(shown(), "ABC") << "an unknown button hides nothing";
}

}  // namespace
}  // namespace ts
