#pragma once
// User-interface element models (no drawing here): rectangles with anchors under a scaling canvas,
// texts, images, buttons, toggles, sliders, scroll bars, input fields and pointer triggers, plus the
// per-scene event system that hit-tests pointers against them in draw order.
#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"

namespace ts {

struct Rect {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// The element's placement. Its anchored position is the object's local position (x, y), so
// tweens of local position slide UI elements; local scale scales around the pivot.
class RectTransform : public Component {
  public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f};
    glm::vec2 sizeDelta{100.0f, 100.0f};

    glm::vec2 anchoredPosition() const;
    void setAnchoredPosition(glm::vec2 p);
};

// A second placement of the element for windows taller than wide (a phone held upright), used in
// place of its RectTransform's and its object's position there. Layout picks one per window shape,
// so what is drawn, what is hit and what tests measure always agree. Fields left out take the
// RectTransform's defaults. An element that slides by tweening its position keeps one placement.
class PortraitLayout : public Component {
  public:
    glm::vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f};
    glm::vec2 sizeDelta{100.0f, 100.0f};
    glm::vec2 position{0.0f};  // the anchored position
    float maxAspect = 1.0f;    // used while width / height is below this

    bool appliesTo(glm::vec2 screen) const {
        return isActiveAndEnabled() && screen.y > 0.0f && screen.x / screen.y < maxAspect;
    }
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

// Root of a UI tree. Canvas units are reference pixels, origin bottom-left, y up.
class Canvas : public Component {
  public:
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    glm::vec2 referenceResolution{1920.0f, 1080.0f};
    float matchWidthOrHeight = 0.5f;  // 0 = match width, 1 = match height (log blend between)
    int sortingOrder = 0;

    float scaleFactor(glm::vec2 screen) const;
};

class Graphic : public Component {
  public:
    Color color{1.0f};
    bool raycastTarget = true;
};

// Text alignment as the nine positions, upper-left first (0) to lower-right (8).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 32.0f;  // reference pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
  public:
    std::string sprite;  // sprite name; empty draws a plain rectangle of `color`
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    float cornerRadius = 0.0f;  // reference pixels
};

// Base of the controls: interactable flag and the tint of its graphic per state.
class Selectable : public Component {
  public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color normalColor{1.0f}, pressedColor{0.78f, 0.78f, 0.78f, 1.0f},
        disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool pressed() const { return pressed_; }
    // The colour a renderer multiplies the target graphic by.
    Color tint() const { return !interactable ? disabledColor : pressed_ ? pressedColor : normalColor; }

    virtual void pointerDown(glm::vec2 /*canvasPos*/) {}
    virtual void pointerDrag(glm::vec2 /*canvasPos*/) {}
    virtual void pointerUp(glm::vec2 /*canvasPos*/, bool /*over*/) {}

  private:
    friend class UiSystem;
    bool pressed_ = false;
};

class Button : public Selectable {
  public:
    Event<> onClick;
    void pointerUp(glm::vec2, bool over) override;
};

class Toggle;
class ToggleGroup : public Component {
  public:
    bool allowSwitchOff = false;
    // Turns the other toggles of the group off when one is turned on.
    void notifyOn(Toggle& on);
    bool anyOn() const;
    std::vector<Toggle*> toggles() const;
};

class Toggle : public Selectable {
  public:
    bool isOn = false;
    Ref<ToggleGroup> group;
    Ref<Graphic> graphic;  // shown while on
    Event<bool> onValueChanged;

    void setIsOn(bool on);  // raises onValueChanged when the value changes
    void setIsOnWithoutNotify(bool on);
    void OnEnable() override;
    void pointerUp(glm::vec2, bool over) override;
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
  public:
    float minValue = 0.0f, maxValue = 1.0f, value = 0.0f;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    Ref<RectTransform> fillRect;
    Event<float> onValueChanged;

    void setValue(float v);
    float normalizedValue() const;
    void pointerDown(glm::vec2 p) override { pointerDrag(p); }
    void pointerDrag(glm::vec2 p) override;
};

