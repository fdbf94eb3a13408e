// Dialogues: the shown / hiding / hidden states in game time, and the body's slides.
#include <array>

#include "platform/ui/ui.h"
#include "widget_scene.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// Tests call loadDialogue() first: it sets the `dialogue` pointer and builds the objects that
// state() and bodyY() look up. A test that loads its own scene must fetch its own Dialogue.
class DialogueTest : public WidgetScene {
  protected:
    // A hidden dialogue whose body rests below the screen; both transitions start switched off.
    void loadDialogue() {
        // The transitions are linked by id and begin inactive, so a true in state() means that the
        // dialogue switched them on. The body's x of 5 and z of 2 reveal a slide that overwrites
        // more than y.
        load(R"({"name": "Popup", "active": false,
                 "components": [{"type": "Dialogue", "HideTransition": "hide", "ShowTransition": "show"}],
                 "children": [
                   {"name": "Body", "id": "body", "position": [5, -700, 2]},
                   {"name": "Show", "id": "show", "active": false,
                    "components": [{"type": "ShowDialogueTransition", "dialogueBody": "body"}]},
                   {"name": "Hide", "id": "hide", "active": false,
                    "components": [{"type": "HideDialogueTransition", "dialogueBody": "body"}]}]},
                {"name": "Other"})");
        // Fetched after every load, since the pointer refers to the component in the scene just
        // loaded.
        dialogue = &comp<Dialogue>("Popup");
    }
    // Root, show transition, hide transition.
    std::array<bool, 3> state() {
        // activeSelf is an object's own switch, whatever its parent's is, so the hide transition
        // can read true under a root that is off.
        return {obj("Popup").activeSelf(), obj("Show").activeSelf(), obj("Hide").activeSelf()};
    }
    float bodyY() { return obj("Body").localPosition().y; }

    Dialogue* dialogue = nullptr;
    using S = std::array<bool, 3>;
};

using DialogueWiringTest = WidgetScene;

TEST_F(DialogueTest, ShowHideAndTheDelayedCloseInGameTime) {
    for (float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        loadDialogue();
        mutableTime().timeScale = scale;
        // At half speed a frame lasts 0.02 real seconds, so the same frame counts cover the same
        // game time in both rounds.
        const float frame = 0.01f / scale;  // 0.01 s of game time a frame

        dialogue->ShowDialogue();
        EXPECT_EQ(state(), (S{true, true, false}));  // shown
        engine.runFrames(30, frame);

        dialogue->HideDialogue();
        EXPECT_EQ(state(), (S{true, false, true}));  // hiding
        // Nine frames make 0.09 s and two more make 0.11 s. Stepping over 0.1 s, not landing on
        // it, keeps float rounding from deciding the result.
        engine.runFrames(9, frame);
        EXPECT_TRUE(obj("Popup").activeSelf()) << "closed before 0.1 s of game time";
        engine.runFrames(2, frame);
        // Closing switches off the root alone; the hide transition stays on until the next show.
        EXPECT_EQ(state(), (S{false, false, true}));  // hidden
    }
}

TEST_F(DialogueTest, BodySlidesUpOnShowAndDownOnHidePastTheClose) {
    loadDialogue();
    dialogue->ShowDialogue();
    // The slide is linear over 0.3 s, so half that time puts the body half way between -700 and 0.
    run(0.15f, 0.01f);
    EXPECT_NEAR(bodyY(), -350, 1);
    run(0.15f, 0.01f);
    EXPECT_NEAR(bodyY(), 0, 1e-3f);
    EXPECT_EQ(obj("Body").localPosition().x, 5);
    EXPECT_EQ(obj("Body").localPosition().z, 2);

    dialogue->HideDialogue();
    run(0.15f, 0.01f);
    EXPECT_FALSE(obj("Popup").activeSelf());
    EXPECT_NEAR(bodyY(), -350, 1);  // still sliding under the closed root
    // Together with the 0.15 s before, this passes the end of the 0.3 s slide, though the root
    // closed after 0.1 s.
    run(0.2f, 0.01f);
    EXPECT_NEAR(bodyY(), -700, 1e-3f);
}

TEST_F(DialogueTest, EveryShowAndHideReplaysItsSlide) {
    loadDialogue();
    // Later rounds begin with the hide transition still on from the round before, unlike the
    // first, so they show that the slides can be repeated.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        dialogue->ShowDialogue();
        run(0.15f, 0.01f);
        EXPECT_NEAR(bodyY(), -350, 1);
        run(0.2f, 0.01f);
        EXPECT_NEAR(bodyY(), 0, 1e-3f);
        dialogue->HideDialogue();
        run(0.35f, 0.01f);
        EXPECT_NEAR(bodyY(), -700, 1e-3f);
    }
}

