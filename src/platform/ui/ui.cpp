/*
 * Gives the UI controls their behaviour, works out where each rect element lands on screen, and
 * routes pointer and keyboard input to the right control. Placement is not cached: a walker
 * descends from the sorted canvases and lists parents before children, and hit testing reads that
 * list backwards so the topmost element wins. Input enters at UiSystem::dispatch, which passes
 * pointer events to pointerEvent and then typed text to the focused field. A press is remembered
 * per pointer id, so later moves and the release go to the control that took the press. Canvas
 * space has y up from the bottom left while screen pixels have y down, so conversions between them
 * flip y and divide or multiply by the canvas scale.
 */
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/gtc/quaternion.hpp>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/data/reflect.h"

namespace ts {

// ---- elements -----------------------------------------------------------------------------------

glm::vec2 RectTransform::anchoredPosition() const {
    // The position is the object's local x and y, so there is no second copy to keep in step.
    // While a PortraitLayout applies, the walker uses that layout's position instead.
    return glm::vec2(object().localPosition());
}
void RectTransform::setAnchoredPosition(glm::vec2 p) {
    // Local z is carried over, as only x and y belong to the anchored position.
    object().setLocalPosition({p.x, p.y, object().localPosition().z});
}

// Screen pixels per canvas unit. With an 800x600 reference, a match of 0.5 and a 1600x600 window,
// lw is 1 and lh is 0, so the blend is about 1.41; the window is wider than the reference, so the
// result is 1 and all 600 units of height fit. An 800x1200 window keeps its blend of about 1.41.
float Canvas::scaleFactor(glm::vec2 screen) const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return 1.0f;
    // Blending in log space makes doubling and halving weigh the same. The floors of 1 keep a
    // zero-sized window or reference out of the division and the logarithm.
    const float lw = std::log2(std::max(screen.x, 1.0f) / std::max(referenceResolution.x, 1.0f));
    const float lh = std::log2(std::max(screen.y, 1.0f) / std::max(referenceResolution.y, 1.0f));
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float blend = std::exp2(lw + (lh - lw) * m);
    // A window wider than the reference (a browser's under its bars) would push the reference's
    // panels off its top and bottom: there its height is matched. Narrower ones keep the blend,
    // which their portrait layouts are drawn for.
    if (lw <= lh) return blend;
    const float fit = std::exp2(lh);
    // The small tolerance lets a blend that already matches the height pass through despite
    // rounding.
    return blend > fit * 1.001f ? fit : blend;
}

// A click is a release over the button; sliding off before lifting cancels it. Without an engine
// the sound is skipped but onClick still fires.
void Button::pointerUp(glm::vec2, bool over) {
    if (!over || !interactable) return;
    if (Engine::exists()) Engine::current().audio().play(findClip("click"), 0.6f);
    onClick.Invoke();
}

void ToggleGroup::notifyOn(Toggle& on) {
    // Each toggle goes off through setIsOn, so it fires its own onValueChanged(false) before the
    // new toggle reports true.
    for (Toggle* t : toggles())
        if (t != &on && t->isOn) t->setIsOn(false);
}

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    // Membership is held only in each toggle's group reference, so the scene is searched on every
    // call, inactive toggles included.
    for (Toggle* t : scene().findComponents<Toggle>(true))
        if (t->group.get() == this) out.push_back(t);
    return out;
}

bool ToggleGroup::anyOn() const {
    // Stricter than the check in setIsOn: a toggle that is on but inactive or disabled does not
    // count here.
    for (Toggle* t : toggles())
        if (t->isOn && t->isActiveAndEnabled()) return true;
    return false;
}

// Sets the state and its mark without firing the event or turning off the rest of the group.
void Toggle::setIsOnWithoutNotify(bool on) {
    isOn = on;
    if (graphic) graphic->object().SetActive(on);
}

