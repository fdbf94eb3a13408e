/*
 * Reads a text script of timed input lines and plays it into the engine's input. Parsing checks
 * the lines first and gives up at the first error, with its line number, so a script that is
 * returned is complete and in time order. The player then feeds the events that are due on each
 * call and remembers its place in between. A tap is spread over two calls, and clicks look up
 * their target in the running scene, so those can still fail during play.
 */
#include "platform/input/input_script.h"

#include <cctype>
#include <sstream>

#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace ts {
namespace {
// A stream drops trailing zeros, so 1.5 reads "1.5 s" and not "1.500000 s".
std::string formatSeconds(double t) {
    std::ostringstream s;
    s << t << " s";
    return s.str();
}
}  // namespace

std::optional<InputScript> parseInputScript(const std::string& text, std::string* error) {
    InputScript script;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Takes lineNo by reference, so the message names the line being read at the moment of the
    // call. The caller may pass no error string.
    const auto fail = [&](const std::string& what) -> std::optional<InputScript> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // Cuts at the first '#' wherever it stands, so neither a click name nor typed text can
        // contain one.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream ls(raw);
        std::string timeText, verb;
        // Blank and comment lines are skipped but still counted, which keeps the reported line
        // numbers true to the text.
        if (!(ls >> timeText)) continue;
        ScriptEvent e{};
        e.line = lineNo;
        try {
            size_t used = 0;
            e.time = std::stod(timeText, &used);
            // stod() stops at the first character it cannot use, so "1.5x" would pass as 1.5
            // without the length check. It throws when there is no number at all or one out of
            // range, hence the catch.
            if (used != timeText.size() || e.time < 0) return fail("bad time '" + timeText + "'");
        } catch (...) {
            return fail("bad time '" + timeText + "'");
        }
        if (!(ls >> verb)) return fail("missing action");
        // Fails for a missing name as well as an unknown one, so the caller has one message for
        // both.
        const auto readKey = [&]() -> bool {
            std::string name;
            if (!(ls >> name)) return false;
            auto k = keyFromName(name);
            if (!k) return false;
            e.key = *k;
            return true;
        };
        if (verb == "press" || verb == "release" || verb == "tap") {
            e.kind = verb == "press"     ? ScriptEvent::Press
                     : verb == "release" ? ScriptEvent::Release
                                         : ScriptEvent::Tap;
            if (!readKey()) return fail("unknown or missing key name");
        } else if (verb == "click") {
            e.kind = ScriptEvent::Click;
            // Takes the rest of the line, because an object name may contain spaces. Those at the
            // end are trimmed, along with a carriage return.
            std::getline(ls >> std::ws, e.text);
            while (!e.text.empty() && std::isspace(static_cast<unsigned char>(e.text.back())))
                e.text.pop_back();
            if (e.text.empty()) return fail("click needs an object name");
        } else if (verb == "down" || verb == "move" || verb == "up") {
            e.kind = verb == "down"   ? ScriptEvent::Down
                     : verb == "move" ? ScriptEvent::Move
                                      : ScriptEvent::Up;
            if (!(ls >> e.position.x >> e.position.y)) return fail(verb + " needs x and y");
            // The pointer id is optional and means pointer 0 when left out.
            if (!(ls >> e.pointer)) e.pointer = 0;
            // The same range as the pointers Input keeps a state for.
            if (e.pointer < 0 || e.pointer > 9) return fail("pointer id must be 0..9");
        } else if (verb == "tilt") {
            e.kind = ScriptEvent::Tilt;
            if (!(ls >> e.value) || e.value < -1.0f || e.value > 1.0f)
                return fail("tilt needs a value in -1..1");
        } else if (verb == "pad") {
            std::string what;
            if (!(ls >> what)) return fail("pad needs connect, disconnect, axis, press, release or tap");
            if (what == "connect" || what == "disconnect") {
                e.kind = what == "connect" ? ScriptEvent::PadConnect : ScriptEvent::PadDisconnect;
            } else if (what == "axis") {
                e.kind = ScriptEvent::PadAxis;
                std::string name;
                ls >> name;
                const auto axis = padAxisFromName(name);
                if (!axis) return fail("unknown or missing pad axis '" + name + "'");
                e.axis = *axis;
                const bool trigger = e.axis == PadAxis::LeftTrigger || e.axis == PadAxis::RightTrigger;
                // These are the ranges padAxis() clamps to. A value outside them is reported here
                // instead of being quietly changed in play.
                if (!(ls >> e.value) || e.value < (trigger ? 0.0f : -1.0f) || e.value > 1.0f)
                    return fail(std::string("pad axis ") + name + " needs a value in " +
                                (trigger ? "0..1" : "-1..1"));
            } else if (what == "press" || what == "release" || what == "tap") {
                e.kind = what == "press"     ? ScriptEvent::PadPress
                         : what == "release" ? ScriptEvent::PadRelease
                                             : ScriptEvent::PadTap;
                std::string name;
                ls >> name;
                const auto button = padButtonFromName(name);
                if (!button) return fail("unknown or missing pad button '" + name + "'");
                e.button = *button;
            } else {
                return fail("unknown pad action '" + what + "'");
            }
        } else if (verb == "type") {
            e.kind = ScriptEvent::Type;
            // Spaces at the end are kept, unlike in a click name, since they may be part of what
            // is typed.
            std::getline(ls >> std::ws, e.text);
        } else {
            return fail("unknown action '" + verb + "'");
        }
        std::string extra;
        // Click and type have already taken the whole line, so only the other actions can have
        // words left over.
        if (e.kind != ScriptEvent::Click && e.kind != ScriptEvent::Type && (ls >> extra))
            return fail("unexpected '" + extra + "'");
        // A line out of order is almost always a typo in its time; sorting it would hide that.
        if (!script.events.empty() && e.time < script.events.back().time)
            return fail("time " + formatSeconds(e.time) + " goes back before line " +
                        std::to_string(script.events.back().line) + "'s " +
                        formatSeconds(script.events.back().time));
        // Lines with equal times are allowed and keep their order. feed() depends on the rising
        // times, as it stops at the first event not yet due.
        script.events.push_back(std::move(e));
    }
    // A pad that is not plugged in sends nothing: such a line would silently do nothing.
    bool connected = false;
    // Walks the events in playing order: a press at 2 s passes after a connect at 1 s, but not
    // once a disconnect at 1.5 s lies between them.
    for (const ScriptEvent& e : script.events) {
        if (e.kind == ScriptEvent::PadConnect) connected = true;
        if (e.kind == ScriptEvent::PadDisconnect) connected = false;
        const bool padInput = e.kind == ScriptEvent::PadAxis || e.kind == ScriptEvent::PadPress ||
                              e.kind == ScriptEvent::PadRelease || e.kind == ScriptEvent::PadTap;
        if (padInput && !connected) {
            // The reading loop left lineNo at the last line, so it is set back for fail() to name
            // the right one.
            lineNo = e.line;
            return fail("no pad connected at " + formatSeconds(e.time));
        }
    }
    return script;
}

