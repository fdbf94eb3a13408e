#pragma once
// Tells the player, once per problem, that progress is not reaching the disk and why: a strip at the
// top of the screen that stays a few seconds (real time, so a paused game does not hold it up) and
// goes at a tap. Every scene carries one, so a problem met anywhere is told where the player is.
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

class SaveNotice : public Component {
  public:
    Ref<SceneObject> panel;
    Ref<Text> message;
    Ref<Button> button;  // on the strip: a tap dismisses it
    float seconds = 8.0f;

    void Start() override;
    void Update() override;
    void Dismiss();
    bool showing() const { return left_ > 0.0f; }

  private:
    float left_ = 0.0f;
    std::string shown_;
};

void registerSaveNoticeComponents();

}  // namespace ts