void Toggle::setIsOn(bool on) {
    // Besides avoiding repeated events, this ends the chain when a handler or the group sets the
    // state that already holds.
    if (on == isOn) return;
    // In a group that allows no empty choice, the toggle that is on stays on when clicked.
    if (!on && group && !group->allowSwitchOff && isActiveAndEnabled()) {
        bool another = false;
        // Any other toggle that is on permits the switch-off, even an inactive one.
        for (Toggle* t : group->toggles())
            if (t != this && t->isOn) another = true;
        if (!another) return;
    }
    // The state must change before the group is told: notifyOn switches the old toggle off through
    // setIsOn, which in a group without empty choice refuses unless it finds another toggle
    // already on.
    setIsOnWithoutNotify(on);
    if (on && group) group->notifyOn(*this);
    onValueChanged.Invoke(on);
}

void Toggle::OnEnable() {
    // isOn can be written directly, without a setter, so the mark is brought in line when the
    // toggle is enabled.
    if (graphic) graphic->object().SetActive(isOn);
}

void Toggle::pointerUp(glm::vec2, bool over) {
    if (over && interactable) setIsOn(!isOn);
}

void Slider::setValue(float v) {
    // The ends may be given in reverse order, but std::clamp needs the lower one first.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    // An unchanged value leaves before the fill and the event, so repeated drags at one spot stay
    // silent.
    if (v == value) return;
    value = v;
    // The fill grows by moving its right anchor to the fraction reached: 15 in a range of 10 to 20
    // puts it at 0.5 of the parent's width.
    if (RectTransform* fill = fillRect.get()) fill->anchorMax.x = normalizedValue();
    onValueChanged.Invoke(value);
}

float Slider::normalizedValue() const {
    // An empty range gives 0 rather than a division by zero. A reversed range works too: 7.5
    // between 10 and 0 is -2.5 / -10 = 0.25.
    return maxValue == minValue ? 0.0f : (value - minValue) / (maxValue - minValue);
}

namespace {
// Position along a control's axis, 0..1, from a canvas-space point and the control's placement.
float along(SceneObject& o, glm::vec2 canvasPos, SliderDirection dir) {
    auto* ui = o.scene().findSystem<UiSystem>();
    if (!ui) return 0.0f;
    // The screen size here must be the one canvasPos was computed with, or the point and the rect
    // are in different scales. An element with no placement reads as 0.
    auto p = ui->placementOf(o, Engine::current().input().screenSize());
    if (!p) return 0.0f;
    // This is the axis-aligned box in canvas space, so the rotation of a control does not turn the
    // axis it is measured along.
    const Rect& r = p->canvasRect;
    // The floor keeps a control with no width or height from dividing by zero.
    const glm::vec2 size = glm::max(r.size(), glm::vec2(1e-3f));
    const glm::vec2 t = glm::clamp((canvasPos - r.min) / size, glm::vec2(0.0f), glm::vec2(1.0f));
    // Canvas y points up, so bottom to top is t.y as it stands. For a rect from x 100 to 300, a
    // point at 150 gives 0.25 left to right and 0.75 right to left.
    switch (dir) {
        case SliderDirection::LeftToRight:
            return t.x;
        case SliderDirection::RightToLeft:
            return 1.0f - t.x;
        case SliderDirection::BottomToTop:
            return t.y;
        case SliderDirection::TopToBottom:
            return 1.0f - t.y;
    }
    return t.x;
}
}  // namespace

void Slider::pointerDrag(glm::vec2 p) {
    if (!interactable) return;
    // A quarter of the way along a 10 to 20 range gives 12.5, which setValue turns into 13 when
    // wholeNumbers is set.
    setValue(minValue + (maxValue - minValue) * along(object(), p, direction));
}

void Scrollbar::setValue(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    // Steps count the stops including both ends: with 5 of them 0.6 becomes round(2.4) / 4 = 0.5.
    // A count of 0 or 1 leaves the value continuous.
    if (numberOfSteps > 1)
        v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
    if (v == value) return;
    value = v;
    onValueChanged.Invoke(value);
}

void Scrollbar::pointerDrag(glm::vec2 p) {
    if (interactable) setValue(along(object(), p, direction));
}