TEST_F(DialogueTest, ShowingDuringTheHideSlideTurnsTheBodyBack) {
    loadDialogue();
    dialogue->ShowDialogue();
    run(0.3f, 0.01f);
    dialogue->HideDialogue();
    run(0.15f, 0.01f);  // closed, body half way down
    dialogue->ShowDialogue();
    // About -350, read before any frame runs. The show slide takes its full 0.3 s from here, so
    // after 0.15 s half of this distance is left, near -175. A hide slide still running would pull
    // the body down instead.
    const float from = bodyY();
    run(0.15f, 0.01f);
    EXPECT_NEAR(bodyY(), from / 2, 1);
    run(0.3f, 0.01f);
    EXPECT_NEAR(bodyY(), 0, 1e-3f);
}

TEST_F(DialogueTest, ShowingAgainRightAfterAHideKeepsTheDialogueOpen) {
    // All three fall before the close at 0.1 s, so the pending close has to be cancelled by the
    // second show. Otherwise it would fire during the 0.5 s that follow.
    for (int framesBetween : {0, 5, 9}) {
        SCOPED_TRACE(framesBetween);
        loadDialogue();
        dialogue->ShowDialogue();
        run(0.3f, 0.01f);
        dialogue->HideDialogue();
        engine.runFrames(framesBetween, 0.01f);
        dialogue->ShowDialogue();
        run(0.5f, 0.01f);
        EXPECT_EQ(state(), (S{true, true, false})) << "closed by the hide before";
        EXPECT_NEAR(bodyY(), 0, 1e-3f);
        dialogue->HideDialogue();  // and a later hide still closes it
        run(0.12f, 0.01f);
        EXPECT_FALSE(obj("Popup").activeSelf());
    }
}

TEST_F(DialogueWiringTest, DialogueWithoutTransitionsOnlySwitchesItsRoot) {
    load(R"({"name": "Popup", "active": false, "components": [{"type": "Dialogue"}],
             "children": [{"name": "Body", "position": [0, -700, 0]}]},
            {"name": "Other", "active": false})");
    auto& d = comp<Dialogue>("Popup");
    d.ShowDialogue();
    EXPECT_TRUE(obj("Popup").activeSelf());
    EXPECT_FALSE(obj("Other").activeSelf());
    run(0.5f, 0.01f);
    // With no transition linked, nothing moves the body, and only the root's switch changes.
    EXPECT_EQ(obj("Body").localPosition().y, -700);
    d.HideDialogue();
    run(0.05f, 0.01f);
    EXPECT_TRUE(obj("Popup").activeSelf());
    run(0.07f, 0.01f);
    EXPECT_FALSE(obj("Popup").activeSelf());
}

TEST_F(DialogueTest, HidingAHiddenDialogueStillClosesItAfterTheDelay) {
    // The root is on although ShowDialogue was never called, and there is no show transition. The
    // hide must work without an earlier show and without that link.
    load(R"({"name": "Popup", "components": [{"type": "Dialogue", "HideTransition": "hide"}],
             "children": [{"name": "Hide", "id": "hide", "active": false}]})");
    auto& d = comp<Dialogue>("Popup");
    d.HideDialogue();
    EXPECT_TRUE(obj("Hide").activeSelf());
    run(0.05f, 0.01f);
    EXPECT_TRUE(obj("Popup").activeSelf());
    run(0.07f, 0.01f);
    EXPECT_FALSE(obj("Popup").activeSelf());
}

TEST_F(DialogueWiringTest, ButtonsOpenAndCloseADialogueByMethodName) {
    // The buttons find their handlers by the component and method names given here as text, so
    // renaming either in the code breaks such scenes without a compile error.
    load(R"({"name": "Popup", "id": "popup", "active": false, "components": [{"type": "Dialogue"}]},
            {"name": "Open", "components": [{"type": "Button",
                "onClick": [{"target": "popup", "component": "Dialogue", "method": "ShowDialogue"}]}]},
            {"name": "Close", "components": [{"type": "Button",
                "onClick": [{"target": "popup", "component": "Dialogue", "method": "HideDialogue"}]}]})");
    comp<Button>("Open").onClick.Invoke();
    EXPECT_TRUE(obj("Popup").activeSelf());
    comp<Button>("Close").onClick.Invoke();
    run(0.12f, 0.01f);  // through the delayed "setDefault"
    EXPECT_FALSE(obj("Popup").activeSelf());
}

}  // namespace
}  // namespace ts
