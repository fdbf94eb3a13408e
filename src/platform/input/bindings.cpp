/*
 * Converts the action bindings to and from one line of stored text and edits them one action at a
 * time. The two name tables tie enum values to the words used in that text, and parsing,
 * formatting and the panel description all go through them. Parsing begins with the defaults and
 * swaps in a whole binding per readable entry, logging what it leaves out, while formatting writes
 * an entry for each action so that the result can be parsed back.
 */
#include "platform/input/bindings.h"

#include <algorithm>

#include "platform/core/log.h"

namespace ts {
namespace {

// Indexed by the Action value, so the order must follow the enum. The words are also the stored
// format: after a rename, parse() would skip entries saved under the old word.
constexpr std::array<std::string_view, static_cast<size_t>(Action::Count)> kActions = {
    "Gas", "Back", "Brake", "Left", "Right", "Gear", "Boost", "Pause", "Camera", "Replay"};

// clang-format off
constexpr std::array<std::string_view, static_cast<size_t>(PadControl::Count)> kControls = {
    "A", "B", "X", "Y", "Back", "Start", "LeftStick", "RightStick", "LeftShoulder", "RightShoulder",
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight",
    "LeftTrigger", "RightTrigger", "StickLeft", "StickRight", "StickUp", "StickDown"};
// clang-format on

constexpr std::string_view kPadPrefix = "Pad:";

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Splits at `sep`, keeping empty pieces (the caller decides what they mean).
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    // The last piece has no separator after it and ends the loop. "a;;b" gives "a", "" and "b",
    // and an empty text gives one empty piece.
    for (size_t at = 0;;) {
        const size_t next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos) return out;
        at = next + 1;
    }
}

void skipped(std::string_view what) {
    logLine("Bindings: skipped " + std::string(what));
}

}  // namespace

// Action::Count, or a value beyond it, gives an empty name instead of reading past the table.
std::string_view actionName(Action a) {
    const auto i = static_cast<size_t>(a);
    return i < kActions.size() ? kActions[i] : "";
}

// The match is exact, including upper and lower case: "gas" finds nothing.
std::optional<Action> actionFromName(std::string_view name) {
    for (size_t i = 0; i < kActions.size(); ++i)
        if (kActions[i] == name) return static_cast<Action>(i);
    return std::nullopt;
}

std::string_view padControlName(PadControl c) {
    const auto i = static_cast<size_t>(c);
    return i < kControls.size() ? kControls[i] : "";
}

std::optional<PadControl> padControlFromName(std::string_view name) {
    for (size_t i = 0; i < kControls.size(); ++i)
        if (kControls[i] == name) return static_cast<PadControl>(i);
    return std::nullopt;
}

// Each binding lists its keys first, then the pad control. Back has none, so padAction() reads 0
// for it.
Bindings Bindings::defaults() {
    Bindings b;
    b[Action::Gas] = {{Key::Up, Key::W}, PadControl::RightTrigger};
    b[Action::Back] = {{Key::Down, Key::S}, std::nullopt};
    b[Action::Brake] = {{Key::Space}, PadControl::LeftTrigger};
    b[Action::Left] = {{Key::Left, Key::A}, PadControl::StickLeft};
    b[Action::Right] = {{Key::Right, Key::D}, PadControl::StickRight};
    b[Action::Gear] = {{Key::R}, PadControl::X};
    b[Action::Boost] = {{Key::LeftShift}, PadControl::A};
    b[Action::Pause] = {{Key::Escape}, PadControl::Start};
    b[Action::Camera] = {{Key::C}, PadControl::Y};
    b[Action::Replay] = {{Key::V}, PadControl::LeftShoulder};
    return b;
}

Bindings Bindings::parse(std::string_view text) {
    Bindings b = defaults();
    // Checked before any splitting, so a text over the limit is ignored as a whole; one of exactly
    // kMaxText characters is still parsed.
    if (text.size() > kMaxText) {
        skipped("a stored text of " + std::to_string(text.size()) + " characters; using the defaults");
        return b;
    }
    for (std::string_view entry : split(text, ';')) {
        entry = trim(entry);
        // A trailing ';' or a doubled one leaves an empty piece, which is no error.
        if (entry.empty()) continue;
        const size_t eq = entry.find('=');
        if (eq == std::string_view::npos) {
            skipped("'" + std::string(entry) + "': no '='");
            continue;
        }
        const std::string_view name = trim(entry.substr(0, eq));
        const auto action = actionFromName(name);
        if (!action) {
            skipped("unknown action '" + std::string(name) + "'");
            continue;
        }
        // Starts empty, not from the default, so "Gas=W" also drops the default pad control of
        // Gas. If an action appears twice, the later entry wins.
        Binding bound;
        for (std::string_view item : split(entry.substr(eq + 1), ',')) {
            item = trim(item);
            if (item.empty()) continue;
            if (item.substr(0, kPadPrefix.size()) == kPadPrefix) {
                // Trimmed again, so "Pad: A" is read like "Pad:A".
                const std::string_view control = trim(item.substr(kPadPrefix.size()));
                const auto c = padControlFromName(control);
                if (!c)
                    skipped("unknown pad control '" + std::string(control) + "' of " + std::string(name));
                else if (bound.pad)
                    skipped("a second pad control '" + std::string(control) + "' of " + std::string(name));
                else
                    bound.pad = *c;
                continue;
            }
            const auto k = keyFromName(item);
            // The limit is tested before the duplicate check: a repeated key is dropped silently
            // while there is room, but logged once the list is full.
            if (!k)
                skipped("unknown key '" + std::string(item) + "' of " + std::string(name));
            else if (bound.keys.size() >= kMaxKeys)
                skipped("key '" + std::string(item) + "' of " + std::string(name) + ": " +
                        std::to_string(kMaxKeys) + " keys at most");
            else if (std::find(bound.keys.begin(), bound.keys.end(), *k) == bound.keys.end())
                bound.keys.push_back(*k);
        }
        b[*action] = std::move(bound);
    }
    return b;
}

// An action with nothing bound is still written, as "Back=". Left out, it would come back from
// parse() with its default binding.
std::string Bindings::format() const {
    std::string out;
    for (size_t i = 0; i < of_.size(); ++i) {
        if (i) out += ';';
        out += kActions[i];
        out += '=';
        bool first = true;
        const auto item = [&](std::string_view s) {
            if (!first) out += ',';
            out += s;
            first = false;
        };
        for (Key k : of_[i].keys) item(keyName(k));
        if (of_[i].pad) item(std::string(kPadPrefix) + std::string(padControlName(*of_[i].pad)));
    }
    return out;
}

void Bindings::bindKey(Action a, Key k) {
    // Clears the key from the action itself too, then makes it the only key there. Binding W to
    // Boost leaves Gas with Up and replaces LeftShift; the pad controls stay as they were.
    for (Binding& b : of_) std::erase(b.keys, k);
    (*this)[a].keys = {k};
}

// The keys of both actions are untouched. An action that loses its control here is left without
// one.
void Bindings::bindPad(Action a, PadControl c) {
    for (Binding& b : of_)
        if (b.pad == c) b.pad.reset();
    (*this)[a].pad = c;
}

// A side with nothing bound shows as "-", so the default Back ends in " / -".
std::string Bindings::describe(Action a) const {
    const Binding& b = (*this)[a];
    std::string out;
    for (Key k : b.keys) {
        if (!out.empty()) out += ", ";
        out += keyName(k);
    }
    if (out.empty()) out = "-";
    out += " / ";
    out += b.pad ? "Pad " + std::string(padControlName(*b.pad)) : std::string("-");
    return out;
}

}  // namespace ts