namespace {
// Counts characters by skipping continuation bytes (10xxxxxx), so a two-byte "é" counts once.
size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

// The caret is a byte offset into the UTF-8 text, not a character index. This marks only the field
// itself; UiSystem must also hold it in focusedRef_ for typed text to arrive.
void InputField::focus() {
    focused_ = true;
    caret_ = text.size();
}

void InputField::setText(const std::string& t) {
    if (t == text) return;
    text = t;
    // A shorter text may end before the old caret, so the caret is pulled back to its end.
    caret_ = std::min(caret_, text.size());
    if (textComponent) textComponent->text = text;
    onValueChanged.Invoke(text);
}

void InputField::typeText(const std::string& utf8) {
    if (!interactable) return;
    // Edits are collected in a copy and handed to setText once, so a batch of characters fires a
    // single onValueChanged.
    std::string next = text;
    for (size_t i = 0; i < utf8.size();) {
        // Take one whole UTF-8 sequence at a time so a limit never cuts a character in half.
        size_t len = 1;
        // The lead byte tells the sequence length: 0xC3 starts two bytes, 0xE2 three, 0xF0 four. A
        // stray continuation byte is taken as one byte, so the loop still advances.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // A sequence cut short at the end of the input is taken as far as it goes.
        len = std::min(len, utf8.size() - i);
        // The limit is in characters, and 0 or less means none. Reaching it drops the rest of the
        // input.
        if (characterLimit > 0 && utf8Length(next) >= static_cast<size_t>(characterLimit)) break;
        const std::string ch = utf8.substr(i, len);
        // Line breaks are left out, so typing cannot add a second line.
        if (ch != "\n" && ch != "\r") {
            next.insert(std::min(caret_, next.size()), ch);
            // next has already grown, so its size less len is the length before the insert. In
            // "ab" with the caret at 1, a two-byte character moves the caret to min(1, 2) + 2 = 3.
            caret_ = std::min(caret_, next.size() - len) + len;
        }
        i += len;
    }
    // An onValueChanged handler may replace the text and move the caret, so the wanted position is
    // kept and then limited to whatever text is left.
    const size_t keep = caret_;
    setText(next);
    caret_ = std::min(keep, text.size());
}

void InputField::backspace() {
    if (caret_ == 0 || text.empty()) return;
    // Steps back to the start of the character. In "aé" with the caret at 3, byte 2 is a
    // continuation byte, so start becomes 1 and both bytes go.
    size_t start = caret_ - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::string next = text;
    next.erase(start, caret_ - start);
    caret_ = start;
    setText(next);
    caret_ = start;
}

void InputField::endEdit() {
    if (!focused_) return;
    // Cleared before the event, so a handler that calls endEdit again returns at once and
    // onEndEdit fires once per edit.
    focused_ = false;
    onEndEdit.Invoke(text);
}

void InputField::pointerUp(glm::vec2, bool over) {
    // Focus comes on release, not on press. UiSystem sees focused() right after this call and
    // adopts the field.
    if (over && interactable) focus();
}

// ---- layout -------------------------------------------------------------------------------------

namespace {

glm::mat3 translate2(glm::vec2 t) {
    glm::mat3 m(1.0f);
    // GLM matrices are indexed by column, so the translation goes in the third one.
    m[2] = glm::vec3(t, 1.0f);
    return m;
}

// Works in two modes: with `out` set it collects every placed element, and with `only` and `found`
// set it looks for a single object and records just that one.
struct Walker {
    glm::vec2 screen;
    std::vector<UiElementPlacement>* out;
    const SceneObject* only = nullptr;
    std::optional<UiElementPlacement>* found = nullptr;
    bool inactiveToo = false;

