/*
 * Asks for untold save problems on every frame while no notice is up, shows what it gets, and
 * marks it told only in Dismiss, which both the timer and the button reach.
 */
#include "widgets/save_notice.h"

#include "platform/core/save_problems.h"
#include "platform/core/time.h"
#include "platform/data/reflect.h"

namespace ts {

void SaveNotice::Start() {
    if (Button* b = button.get()) {
        // The listener holds a Ref instead of this, so a tap after the notice is gone finds null
        // and does nothing.
        const Ref<SaveNotice> self(this);
        b->onClick.AddListener([self] {
            if (SaveNotice* n = self.get()) n->Dismiss();
        });
    }
}

void SaveNotice::Update() {
    if (left_ > 0.0f) {
        left_ -= time().unscaledDeltaTime;
        if (left_ <= 0.0f) Dismiss();
        return;
    }
    std::string news = saveProblems().untold();
    if (news.empty()) return;
    if (message) message->text = news;
    // Kept so that Dismiss marks exactly the text that was shown.
    shown_ = std::move(news);
    if (panel) panel->SetActive(true);
    // A zero or negative time would leave left_ unset, and the notice would never time out.
    left_ = seconds > 0.0f ? seconds : 8.0f;
}

void SaveNotice::Dismiss() {
    if (!shown_.empty()) saveProblems().markTold(shown_);
    shown_.clear();
    left_ = 0.0f;
    if (panel) panel->SetActive(false);
}

void registerSaveNoticeComponents() {
    ComponentRegistry::global()
        .add<SaveNotice>("SaveNotice")
        .field("panel", &SaveNotice::panel)
        .field("message", &SaveNotice::message)
        .field("button", &SaveNotice::button)
        .field("seconds", &SaveNotice::seconds)
        .method("Dismiss", &SaveNotice::Dismiss);
}

}  // namespace ts
