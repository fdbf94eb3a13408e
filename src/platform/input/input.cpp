#include "platform/input/input.h"

#include <algorithm>

namespace ts {

void Input::keyDown(Key k) {
    if (!held_[idx(k)]) down_[idx(k)] = true;
    held_[idx(k)] = true;
}

void Input::keyUp(Key k) {
    if (held_[idx(k)]) up_[idx(k)] = true;
    held_[idx(k)] = false;
}

void Input::takeQueuedPointerEvents() {
    events_.insert(events_.end(), queued_.begin(), queued_.end());
    queued_.clear();
}

void Input::pointer(PointerEvent e) {
    queued_.push_back(e);
    if (e.id < 0 || e.id >= static_cast<int>(pointers_.size())) return;
    auto& p = pointers_[static_cast<size_t>(e.id)];
    p.pos = e.position;
    if (e.type == PointerEvent::Down) p.held = true;
    if (e.type == PointerEvent::Up) p.held = false;
}

bool Input::pointerHeld(int id) const {
    return id >= 0 && id < static_cast<int>(pointers_.size()) && pointers_[static_cast<size_t>(id)].held;
}

glm::vec2 Input::pointerPosition(int id) const {
    return id >= 0 && id < static_cast<int>(pointers_.size()) ? pointers_[static_cast<size_t>(id)].pos
                                                              : glm::vec2(0.0f);
}

glm::vec3 Input::tilt() const {
    if (tiltFromDevice_) return tilt_;
    // Half a lean per key, as a player tilting a phone comfortably would.
    float x = 0.0f;
    if (held_[idx(Key::TiltLeft)]) x -= 0.5f;
    if (held_[idx(Key::TiltRight)]) x += 0.5f;
    return {x, -1.0f, 0.0f};
}

void Input::endFrame() {
    down_.fill(false);
    up_.fill(false);
    events_.clear();
    typed_.clear();
}

}  // namespace ts
