#include "controls/steering.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/data/reflect.h"

namespace ts {

namespace {
// Below this the wheel counts as centred.
constexpr float kCentredDegrees = 1e-6f;

// Halves go to the even neighbour, whatever rounding mode the process runs under.
float roundHalfToEven(float v) {
    const float below = std::floor(v);
    const float rest = v - below;  // exact for floats
    if (rest < 0.5f) return below;
    if (rest > 0.5f) return below + 1.0f;
    return std::fmod(below, 2.0f) == 0.0f ? below : below + 1.0f;
}
}  // namespace

void Steering::Awake() {
    steeringWheelTexture = GetComponent<Image>();
    // A copy sets itself up on its own object.
    steeringWheelObject.reset();
    steeringWheelRect.reset();
    eventTrigger.reset();
}

void Steering::Update() {
    if (!steeringWheelRect && steeringWheelTexture) setUpWheel();
    SteeringWheelControlling();
    input = GetSteeringWheelInput();
}

void Steering::OnDisable() {
    steeringWheelPressed = false;
    input = 0.0f;
}

void Steering::setUpWheel() {
    SceneObject& o = steeringWheelTexture->object();
    steeringWheelObject = &o;
    steeringWheelRect = o.GetComponent<RectTransform>();
    if (!steeringWheelRect) return;
    steeringWheelCenter = centreOnScreen();
    eventTrigger = o.GetComponent<EventTrigger>();
    EventTrigger* t = eventTrigger.get();
    if (!t) return;
    // The trigger taking the press is what keeps it from the controls and the camera drag below.
    Ref<Steering> self = this;
    t->onPointerDown.AddListener([self] {
        Steering* s = self.get();
        if (!s || !s->isActiveAndEnabled()) return;
        s->steeringWheelPressed = true;
        // The wheel may have moved since set-up (a resized window, a panel sliding in).
        s->steeringWheelCenter = s->centreOnScreen();
        s->steeringWheelTouchPos = s->pointerPosition();
        s->steeringWheelTempAngle = s->pointerDirection(s->steeringWheelTouchPos);
    });
    t->onDrag.AddListener([self] {
        Steering* s = self.get();
        if (s && s->isActiveAndEnabled()) s->steeringWheelTouchPos = s->pointerPosition();
    });
    t->onEndDrag.AddListener([self] {
        if (Steering* s = self.get()) s->steeringWheelPressed = false;
    });
}

glm::vec2 Steering::centreOnScreen() const {
    const RectTransform* rect = steeringWheelRect.get();
    auto* ui = scene().findSystem<UiSystem>();
    if (!rect || !ui || !Engine::exists()) return steeringWheelCenter;
    const auto p = ui->placementOf(rect->object(), Engine::current().input().screenSize());
    if (!p) return steeringWheelCenter;
    // The pivot, in canvas units (y up), times the canvas scale.
    return glm::vec2(p->toCanvas * glm::vec3(0.0f, 0.0f, 1.0f)) * p->scale;
}

glm::vec2 Steering::pointerPosition() const {
    const EventTrigger* t = eventTrigger.get();
    if (!t || !Engine::exists()) return steeringWheelTouchPos;
    const float height = Engine::current().input().screenSize().y;
    return {t->screenPosition.x, height - t->screenPosition.y};
}

float Steering::pointerDirection(glm::vec2 p) const {
    const glm::vec2 to = p - steeringWheelCenter;
    const glm::vec2 up(0.0f, 1.0f);
    const float lengths = glm::length(to) * glm::length(up);
    if (lengths < 1e-15f) return 0.0f;
    return std::acos(std::clamp(glm::dot(to, up) / lengths, -1.0f, 1.0f)) * 57.29578f;
}

float Steering::GetSteeringWheelInput() const {
    // A full lock of 0 turns nothing: no input rather than a NaN.
    if (steeringWheelMaximumsteerAngle == 0.0f) return 0.0f;
    return roundHalfToEven(steeringWheelAngle / steeringWheelMaximumsteerAngle * 100.0f) / 100.0f;
}

void Steering::SteeringWheelControlling() {
    if (steeringWheelPressed) {
        steeringWheelNewAngle = pointerDirection(steeringWheelTouchPos);
        // The unsigned direction grows going down the right half and shrinks going down the left,
        // so the side decides the sign and circling clockwise turns clockwise on either side.
        if (glm::distance(steeringWheelTouchPos, steeringWheelCenter) > steeringWheelCenterDeadZoneRadius) {
            const float d = steeringWheelNewAngle - steeringWheelTempAngle;
            steeringWheelAngle += steeringWheelTouchPos.x > steeringWheelCenter.x ? d : -d;
        }
        const float lock = std::abs(steeringWheelMaximumsteerAngle);
        steeringWheelAngle = std::clamp(steeringWheelAngle, -lock, lock);
        // Also inside the dead zone, so leaving it does not replay the movement made there.
        steeringWheelTempAngle = steeringWheelNewAngle;
        showAngle();
        return;
    }
    if (std::abs(steeringWheelAngle) < kCentredDegrees) {
        showAngle();
        return;
    }
    if (std::abs(steeringWheelResetPosSpeed) > std::abs(steeringWheelAngle)) {
        // Centred; the next frame shows it.
        steeringWheelAngle = 0.0f;
        return;
    }
    steeringWheelAngle +=
        steeringWheelAngle > 0.0f ? -steeringWheelResetPosSpeed : steeringWheelResetPosSpeed;
    showAngle();
}

void Steering::showAngle() {
    if (RectTransform* r = steeringWheelRect.get())
        r->object().setLocalEulerAngles({0.0f, 0.0f, -steeringWheelAngle});
}

void registerSteeringComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<Steering>("Steering")
        .field("steeringWheelMaximumsteerAngle", &Steering::steeringWheelMaximumsteerAngle)
        .field("steeringWheelResetPosSpeed", &Steering::steeringWheelResetPosSpeed)
        .field("steeringWheelCenterDeadZoneRadius", &Steering::steeringWheelCenterDeadZoneRadius)
        .method("SteeringWheelControlling", &Steering::SteeringWheelControlling)
        .validate([](Steering& s, LoadContext& ctx) {
            // The wheel turns its own rectangle and takes its own pointer events.
            const SceneObject& o = s.object();
            if (!o.GetComponent<RectTransform>()) ctx.error("the wheel's object has no RectTransform");
            if (!o.GetComponent<Image>()) ctx.error("the wheel's object has no Image");
            if (!o.GetComponent<EventTrigger>()) ctx.error("the wheel's object has no EventTrigger");
        });
}

}  // namespace ts