void InputScriptPlayer::feed(Engine& engine) {
    Input& in = engine.input();
    // Releases the taps of the previous call before anything new is fed. A tap is thus down for
    // the frame between two calls, and a tap of the same key now counts as a fresh press.
    for (Key k : pendingUps_) in.keyUp(k);
    pendingUps_.clear();
    for (PadButton b : pendingPadUps_) in.padUp(b);
    pendingPadUps_.clear();
    // Frame times are sums of small steps and can end just short: ten steps of 0.1 add up to
    // slightly less than 1. The margin keeps a line at 1 s from slipping to the next frame.
    const double now = engine.time().unscaledTime + 1e-9;
    // After a long frame several events may be due, and they are all fed now, in order. The
    // position moves on before the event is handled, so a failed click is not tried again.
    while (next_ < script_.events.size() && script_.events[next_].time <= now) {
        const ScriptEvent& e = script_.events[next_++];
        switch (e.kind) {
            case ScriptEvent::Press:
                in.keyDown(e.key);
                break;
            case ScriptEvent::Release:
                in.keyUp(e.key);
                break;
            case ScriptEvent::Tap:
                in.keyDown(e.key);
                pendingUps_.push_back(e.key);
                break;
            case ScriptEvent::Down:
                in.pointer({PointerEvent::Down, e.pointer, e.position});
                break;
            case ScriptEvent::Move:
                in.pointer({PointerEvent::Move, e.pointer, e.position});
                break;
            case ScriptEvent::Up:
                in.pointer({PointerEvent::Up, e.pointer, e.position});
                break;
            case ScriptEvent::Tilt:
                // Stays on for the rest of the script, so the TiltLeft and TiltRight keys no
                // longer lean the device after the first tilt line.
                in.setTiltFromDevice(true);
                in.setTilt({e.value, -1.0f, 0.0f});
                break;
            case ScriptEvent::Type:
                in.typeText(e.text);
                break;
            case ScriptEvent::PadConnect:
                in.padConnect();
                break;
            case ScriptEvent::PadDisconnect:
                in.padDisconnect();
                break;
            case ScriptEvent::PadAxis:
                in.padAxis(e.axis, e.value);
                break;
            case ScriptEvent::PadPress:
                in.padDown(e.button);
                break;
            case ScriptEvent::PadRelease:
                in.padUp(e.button);
                break;
            case ScriptEvent::PadTap:
                in.padDown(e.button);
                pendingPadUps_.push_back(e.button);
                break;
            case ScriptEvent::Click: {
                std::string why;
                Scene* scene = engine.scene();
                // Looked up only now, because the place to click depends on the scene and the
                // screen size at this moment.
                auto at = scene ? scene->system<UiSystem>().clickPoint(e.text, in.screenSize(), &why)
                                : std::optional<glm::vec2>{};
                if (!at) {
                    // Without a scene clickPoint() is not called and leaves no reason, so one is
                    // given here.
                    if (why.empty()) why = "no scene";
                    logLine("Input line " + std::to_string(e.line) + ": cannot click " + e.text + ": " + why);
                    // The script carries on after a failed click; the count lets the failure show
                    // afterwards.
                    ++failures_;
                    break;
                }
                // Uses the highest tracked id, apart from the default pointer 0, so a click does
                // not disturb a drag in progress there. Down and up are fed together: both events
                // reach the queue, but pointerHeld(9) is false again at once.
                in.pointer({PointerEvent::Down, 9, *at});
                in.pointer({PointerEvent::Up, 9, *at});
                break;
            }
        }
    }
}

}  // namespace ts