    // `parentRect` is the parent's rect in the parent's own space (pivot at the origin).
    void visit(SceneObject& o, Canvas& canvas, float scale, const glm::mat3& parentToCanvas,
               Rect parentRect) {
        // Returning here skips the whole subtree, not just this object.
        if (!inactiveToo && !o.activeInHierarchy()) return;
        auto* rt = o.GetComponent<RectTransform>();
        glm::mat3 toCanvas = parentToCanvas;
        // An object without a RectTransform is transparent to layout: its children are placed
        // against the rect and matrix it was given.
        Rect ownRect = parentRect;
        if (rt) {
            glm::vec2 anchorMin = rt->anchorMin, anchorMax = rt->anchorMax, pivot = rt->pivot;
            glm::vec2 sizeDelta = rt->sizeDelta, position = glm::vec2(o.localPosition());
            // The portrait values replace all five inputs together, while scale and rotation still
            // come from the object.
            if (const auto* tall = o.GetComponent<PortraitLayout>(); tall && tall->appliesTo(screen)) {
                anchorMin = tall->anchorMin;
                anchorMax = tall->anchorMax;
                pivot = tall->pivot;
                sizeDelta = tall->sizeDelta;
                position = tall->position;
            }
            const glm::vec2 psize = parentRect.size();
            // Worked in one axis: for a parent from 0 to 400, anchors 0.25 and 0.75, sizeDelta
            // -20, pivot 0.5 and position 10, the anchors lie at 100 and 300, the size is 180 and
            // the pivot lands at 210, so the element spans 120 to 300.
            const glm::vec2 aMin = parentRect.min + psize * anchorMin;
            const glm::vec2 aMax = parentRect.min + psize * anchorMax;
            const glm::vec2 size = (aMax - aMin) + sizeDelta;
            const glm::vec2 pivotPos = aMin + (aMax - aMin) * pivot + position;
            const glm::vec3 s = o.localScale();
            const float angle = glm::eulerAngles(o.localRotation()).z;
            const float c = std::cos(angle), sn = std::sin(angle);
            glm::mat3 rs(1.0f);
            // Columns of rotation times scale: a point is scaled first, then turned. Both act
            // about the pivot, because ownRect puts the pivot at the origin.
            rs[0] = glm::vec3(c * s.x, sn * s.x, 0.0f);
            rs[1] = glm::vec3(-sn * s.y, c * s.y, 0.0f);
            toCanvas = parentToCanvas * translate2(pivotPos) * rs;
            ownRect = {-size * pivot, size * (glm::vec2(1.0f) - pivot)};
            UiElementPlacement p;
            p.object = &o;
            p.canvas = &canvas;
            p.toCanvas = toCanvas;
            p.localRect = ownRect;
            p.scale = scale;
            // The box starts inside out so the first corner sets both ends. All four corners are
            // needed, since under rotation any of them can be the extreme.
            glm::vec2 lo(1e30f), hi(-1e30f);
            for (glm::vec2 corner : {ownRect.min, ownRect.max, glm::vec2(ownRect.min.x, ownRect.max.y),
                                     glm::vec2(ownRect.max.x, ownRect.min.y)}) {
                const glm::vec2 q = glm::vec2(toCanvas * glm::vec3(corner, 1.0f));
                lo = glm::min(lo, q);
                hi = glm::max(hi, q);
            }
            p.canvasRect = {lo, hi};
            // Flipping y swaps the ends: on a 600 pixel high screen at scale 2, canvas y 50 to 100
            // becomes screen y 400 to 500, with the top from hi.y.
            p.screenRect = {{lo.x * scale, screen.y - hi.y * scale}, {hi.x * scale, screen.y - lo.y * scale}};
            if (only == &o && found) {
                *found = p;
                return;
            }
            // Added before its children, which makes the list run from back to front; hitTest
            // depends on that order.
            if (out) out->push_back(p);
        }
        for (SceneObject* ch : o.children()) visit(*ch, canvas, scale, toCanvas, ownRect);
    }
};

// Gathers canvases without a parent, then those with no canvas above them. One nested in another
// canvas is left out, because its object is reached while walking the outer one.
std::vector<Canvas*> sortedCanvases(const Scene& scene, bool inactiveToo = false) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene.findComponents<Canvas>(inactiveToo))
        if ((inactiveToo || c->isActiveAndEnabled()) && !c->object().parent()) canvases.push_back(c);
    // Also canvases nested under non-UI objects.
    for (Canvas* c : scene.findComponents<Canvas>(inactiveToo))
        if ((inactiveToo || c->isActiveAndEnabled()) && c->object().parent() &&
            !c->object().parent()->GetComponentInParent<Canvas>())
            canvases.push_back(c);
    // Stability keeps canvases of equal sortingOrder in the order they were gathered.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

void walkCanvas(Walker& w, Canvas& c) {
    const float scale = c.scaleFactor(w.screen);
    // The canvas measures the screen in its own units: 1600x1200 pixels at scale 2 is 800x600. The
    // walk starts at the children, so the canvas object itself gets no placement.
    const Rect canvasRect{{0.0f, 0.0f}, w.screen / scale};
    SceneObject& root = c.object();
    // The canvas object fills the screen; its children are placed against that.
    for (SceneObject* ch : root.children()) w.visit(*ch, c, scale, glm::mat3(1.0f), canvasRect);
}

}  // namespace

