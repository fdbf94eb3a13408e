/*
 * Holds the input state that the game reads during a frame. Feed calls first hand a record of
 * themselves to the tap, then update what is held and set flags for what changed, and endFrame()
 * clears those flags. Keyboard and pad are stored apart and merged into one set of keys for the
 * menus, while the driving actions read the separate states through the bindings. A recorded call
 * goes back in through apply(), which uses the same feed calls.
 */
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace ts {
namespace {

// A stick pushed past half way presses its arrow key; it lets go only nearer the centre, so a
// thumb resting at the edge does not flicker the key.
constexpr float kStickPress = 0.5f;
constexpr float kStickRelease = 0.35f;

// Rescales so the value leaves the zone at 0 instead of jumping. With a zone of 0.05, 0.05 gives
// 0, 0.525 gives 0.5 and 1 gives 1; the sign is kept.
float deadZone(float v, float zone) {
    const float m = std::abs(v);
    if (m <= zone) return 0.0f;
    return std::copysign((m - zone) / (1.0f - zone), v);
}

}  // namespace

// Flags are set only when the merged state changes. If the keyboard holds Up and the D-pad joins
// in, there is no second down, and the up comes when both have let go.
void Input::setHeld(Key k) {
    const bool now = kbHeld_[idx(k)] || padKeyHeld_[idx(k)];
    if (now && !held_[idx(k)]) down_[idx(k)] = true;
    if (!now && held_[idx(k)]) up_[idx(k)] = true;
    held_[idx(k)] = now;
}

void Input::keyDown(Key k) {
    // Must be a named local that lives to the end of the call: while it exists, feed calls made
    // from inside this one are not handed to the tap.
    Tapped t(*this, {InputRecord::KeyDown, static_cast<std::uint8_t>(k)});
    // A repeated down for a key already held is not a new press.
    if (!kbHeld_[idx(k)]) kbDown_[idx(k)] = true;
    kbHeld_[idx(k)] = true;
    setHeld(k);
}

// The down flag stays set, so a key pressed and released within one frame still counts as pressed
// in actionDown().
void Input::keyUp(Key k) {
    Tapped t(*this, {InputRecord::KeyUp, static_cast<std::uint8_t>(k)});
    kbHeld_[idx(k)] = false;
    setHeld(k);
}

// Goes by key value, not by time, when several went down; the key with value 0 is not reported.
std::optional<Key> Input::firstKeyDown() const {
    for (size_t i = 1; i < kbDown_.size(); ++i)
        if (kbDown_[i]) return static_cast<Key>(i);
    return std::nullopt;
}

// Appends in the order fed. Until this runs, pointerEvents() does not show new events, although
// pointerHeld() and pointerPosition() already do.
void Input::takeQueuedPointerEvents() {
    events_.insert(events_.end(), queued_.begin(), queued_.end());
    queued_.clear();
}

void Input::pointer(PointerEvent e) {
    Tapped t(*this, {InputRecord::Pointer, static_cast<std::uint8_t>(e.type), e.id, {e.position, 0.0f}});
    queued_.push_back(e);
    // An event with an id outside the tracked range is still queued for readers; it just has no
    // held state or position here.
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
    // Both keys together cancel out to an upright device.
    if (held_[idx(Key::TiltLeft)]) x -= 0.5f;
    if (held_[idx(Key::TiltRight)]) x += 0.5f;
    return {x, -1.0f, 0.0f};
}

// ---- gamepad ------------------------------------------------------------------------------------

void Input::padConnect() {
    Tapped t(*this, {InputRecord::PadConnect});
    // The padUp() calls run inside this one, so the tap gets only the connect; on replay the
    // connect produces the same releases again.
    if (padConnected_) {
        // Another pad takes over: nothing the old one held stays held.
        for (size_t i = 0; i < padHeld_.size(); ++i)
            if (padHeld_[i]) padUp(static_cast<PadButton>(i));
        axes_.fill(0.0f);
    }
    padConnected_ = true;
    padConnectedNow_ = true;
    // Needed after the axes are zeroed: an arrow key held by the old pad's stick would otherwise
    // stay down until the next pad event.
    updatePadKeys();
}

void Input::padDisconnect() {
    Tapped t(*this, {InputRecord::PadDisconnect});
    if (!padConnected_) return;
    // Goes through padUp() so that the game sees a release for each held button in this frame.
    for (size_t i = 0; i < padHeld_.size(); ++i)
        if (padHeld_[i]) padUp(static_cast<PadButton>(i));
    axes_.fill(0.0f);
    // Cleared before updatePadKeys(), which then reads the stick directions as 0 and lets go of
    // the arrow keys.
    padConnected_ = false;
    padDisconnectedNow_ = true;
    updatePadKeys();
}

void Input::padAxis(PadAxis a, float raw) {
    Tapped t(*this, {InputRecord::PadAxis, static_cast<std::uint8_t>(a), 0, {raw, 0.0f, 0.0f}});
    // The tap has already seen the call, so a refused value is recorded too and refused again on
    // replay. A NaN would pass through the clamp and stay in the axis.
    if (!padConnected_ || a == PadAxis::Count || !std::isfinite(raw)) return;
    const bool trigger = a == PadAxis::LeftTrigger || a == PadAxis::RightTrigger;
    // Stored without the dead zone, which is applied on reading.
    axes_[aidx(a)] = std::clamp(raw, trigger ? 0.0f : -1.0f, 1.0f);
    updatePadKeys();
}

void Input::padDown(PadButton b) {
    Tapped t(*this, {InputRecord::PadDown, static_cast<std::uint8_t>(b)});
    if (!padConnected_ || b == PadButton::Count) return;
    if (!padHeld_[pidx(b)]) padDown_[pidx(b)] = true;
    padHeld_[pidx(b)] = true;
    updatePadKeys();
}

void Input::padUp(PadButton b) {
    Tapped t(*this, {InputRecord::PadUp, static_cast<std::uint8_t>(b)});
    if (b == PadButton::Count) return;
    // Only a button that was held gives a release, so a stray up sets no flag.
    if (padHeld_[pidx(b)]) padUp_[pidx(b)] = true;
    padHeld_[pidx(b)] = false;
    updatePadKeys();
}

float Input::padAxisValue(PadAxis a) const {
    if (!padConnected_) return 0.0f;
    switch (a) {
        case PadAxis::LeftTrigger:
        case PadAxis::RightTrigger:
            return deadZone(axes_[aidx(a)], kTriggerDeadZone);
        case PadAxis::Count:
            return 0.0f;
        default:
            break;
    }
    // Sticks: a round dead zone, so a diagonal push is not cut to one axis.
    const bool left = a == PadAxis::LeftX || a == PadAxis::LeftY;
    // Both axes decide together. A push of (0.1, 0.5) has length 0.51, so x still reads about
    // 0.08, although 0.1 alone would fall inside the zone.
    const glm::vec2 v = left ? glm::vec2(axes_[aidx(PadAxis::LeftX)], axes_[aidx(PadAxis::LeftY)])
                             : glm::vec2(axes_[aidx(PadAxis::RightX)], axes_[aidx(PadAxis::RightY)]);
    const float m = glm::length(v);
    if (m <= kStickDeadZone) return 0.0f;
    // The length is above the dead zone here, so the division by m cannot be by zero. The min()
    // keeps a corner such as (1, 1) at length 1, which reads about 0.71 per axis.
    const float scale = std::min(1.0f, (m - kStickDeadZone) / (1.0f - kStickDeadZone)) / m;
    return std::clamp((a == PadAxis::LeftX || a == PadAxis::RightX ? v.x : v.y) * scale, -1.0f, 1.0f);
}

float Input::padControlValue(PadControl c) const {
    if (!padConnected_) return 0.0f;
    switch (c) {
        case PadControl::LeftTrigger:
            return padAxisValue(PadAxis::LeftTrigger);
        case PadControl::RightTrigger:
            return padAxisValue(PadAxis::RightTrigger);
        case PadControl::StickLeft:
            return std::max(0.0f, -padAxisValue(PadAxis::LeftX));
        case PadControl::StickRight:
            return std::max(0.0f, padAxisValue(PadAxis::LeftX));
        case PadControl::StickUp:  // the stick's y grows downwards
            return std::max(0.0f, -padAxisValue(PadAxis::LeftY));
        case PadControl::StickDown:
            return std::max(0.0f, padAxisValue(PadAxis::LeftY));
        case PadControl::Count:
            return 0.0f;
        default:
            // Relies on the buttons having the same values in PadControl and PadButton, so a
            // button added to one enum needs the same place in the other.
            return padHeld_[static_cast<size_t>(c)] ? 1.0f : 0.0f;
    }
}

bool Input::padControlDownNow(PadControl c) const {
    // Buttons use the press flag, so one pressed and released within a single frame still counts.
    if (static_cast<size_t>(c) < padDown_.size()) return padDown_[static_cast<size_t>(c)];
    if (c == PadControl::Count) return false;
    // Triggers and stick directions count when they cross half way since the last endFrame(). The
    // dead zone comes first: a trigger at raw 0.5 reads about 0.47 and is not yet a push.
    return padControlValue(c) >= 0.5f && lastControl_[static_cast<size_t>(c)] < 0.5f;
}

std::optional<PadControl> Input::firstPadControlDown() const {
    for (size_t i = 0; i < static_cast<size_t>(PadControl::Count); ++i)
        if (padControlDownNow(static_cast<PadControl>(i))) return static_cast<PadControl>(i);
    return std::nullopt;
}

void Input::updatePadKeys() {
    struct Stand {
        Key key;
        PadButton a, b;
        PadControl stick;  // Count: none
    };
    static constexpr Stand kStands[] = {
        {Key::Up, PadButton::DpadUp, PadButton::DpadUp, PadControl::StickUp},
        {Key::Down, PadButton::DpadDown, PadButton::DpadDown, PadControl::StickDown},
        {Key::Left, PadButton::DpadLeft, PadButton::DpadLeft, PadControl::StickLeft},
        {Key::Right, PadButton::DpadRight, PadButton::DpadRight, PadControl::StickRight},
        {Key::Return, PadButton::A, PadButton::Start, PadControl::Count},
        {Key::Escape, PadButton::B, PadButton::Back, PadControl::Count},
    };
    for (const Stand& s : kStands) {
        bool on = padHeld_[pidx(s.a)] || padHeld_[pidx(s.b)];
        if (s.stick != PadControl::Count) {
            const float v = padControlValue(s.stick);
            // True when the key was on and no button holds it now. A stick reading of 0.52 presses
            // the key, 0.4 keeps it, and 0.35 lets it go.
            const bool wasStick = padKeyHeld_[idx(s.key)] && !on;
            on = on || v >= kStickPress || (wasStick && v > kStickRelease);
        }
        // Stored before setHeld(), which reads it to merge the pad with the keyboard.
        padKeyHeld_[idx(s.key)] = on;
        setHeld(s.key);
    }
}

// ---- actions ------------------------------------------------------------------------------------

float Input::keyAction(Action a) const {
    // Reads the keyboard alone. With the merged keys, the D-pad standing in for Up in the menus
    // would also press the gas.
    for (Key k : bindings_[a].keys)
        if (kbHeld_[idx(k)]) return 1.0f;
    return 0.0f;
}

float Input::padAction(Action a) const {
    const auto& pad = bindings_[a].pad;
    return pad ? padControlValue(*pad) : 0.0f;
}

bool Input::actionDown(Action a) const {
    for (Key k : bindings_[a].keys)
        if (kbDown_[idx(k)]) return true;
    const auto& pad = bindings_[a].pad;
    // The press flags outlive a disconnect until the frame ends, so a press from a pad unplugged
    // in the same frame is ignored here.
    return pad && padConnected_ && padControlDownNow(*pad);
}

void Input::dropFrame() {
    Tapped t(*this, InputRecord(InputRecord::Drop));
    // The waiting events must be taken first, because endFrame() clears only those already taken;
    // they would otherwise turn up in the next frame. Keys and buttons that are held stay held.
    takeQueuedPointerEvents();
    endFrame();
}

void Input::endFrame() {
    down_.fill(false);
    up_.fill(false);
    kbDown_.fill(false);
    padDown_.fill(false);
    padUp_.fill(false);
    padConnectedNow_ = padDisconnectedNow_ = false;
    // Kept for padControlDownNow(). Without it, a trigger held past half way would count as a new
    // push in each frame.
    for (size_t i = 0; i < lastControl_.size(); ++i)
        lastControl_[i] = padControlValue(static_cast<PadControl>(i));
    events_.clear();
    typed_.clear();
}

}  // namespace ts

