// Level tasks: the card's timing, completing and chaining, and binding by name from scene events.
#include <gtest/gtest.h>

#include "app/components.h"
#include "level/task.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/scene_loader.h"

namespace ts {
namespace {

// Chain -> Next (inactive until chained), Plain (not switchable, so its nextTask is ignored),
// Last (switchable, nothing follows).
const char* kLevel = R"({"objects": [
  {"name": "Card", "id": "card", "active": false, "children": [
    {"name": "Title", "id": "title", "components": [{"type": "Text"}]},
    {"name": "Content", "id": "content", "components": [{"type": "Text"}]}]},
  {"name": "TaskUI", "id": "tui", "components": [
    {"type": "TaskDialogue", "taskDialogue": "card", "title": "title", "content": "content"}]},
  {"name": "Level", "children": [
    {"name": "Chain", "id": "chain", "components": [{"type": "Task", "taskName": "Park",
      "taskDescription": "Park in the marked spot", "switchAbleTask": true, "nextTask": "next",
      "points": 5, "earning": 100}]},
    {"name": "Next", "id": "next", "active": false, "components": [{"type": "Task", "taskName": "Leave",
      "taskDescription": "Drive to the exit"}]},
    {"name": "Plain", "id": "plain", "components": [{"type": "Task", "taskName": "Honk",
      "nextTask": "other"}]},
    {"name": "Other", "id": "other", "active": false, "components": [{"type": "Task", "taskName": "Other"}]},
    {"name": "Last", "id": "last", "components": [{"type": "Task", "taskName": "Last",
      "switchAbleTask": true}]}]},
  {"name": "Tasks", "id": "tm", "components": [{"type": "TaskManager", "taskDialogue": "tui",
    "taskList": %LIST%}]},
  {"name": "Done", "components": [{"type": "Button", "onClick": [
    {"target": "tm", "component": "TaskManager", "method": "CompleteTask", "arg": "Chain"}]}]},
  {"name": "Typo", "components": [{"type": "Button", "onClick": [
    {"target": "tm", "component": "TaskManager", "method": "CompleteTask", "arg": "Chian"}]}]}
]})";

// The card changes at whole seconds and the samples below sit 0.1 s either side of them. That is
// two frames of margin, so rounding in the summed time cannot move a sample across a change.
constexpr float kStep = 0.05f;

struct TaskTest : ::testing::Test {
    void SetUp() override { registerAllComponents(); }

    // Builds the level and runs its first frame, which makes the start request.
    void start(const std::string& list = R"(["chain", "next", "plain", "last"])") {
        // kLevel is copied because the placeholder is replaced in place. The 6 is the length of
        // %LIST%, and the list passed in must be a JSON array of object ids.
        std::string text = kLevel;
        text.replace(text.find("%LIST%"), 6, list);
        auto r = buildScene(Json::parse(text), "tasks.json", "Tasks");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        // Calling start() again swaps in a new scene. Task pointers and references taken from the
        // previous one must not be used after that.
        engine.setScene(std::move(r.scene));
        engine.frame(kStep);
    }
    void run(float seconds) {
        // The loop stops half a step early so that rounding in t cannot add a frame. run(1.1f)
        // goes on while t < 1.075 and gives 22 frames, exactly 1.1 s.
        for (float t = 0; t < seconds - kStep / 2; t += kStep) engine.frame(kStep);
    }
    // Looks an object up by its full path, inactive ones included, and dereferences the result at
    // once. The path must therefore exist in kLevel.
    SceneObject& obj(const std::string& path) { return *engine.scene()->find(path); }
    Task& task(const std::string& name) { return *obj("/Level/" + name).GetComponent<Task>(); }
    TaskManager& manager() { return *obj("/Tasks").GetComponent<TaskManager>(); }
    bool cardShown() { return obj("/Card").activeSelf(); }
    std::string title() { return obj("/Card/Title").GetComponent<Text>()->text; }
    std::string content() { return obj("/Card/Content").GetComponent<Text>()->text; }
    // Copies the manager's list as plain pointers in its own order, so comparing two results
    // checks the order of the tasks as well as which are left.
    std::vector<Task*> open() {
        std::vector<Task*> out;
        for (auto& t : manager().taskList) out.push_back(t.get());
        return out;
    }

    Engine engine;
};

TEST_F(TaskTest, TheFirstTaskIsFilledAtOnceAndShownFromOneToFiveSeconds) {
    start();
    // The texts are filled by the request itself, a second before the card is shown, so the card
    // never appears with old words on it.
    EXPECT_EQ(title(), "Park");
    EXPECT_EQ(content(), "Park in the marked spot");
    struct Sample {
        float at;  // seconds after the first frame's request
        bool shown;
    };
    const std::vector<Sample> timeline = {
        {0.9f, false}, {1.1f, true}, {4.9f, true}, {5.1f, false}, {8.0f, false}};
    float now = 0;
    for (const Sample& s : timeline) {
        // run() takes a length, not a moment, so only the time since the last sample is played:
        // from 0.9 to 1.1 is 0.2 s, or four frames.
        run(s.at - now);
        now = s.at;
        EXPECT_EQ(cardShown(), s.shown) << "at " << s.at << " s";
    }
}