std::vector<UiElementPlacement> UiSystem::layout(glm::vec2 screen, bool includeInactive) const {
    std::vector<UiElementPlacement> out;
    Walker w{screen, &out};
    w.inactiveToo = includeInactive;
    for (Canvas* c : sortedCanvases(scene_, includeInactive)) walkCanvas(w, *c);
    return out;
}

std::optional<UiElementPlacement> UiSystem::placementOf(const SceneObject& o, glm::vec2 screen) const {
    std::optional<UiElementPlacement> found;
    Walker w{screen, nullptr, &o, &found};
    Canvas* canvas = o.GetComponentInParent<Canvas>();
    // Inactive elements have no placement here, unlike layout(), which can be asked to include
    // them.
    if (!canvas || !o.activeInHierarchy()) return std::nullopt;
    walkCanvas(w, *canvas);
    return found;
}

SceneObject* UiSystem::hitTest(glm::vec2 screenPos, glm::vec2 screen) const {
    const auto all = layout(screen);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* g = it->object->GetComponent<Graphic>();
        // Elements that are not raycast targets let the pointer through to whatever lies behind
        // them.
        if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
        // Test in the element's own space so rotated and scaled elements hit where they are drawn.
        const glm::vec2 cpos(screenPos.x / it->scale, (screen.y - screenPos.y) / it->scale);
        const glm::mat3 inv = glm::inverse(it->toCanvas);
        if (!std::isfinite(inv[0][0])) continue;  // scaled to nothing
        if (it->localRect.contains(glm::vec2(inv * glm::vec3(cpos, 1.0f)))) return it->object;
    }
    return nullptr;
}

// p must come from a layout at the current input screen size, since its scale is used with that
// height.
glm::vec2 UiSystem::toCanvasUnits(glm::vec2 screenPos, const UiElementPlacement& p) const {
    const glm::vec2 screen = Engine::current().input().screenSize();
    return {screenPos.x / p.scale, (screen.y - screenPos.y) / p.scale};
}

namespace {
// The control that takes a press on `hit`: the nearest interactable control or trigger above it.
SceneObject* handlerFor(SceneObject* hit) {
    // Climbing lets a press on a label inside a button reach the button. On each object the first
    // enabled control or trigger in component order decides.
    for (SceneObject* o = hit; o; o = o->parent()) {
        // The search ends at the canvas, so components on the canvas object or above it do not
        // take presses.
        if (o->GetComponent<Canvas>()) return nullptr;
        for (auto& c : o->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* s = dynamic_cast<Selectable*>(c.get())) {
                if (s->interactable) return o;
                return nullptr;  // a disabled control swallows the press
            }
            if (dynamic_cast<EventTrigger*>(c.get())) return o;
        }
    }
    return nullptr;
}
}  // namespace