namespace ts {

void Input::setTilt(glm::vec3 gravity) {
    Tapped t(*this, {InputRecord::Tilt, 0, 0, gravity});
    // Kept even while tiltFromDevice_ is off, when tilt() goes by the keys instead.
    tilt_ = gravity;
}

void Input::typeText(const std::string& utf8) {
    // The record's constructor takes no text, so it is filled in before the tap sees it.
    InputRecord r{InputRecord::Text};
    r.text = utf8;
    Tapped t(*this, r);
    typed_ += utf8;
}

void Input::setScreenSize(glm::vec2 size) {
    Tapped t(*this, {InputRecord::ScreenSize, 0, 0, {size, 0.0f}});
    screen_ = size;
}

void Input::setTiltFromDevice(bool on) {
    Tapped t(*this, {InputRecord::TiltFromDevice, static_cast<std::uint8_t>(on)});
    tiltFromDevice_ = on;
}

// Codes are checked before the cast, since one out of range would index past the state arrays;
// such a record is ignored. The calls are ordinary feed calls, so a tap that is set sees them
// again.
void Input::apply(const InputRecord& r) {
    switch (r.kind) {
        case InputRecord::KeyDown:
            if (r.code < static_cast<std::uint8_t>(Key::Count)) keyDown(static_cast<Key>(r.code));
            break;
        case InputRecord::KeyUp:
            if (r.code < static_cast<std::uint8_t>(Key::Count)) keyUp(static_cast<Key>(r.code));
            break;
        case InputRecord::Pointer:
            if (r.code <= PointerEvent::Up)
                pointer({static_cast<PointerEvent::Type>(r.code), r.id, glm::vec2(r.value)});
            break;
        case InputRecord::Tilt:
            setTilt(r.value);
            break;
        case InputRecord::Text:
            typeText(r.text);
            break;
        case InputRecord::ScreenSize:
            setScreenSize(glm::vec2(r.value));
            break;
        case InputRecord::PadConnect:
            padConnect();
            break;
        case InputRecord::PadDisconnect:
            padDisconnect();
            break;
        case InputRecord::PadAxis:
            if (r.code < static_cast<std::uint8_t>(PadAxis::Count))
                padAxis(static_cast<PadAxis>(r.code), r.value.x);
            break;
        case InputRecord::PadDown:
            if (r.code < static_cast<std::uint8_t>(PadButton::Count)) padDown(static_cast<PadButton>(r.code));
            break;
        case InputRecord::PadUp:
            if (r.code < static_cast<std::uint8_t>(PadButton::Count)) padUp(static_cast<PadButton>(r.code));
            break;
        case InputRecord::TiltFromDevice:
            setTiltFromDevice(r.code != 0);
            break;
        case InputRecord::Drop:
            dropFrame();
            break;
        case InputRecord::Hold:  // the engine's, which the replay player applies
            break;
        case InputRecord::Count:
            break;
    }
}

std::vector<InputRecord> Input::restingState() const {
    std::vector<InputRecord> out;
    out.push_back({InputRecord::ScreenSize, 0, 0, {screen_, 0.0f}});
    out.push_back({InputRecord::TiltFromDevice, static_cast<std::uint8_t>(tiltFromDevice_)});
    out.push_back({InputRecord::Tilt, 0, 0, tilt_});
    for (size_t i = 0; i < kbHeld_.size(); ++i)
        if (kbHeld_[i]) out.push_back({InputRecord::KeyDown, static_cast<std::uint8_t>(i)});
    if (padConnected_) {
        // Must come before the axes and buttons, which are ignored while no pad is connected.
        out.push_back({InputRecord::PadConnect});
        // These are the stored values from before the dead zone, so it is not applied twice. Axes
        // at 0 are left out, as a fresh input already has them there.
        for (size_t i = 0; i < axes_.size(); ++i)
            if (axes_[i] != 0.0f)
                out.push_back({InputRecord::PadAxis, static_cast<std::uint8_t>(i), 0, {axes_[i], 0, 0}});
        for (size_t i = 0; i < padHeld_.size(); ++i)
            if (padHeld_[i]) out.push_back({InputRecord::PadDown, static_cast<std::uint8_t>(i)});
    }
    // A finger or button held through the scene change is left out: its down would reach the
    // new scene as a fresh press.
    return out;
}

}  // namespace ts