TEST_F(TaskTest, ASecondRequestTwoSecondsLaterIsHiddenByTheFirstRequestsHideCall) {
    start();
    run(2.0f);
    // The card is already up from the first request. The new words replace the old at once, and
    // the card stays visible through the second request's own one second delay.
    manager().ShowTask(task("Last"));
    EXPECT_EQ(title(), "Last");
    // The task on Last has no description, so the content must become empty and not keep the first
    // task's text.
    EXPECT_EQ(content(), "");
    struct Sample {
        float at;  // seconds after the second request
        bool shown;
    };
    // The first request's hide lands 3 s after the second; the second's own show came before it.
    const std::vector<Sample> timeline = {
        {0.5f, true}, {2.9f, true}, {3.1f, false}, {4.9f, false}, {5.5f, false}};
    // The first request hides the card at 5 s, which is 3 s after the second. The second request's
    // own hide falls 5 s after it, and the last sample, at 5.5 s, shows that nothing brings the
    // card back.
    float now = 0;
    for (const Sample& s : timeline) {
        run(s.at - now);
        now = s.at;
        EXPECT_EQ(cardShown(), s.shown) << "at " << s.at << " s";
        EXPECT_EQ(title(), "Last") << "at " << s.at << " s";
    }
}

TEST_F(TaskTest, AnEmptyListShowsNoCard) {
    start("[]");
    run(6.0f);
    // After 6 s a card would have come and gone, so its being hidden proves little. The empty
    // title shows that no request was made.
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(cardShown());
    // No show or hide call is left waiting either.
    EXPECT_FALSE(obj("/TaskUI").GetComponent<TaskDialogue>()->IsInvoking());
}

TEST_F(TaskTest, CompletingHidesChainsAndRemovesAsTheTaskSays) {
    struct Case {
        const char* task;
        bool ownActive;        // the completed task's object afterwards
        const char* follower;  // nextTask's object, or null
        bool followerActive;
        const char* cardTitle;  // a new request fills the card; null: the start request's title stays
        std::vector<const char*> open;
    };
    // Chain is switchable and has a follower: it goes off, Next comes on and the card announces
    // it. Plain is not switchable, so it stays on and its follower stays off. Last is switchable
    // with nothing after it, so it goes off and no card is shown. All three leave the list.
    const std::vector<Case> cases = {
        {"Chain", false, "Next", true, "Leave", {"Next", "Plain", "Last"}},
        {"Plain", true, "Other", false, nullptr, {"Chain", "Next", "Last"}},
        {"Last", false, nullptr, false, nullptr, {"Chain", "Next", "Plain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        start();
        // Without this wait the start request's own show would fall within the 1.1 s played below
        // and look like a card raised by the completion.
        run(6.0f);  // the start request's card has come and gone
        Task& t = task(c.task);
        manager().CompleteTask(t);
        EXPECT_TRUE(t.isComplete);
        EXPECT_EQ(t.object().activeSelf(), c.ownActive);
        if (c.follower) {
            EXPECT_EQ(obj("/Level/" + std::string(c.follower)).activeSelf(), c.followerActive);
        }
        // Hiding the card does not clear it, so when no new request is made the title is still the
        // one from the start.
        EXPECT_EQ(title(), c.cardTitle ? c.cardTitle : "Park");
        // Just past the one second delay, so a card requested by the completion is up by now and
        // not yet hidden.
        run(1.1f);
        EXPECT_EQ(cardShown(), c.cardTitle != nullptr);
        // The expected pointers are looked up in the current scene and listed in the order of
        // taskList, because removing a task must not reorder the others.
        std::vector<Task*> expected;
        for (const char* name : c.open) expected.push_back(&task(name));
        EXPECT_EQ(open(), expected);
    }
}

TEST_F(TaskTest, CompletingTwiceMarksAgainFindsNothingToRemoveAndRaisesEventsOnce) {
    start();
    Task& plain = task("Plain");
    int raised = 0;
    // The listener holds a reference to raised, so the counter has to stay in scope for as long as
    // the task can raise the event.
    plain.events.AddListener([&] { ++raised; });
    manager().CompleteTask(plain);
    const std::vector<Task*> afterFirst = open();
    ASSERT_EQ(afterFirst.size(), 3u);
    manager().CompleteTask(plain);
    EXPECT_TRUE(plain.isComplete);
    // The second call finds the task already gone and must not take another one out in its place.
    EXPECT_EQ(open(), afterFirst);
    EXPECT_EQ(raised, 1);
}

TEST_F(TaskTest, AnOffListTaskIsMarkedAndTheListIsUntouched) {
    // Plain is in the scene but not on the manager's list, so completing it has nothing to remove
    // and Chain must remain.
    start(R"(["chain"])");
    manager().CompleteTask(task("Plain"));
    EXPECT_TRUE(task("Plain").isComplete);
    EXPECT_EQ(open(), std::vector<Task*>{&task("Chain")});
}

TEST_F(TaskTest, SceneEventsCompleteATaskByNameAndAnUnknownNameChangesNothing) {
    start();
    // The capture starts before the click so that the message is written while it is listening.
    LogCapture log;
    // The button passes "Chian", which no object is called. The call only logs the name, and all
    // four tasks stay open.
    obj("/Typo").GetComponent<Button>()->onClick.Invoke();
    EXPECT_TRUE(log.contains("TaskManager: no task on \"Chian\""));
    EXPECT_EQ(open().size(), 4u);
    // The name in the event is that of the object holding the task, here "Chain", and not its
    // taskName, which is "Park".
    obj("/Done").GetComponent<Button>()->onClick.Invoke();
    EXPECT_TRUE(task("Chain").isComplete);
    EXPECT_TRUE(obj("/Level/Next").activeSelf());
    EXPECT_EQ(title(), "Leave");
    // An inactive task is found by name too: the chain's later links wait on inactive objects.
    manager().ShowTask(std::string("Other"));
    EXPECT_EQ(title(), "Other");
}

}  // namespace
}  // namespace ts