void UiSystem::pointerEvent(const PointerEvent& e, glm::vec2 screen) {
    auto pressIt =
        std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.pointer == e.id; });
    const auto canvasPos = [&](SceneObject& o) {
        Canvas* c = o.GetComponentInParent<Canvas>();
        const float scale = c ? c->scaleFactor(screen) : 1.0f;
        return glm::vec2(e.position.x / scale, (screen.y - e.position.y) / scale);
    };
    const auto trigger = [&](SceneObject& o, Event<>& (*pick)(EventTrigger&)) {
        for (EventTrigger* t : o.GetComponents<EventTrigger>()) {
            if (!t->isActiveAndEnabled()) continue;
            // Both positions are stored before the event fires, because the event carries no
            // arguments and handlers read them from the trigger.
            t->position = canvasPos(o);
            t->screenPosition = e.position;
            pick(*t).Invoke();
        }
    };
    // Ends a press, whether released normally or lost. `over` tells the controls if it counts as a
    // click, and the order is pointerUp, onPointerUp, then onEndDrag if the pointer moved.
    const auto lift = [&](const Press& press, SceneObject& target, bool over) {
        for (Selectable* s : target.GetComponents<Selectable>()) {
            s->pressed_ = false;
            s->pointerUp(canvasPos(target), over);
        }
        if (auto* f = target.GetComponent<InputField>(); f && f->focused()) focusedRef_ = f;
        trigger(target, [](EventTrigger& t) -> Event<>& { return t.onPointerUp; });
        if (press.dragged) {
            for (EventTrigger* t : target.GetComponents<EventTrigger>()) t->dragging = false;
            trigger(target, [](EventTrigger& t) -> Event<>& { return t.onEndDrag; });
        }
    };
    switch (e.type) {
        case PointerEvent::Down: {
            if (pressIt != presses_.end()) {
                // Its lift was lost (focus went elsewhere mid-press): end that press without a click,
                // or a held button or wheel would stay held.
                const Press stale = *pressIt;
                // The press was copied because lift still needs it, and it is erased before
                // handlers run so that events they send do not find it again.
                presses_.erase(pressIt);
                if (SceneObject* o = stale.object.get()) lift(stale, *o, false);
            }
            // Tested after the stale press is lifted, as its handlers may have changed what lies
            // under the pointer.
            SceneObject* target = handlerFor(hitTest(e.position, screen));
            // A press anywhere else ends editing of the focused field.
            if (InputField* f = focusedRef_.get(); f && (!target || &f->object() != target)) {
                focusedRef_.reset();
                f->endEdit();
            }
            if (!target) return;
            presses_.push_back({e.id, target, false});
            for (Selectable* s : target->GetComponents<Selectable>()) {
                s->pressed_ = true;
                s->pointerDown(canvasPos(*target));
            }
            trigger(*target, [](EventTrigger& t) -> Event<>& { return t.onPointerDown; });
            break;
        }
        case PointerEvent::Move: {
            // Moves without a press are ignored, so there is no hover handling here.
            if (pressIt == presses_.end()) return;
            SceneObject* target = pressIt->object.get();
            // The object may have gone since the press began; its reference then reads as null.
            if (!target) return;
            // Any move counts as a drag, with no minimum distance. pressIt is not used after this
            // line, since the handlers below may change presses_.
            pressIt->dragged = true;
            for (Selectable* s : target->GetComponents<Selectable>()) s->pointerDrag(canvasPos(*target));
            for (EventTrigger* t : target->GetComponents<EventTrigger>()) t->dragging = true;
            trigger(*target, [](EventTrigger& t) -> Event<>& { return t.onDrag; });
            break;
        }
        case PointerEvent::Up: {
            if (pressIt == presses_.end()) return;
            const Press press = *pressIt;
            presses_.erase(pressIt);
            SceneObject* target = press.object.get();
            // The release is over the target when a fresh hit test resolves to the same handler,
            // so lifting on a child label still clicks. A target now covered or no longer
            // interactable does not.
            if (target) lift(press, *target, handlerFor(hitTest(e.position, screen)) == target);
            break;
        }
    }
}

void UiSystem::dispatch(Input& input) {
    input.takeQueuedPointerEvents();
    const glm::vec2 screen = input.screenSize();
    // Pointer events go first, so a tap that focuses a field also gets this frame's typed text.
    for (const PointerEvent& e : input.pointerEvents()) pointerEvent(e, screen);
    if (InputField* f = focusedRef_.get()) {
        // A field hidden or disabled while being edited still ends its edit, so onEndEdit is
        // delivered.
        if (!f->isActiveAndEnabled()) {
            focusedRef_.reset();
            f->endEdit();
            return;
        }
        if (!input.typedText().empty()) f->typeText(input.typedText());
        if (input.GetKeyDown(Key::Backspace)) f->backspace();
        if (input.GetKeyDown(Key::Return)) {
            // The reference is cleared first so that an onEndEdit handler can focus another field
            // without that being undone.
            focusedRef_.reset();
            f->endEdit();
        }
    }
}

