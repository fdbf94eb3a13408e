/*
 * Shows the player's tasks on a card and moves from one to the next as they are completed.
 * TaskManager shows the first task of its list at the start; CompleteTask can then swap a task's
 * object for that of its nextTask and show that one. The overloads taking a string look the task
 * up and hand it to those taking a Task.
 */
#include "level/task.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"

namespace ts {

void TaskDialogue::ShowTaskDialogue(Task& mTask) {
    // The texts change at once. Both delays count from this call, so one request keeps the card up
    // for 4 s.
    if (Text* t = title.get()) t->text = mTask.taskName;
    if (Text* t = content.get()) t->text = mTask.taskDescription;
    Invoke("Visible", 1.0f);
    Invoke("HideTaskDialogue", 5.0f);
}

void TaskDialogue::Visible() {
    if (SceneObject* o = taskDialogue.get()) o->SetActive(true);
}

void TaskDialogue::HideTaskDialogue() {
    if (SceneObject* o = taskDialogue.get()) o->SetActive(false);
}

// Only the front entry is tried; if it is unset, nothing is shown.
void TaskManager::Start() {
    if (taskList.empty()) return;
    if (Task* first = taskList.front().get()) ShowTask(*first);
}

void TaskManager::ShowTask(Task& mTask) {
    if (TaskDialogue* card = taskDialogue.get()) card->ShowTaskDialogue(mTask);
}

void TaskManager::CompleteTask(Task& mTask) {
    // A task without a nextTask just switches its own object off.
    if (mTask.switchAbleTask) {
        mTask.object().SetActive(false);
        if (Task* next = mTask.nextTask.get()) {
            next->object().SetActive(true);
            ShowTask(*next);
        }
    }
    // The flag is set and the list entry removed before the event is raised, so a handler that
    // completes the same task again does not raise it twice.
    const bool firstTime = !mTask.isComplete;
    mTask.isComplete = true;
    const auto it =
        std::find_if(taskList.begin(), taskList.end(), [&](const Ref<Task>& t) { return t.get() == &mTask; });
    // A task need not be in the list, and erasing end() would be undefined.
    if (it != taskList.end()) taskList.erase(it);
    if (firstTime) mTask.events.Invoke();
}

Task* TaskManager::findTask(const std::string& task) const {
    // Chained tasks wait on inactive objects, so a plain name must find those too.
    SceneObject* o = task.starts_with('/') ? scene().find(task) : scene().findIncludingInactive(task);
    // A missing object and one without a Task both give null and a log line, so the callers do
    // nothing.
    Task* t = o ? o->GetComponent<Task>() : nullptr;
    if (!t) logLine("TaskManager: no task on \"" + task + "\"");
    return t;
}

void TaskManager::ShowTask(std::string task) {
    if (Task* t = findTask(task)) ShowTask(*t);
}

void TaskManager::CompleteTask(std::string task) {
    if (Task* t = findTask(task)) CompleteTask(*t);
}

void registerTaskComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Task>("Task")
        .field("taskName", &Task::taskName)
        .field("taskDescription", &Task::taskDescription)
        .field("events", &Task::events)
        .field("isComplete", &Task::isComplete)
        .field("switchAbleTask", &Task::switchAbleTask)
        .field("nextTask", &Task::nextTask)
        .field("points", &Task::points)
        .field("earning", &Task::earning);
    reg.add<TaskDialogue>("TaskDialogue")
        .field("taskDialogue", &TaskDialogue::taskDialogue)
        .field("title", &TaskDialogue::title)
        .field("content", &TaskDialogue::content)
        .method("Visible", &TaskDialogue::Visible)
        .method("HideTaskDialogue", &TaskDialogue::HideTaskDialogue);
    using ByName = void (TaskManager::*)(std::string);
    // The cast picks the string overload; the bare member name would be ambiguous.
    reg.add<TaskManager>("TaskManager")
        .field("taskDialogue", &TaskManager::taskDialogue)
        .field("taskList", &TaskManager::taskList)
        .method("ShowTask", static_cast<ByName>(&TaskManager::ShowTask))
        .method("CompleteTask", static_cast<ByName>(&TaskManager::CompleteTask));
}

}  // namespace ts