class Scrollbar : public Selectable {
  public:
    float value = 0.0f;  // 0..1
    float size = 0.2f;   // handle size, 0..1
    int numberOfSteps = 0;
    SliderDirection direction = SliderDirection::LeftToRight;
    Event<float> onValueChanged;

    void setValue(float v);
    void pointerDown(glm::vec2 p) override { pointerDrag(p); }
    void pointerDrag(glm::vec2 p) override;
};

class InputField : public Selectable {
  public:
    std::string text;
    int characterLimit = 0;  // 0 = no limit; counted in characters, not bytes
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    Event<std::string> onValueChanged;
    Event<std::string> onEndEdit;

    bool focused() const { return focused_; }
    size_t caret() const { return caret_; }  // byte offset in `text`
    void focus();
    void typeText(const std::string& utf8);
    void backspace();
    void endEdit();
    void setText(const std::string& t);
    void pointerUp(glm::vec2, bool over) override;

  private:
    bool focused_ = false;
    size_t caret_ = 0;
};

// Pointer callbacks for a free-form control (the steering wheel): position of the last event is
// readable in the handlers through `position`, in canvas units.
class EventTrigger : public Component {
  public:
    Event<> onPointerDown;
    Event<> onDrag;
    Event<> onEndDrag;
    Event<> onPointerUp;
    glm::vec2 position{0.0f};
    glm::vec2 screenPosition{0.0f};
    bool dragging = false;
};

// Where each element sits on screen, computed per query (cheap at UI sizes).
struct UiElementPlacement {
    SceneObject* object = nullptr;
    Canvas* canvas = nullptr;
    Rect canvasRect;           // axis-aligned bounds in canvas units
    Rect screenRect;           // in window pixels, origin top-left
    glm::mat3 toCanvas{1.0f};  // element space (pivot at origin) to canvas units, with scale and rotation
    Rect localRect;            // the element's rect in its own space
    float scale = 1.0f;        // canvas units to pixels
};

class UiSystem : public SceneSystem {
  public:
    explicit UiSystem(Scene& scene) : scene_(scene) {}

    // Every active element of every canvas in draw order (back to front); with `includeInactive`,
    // the hidden ones too, where they would sit if shown.
    std::vector<UiElementPlacement> layout(glm::vec2 screen, bool includeInactive = false) const;
    std::optional<UiElementPlacement> placementOf(const SceneObject& o, glm::vec2 screen) const;
    // The topmost active raycast target under a window position, or null.
    SceneObject* hitTest(glm::vec2 screenPos, glm::vec2 screen) const;
    // True when the pointer is over any UI element (the world and camera drag ignore it then).
    bool pointerOverUi(glm::vec2 screenPos, glm::vec2 screen) const { return hitTest(screenPos, screen); }

    // Feeds this frame's pointer and text input to the elements.
    void dispatch(Input& input);
    // Headless helper: presses and releases the pointer at the centre of the named active object.
    // Returns false (with the reason) when it is not on screen or something else is on top of it.
    bool click(const std::string& objectName, glm::vec2 screen, std::string* why = nullptr);
    // Where a click on the named object lands, or nothing (with the reason) when it cannot.
    std::optional<glm::vec2> clickPoint(const std::string& objectName, glm::vec2 screen,
                                        std::string* why = nullptr);

    InputField* focusedField() const { return focusedRef_.get(); }
    // Gives a field the keyboard, as a tap on it would (a dialogue that asks for text at once).
    void focus(InputField& field);

  private:
    struct Press {
        int pointer;
        Ref<SceneObject> object;  // the control or trigger that took the press
        bool dragged = false;
    };
    void pointerEvent(const PointerEvent& e, glm::vec2 screen);
    glm::vec2 toCanvasUnits(glm::vec2 screenPos, const UiElementPlacement& p) const;

    Scene& scene_;
    std::vector<Press> presses_;
    Ref<InputField> focusedRef_;
};

void registerUiComponents();

}  // namespace ts