void UiSystem::focus(InputField& field) {
    InputField* was = focusedRef_.get();
    // Focusing the field already being edited changes nothing, so its caret stays put.
    if (was == &field && field.focused()) return;
    // The old field ends its edit before the new one starts, so its onEndEdit runs first.
    if (was) was->endEdit();
    field.focus();
    focusedRef_ = &field;
}

// Finds the screen point at the centre of the named element and returns it only if a press there
// would hit the element. Otherwise the result is empty and `why`, when given, receives the reason.
std::optional<glm::vec2> UiSystem::clickPoint(const std::string& objectName, glm::vec2 screen,
                                              std::string* why) {
    SceneObject* o = scene_.find(objectName);
    const auto fail = [&](const std::string& reason) -> std::optional<glm::vec2> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!o) return fail("no active object named \"" + objectName + "\"");
    auto p = placementOf(*o, screen);
    if (!p) return fail("\"" + objectName + "\" is not a UI element on an active canvas");
    // The centre is taken in local space and sent through the matrix, so rotation and scale are
    // included.
    const glm::vec2 centre = glm::vec2(p->toCanvas * glm::vec3(p->localRect.center(), 1.0f));
    const glm::vec2 at(centre.x * p->scale, screen.y - centre.y * p->scale);
    // A finger cannot reach what is parked off screen (a panel still waiting to slide in).
    if (at.x < 0 || at.y < 0 || at.x > screen.x || at.y > screen.y)
        return fail("\"" + objectName + "\" is off screen");
    SceneObject* hit = hitTest(at, screen);
    SceneObject* handler = handlerFor(hit);
    // Accepted are a hit on the object, on one of its descendants, or on something whose handler
    // is the object.
    if (!hit || (hit != o && !hit->isChildOf(*o) && handler != o))
        return fail("\"" + objectName + "\" is covered by " +
                    (hit ? hit->path() : std::string("nothing clickable")));
    return at;
}

// Sends a press and a release at the same point with no move between, so no drag events fire. True
// means the events were sent, not that the control reacted: a control that is not interactable
// swallows them and the result is still true.
bool UiSystem::click(const std::string& objectName, glm::vec2 screen, std::string* why) {
    auto at = clickPoint(objectName, screen, why);
    if (!at) return false;
    pointerEvent({PointerEvent::Down, 9, *at}, screen);
    // The point was computed before the press, so a target that its press handlers move away may
    // not count as clicked.
    pointerEvent({PointerEvent::Up, 9, *at}, screen);
    return true;
}

