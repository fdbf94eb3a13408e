#pragma once
// Level tasks: short instructions for the player, optionally chained, shown on a timed card.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class Task : public Component {
  public:
    std::string taskName;
    std::string taskDescription;
    // Raised once, when the task is first completed, so a level can react (pay, open a gate).
    Event<> events;
    bool isComplete = false;
    bool switchAbleTask = false;
    Ref<Task> nextTask;
    int points = 0;
    int earning = 0;
};

class TaskDialogue : public Component {
  public:
    Ref<SceneObject> taskDialogue;
    Ref<Text> title;
    Ref<Text> content;

    // The card is on screen from 1 s to 5 s after the request; a later request cancels nothing.
    void ShowTaskDialogue(Task& mTask);
    void Visible();
    void HideTaskDialogue();
};

class TaskManager : public Component {
  public:
    Ref<TaskDialogue> taskDialogue;
    std::vector<Ref<Task>> taskList;

    void Start() override;
    void ShowTask(Task& mTask);
    void CompleteTask(Task& mTask);

    // For scene events, which pass no component: the task's object by path ("/Level/Park") or name.
    void ShowTask(std::string task);
    void CompleteTask(std::string task);

  private:
    Task* findTask(const std::string& task) const;
};

void registerTaskComponents();

}  // namespace ts