// Runs once; later calls return at the guard. The strings are the names by which the registry
// knows types, fields and enum values, so renaming one also affects data that refers to it.
void registerUiComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& reg = ComponentRegistry::global();
    reg.enumeration<ScaleMode>("ScaleMode", {{"ConstantPixelSize", ScaleMode::ConstantPixelSize},
                                             {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}});
    reg.enumeration<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                               {"UpperCenter", TextAnchor::UpperCenter},
                                               {"UpperRight", TextAnchor::UpperRight},
                                               {"MiddleLeft", TextAnchor::MiddleLeft},
                                               {"MiddleCenter", TextAnchor::MiddleCenter},
                                               {"MiddleRight", TextAnchor::MiddleRight},
                                               {"LowerLeft", TextAnchor::LowerLeft},
                                               {"LowerCenter", TextAnchor::LowerCenter},
                                               {"LowerRight", TextAnchor::LowerRight}});
    reg.enumeration<ImageType>(
        "ImageType",
        {{"Simple", ImageType::Simple}, {"Sliced", ImageType::Sliced}, {"Filled", ImageType::Filled}});
    reg.enumeration<FillMethod>("FillMethod", {{"Horizontal", FillMethod::Horizontal},
                                               {"Vertical", FillMethod::Vertical},
                                               {"Radial90", FillMethod::Radial90},
                                               {"Radial180", FillMethod::Radial180},
                                               {"Radial360", FillMethod::Radial360}});
    reg.enumeration<SliderDirection>("SliderDirection", {{"LeftToRight", SliderDirection::LeftToRight},
                                                         {"RightToLeft", SliderDirection::RightToLeft},
                                                         {"BottomToTop", SliderDirection::BottomToTop},
                                                         {"TopToBottom", SliderDirection::TopToBottom}});
    // Position is not listed, since it lives in the object's local position.
    reg.add<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("sizeDelta", &RectTransform::sizeDelta);
    reg.add<PortraitLayout>("PortraitLayout")
        .field("anchorMin", &PortraitLayout::anchorMin)
        .field("anchorMax", &PortraitLayout::anchorMax)
        .field("pivot", &PortraitLayout::pivot)
        .field("sizeDelta", &PortraitLayout::sizeDelta)
        .field("position", &PortraitLayout::position)
        .field("maxAspect", &PortraitLayout::maxAspect)
        .validate([](PortraitLayout& p, LoadContext& ctx) {
            // The walker reads a PortraitLayout only on objects that have a RectTransform, so
            // without one it would do nothing.
            if (!p.object().GetComponent<RectTransform>())
                ctx.error("a PortraitLayout needs a RectTransform");
            if (p.maxAspect > 0.0f) return;
            // The path points the error at this field and is cleared afterwards so later errors do
            // not inherit it.
            ctx.fieldPath = {"maxAspect"};
            ctx.error("must be above 0");
            ctx.fieldPath.clear();
        });
    reg.add<Canvas>("Canvas")
        .field("scaleMode", &Canvas::scaleMode)
        .field("referenceResolution", &Canvas::referenceResolution)
        .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .field("sortingOrder", &Canvas::sortingOrder);
    reg.add<Text>("Text")
        .field("color", &Text::color)
        .field("raycastTarget", &Text::raycastTarget)
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold)
        .field("wrap", &Text::wrap);
    reg.add<Image>("Image")
        .field("color", &Image::color)
        .field("raycastTarget", &Image::raycastTarget)
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillAmount", &Image::fillAmount)
        .field("cornerRadius", &Image::cornerRadius);
    reg.add<Button>("Button")
        .field("interactable", &Button::interactable)
        .field("targetGraphic", &Button::targetGraphic)
        .field("normalColor", &Button::normalColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("onClick", &Button::onClick);
    reg.add<ToggleGroup>("ToggleGroup").field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
    // Fields bind to the members rather than to the setters, so filling them in fires no
    // onValueChanged; OnEnable then brings the mark in line with isOn.
    reg.add<Toggle>("Toggle")
        .field("interactable", &Toggle::interactable)
        .field("targetGraphic", &Toggle::targetGraphic)
        .field("isOn", &Toggle::isOn)
        .field("group", &Toggle::group)
        .field("graphic", &Toggle::graphic)
        .field("onValueChanged", &Toggle::onValueChanged);
    reg.add<Slider>("Slider")
        .field("interactable", &Slider::interactable)
        .field("targetGraphic", &Slider::targetGraphic)
        .field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("value", &Slider::value)
        .field("wholeNumbers", &Slider::wholeNumbers)
        .field("direction", &Slider::direction)
        .field("fillRect", &Slider::fillRect)
        .field("onValueChanged", &Slider::onValueChanged);
    reg.add<Scrollbar>("Scrollbar")
        .field("interactable", &Scrollbar::interactable)
        .field("value", &Scrollbar::value)
        .field("size", &Scrollbar::size)
        .field("numberOfSteps", &Scrollbar::numberOfSteps)
        .field("direction", &Scrollbar::direction)
        .field("onValueChanged", &Scrollbar::onValueChanged);
    reg.add<InputField>("InputField")
        .field("interactable", &InputField::interactable)
        .field("text", &InputField::text)
        .field("characterLimit", &InputField::characterLimit)
        .field("textComponent", &InputField::textComponent)
        .field("placeholder", &InputField::placeholder)
        .field("onValueChanged", &InputField::onValueChanged)
        .field("onEndEdit", &InputField::onEndEdit);
    reg.add<EventTrigger>("EventTrigger")
        .field("onPointerDown", &EventTrigger::onPointerDown)
        .field("onDrag", &EventTrigger::onDrag)
        .field("onEndDrag", &EventTrigger::onEndDrag)
        .field("onPointerUp", &EventTrigger::onPointerUp);
}

}  // namespace ts
