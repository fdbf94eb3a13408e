/*
 * Lists the driving actions with their controls and rebinds one at a time. Listen keeps the
 * action's number in listening_, and Update polls the input for as long as that number is not
 * negative. The first press ends the wait and goes through store, which saves the text form, hands
 * the bindings to the engine's input and redraws the rows from the preference store.
 */
#include "settings/key_bindings.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/data/reflect.h"
#include "platform/prefs/prefs.h"
#include "progress/preference_keys.h"

namespace ts {
namespace {

constexpr const char* kIdle = "Choose an action, then press its new key or pad button";

// The panel shows what is stored, so a scene entered after a change lists it too.
Bindings stored() {
    return Bindings::parse(prefs().getString(keys::Bindings, ""));
}

void say(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

}  // namespace

void KeyBindingsPanel::Show() {
    listening_ = -1;
    setActive(window, true);
    Refresh();
}

void KeyBindingsPanel::Hide() {
    listening_ = -1;
    setActive(window, false);
}

void KeyBindingsPanel::Listen(int action) {
    // A number outside the actions is ignored and leaves a wait already under way as it was.
    if (action < 0 || action >= static_cast<int>(Action::Count)) return;
    listening_ = action;
    say(prompt, "Press a key or pad button for " + std::string(actionName(static_cast<Action>(action))) +
                    " (Escape cancels)");
}

void KeyBindingsPanel::Cancel() {
    listening_ = -1;
    say(prompt, kIdle);
}

void KeyBindingsPanel::ResetDefaults() {
    listening_ = -1;
    store(Bindings::defaults());
}

void KeyBindingsPanel::Refresh() {
    const Bindings b = stored();
    // Stops at the shorter of the two, so a panel with fewer rows than actions shows the first
    // ones.
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(Action::Count); ++i)
        say(rows[i],
            std::string(actionName(static_cast<Action>(i))) + ":  " + b.describe(static_cast<Action>(i)));
    if (!listening()) say(prompt, kIdle);
}

void KeyBindingsPanel::store(const Bindings& b) {
    prefs().setString(keys::Bindings, b.format());
    Engine::current().input().setBindings(b);
    Refresh();
}

void KeyBindingsPanel::Update() {
    if (!listening()) return;
    const Input& in = Engine::current().input();
    const auto action = static_cast<Action>(listening_);
    // Escape is the way out, so it cannot be bound here; the keyboard's, not the pad's B.
    if (in.keyboardKeyDown(Key::Escape)) return Cancel();
    Bindings b = stored();
    // A key wins over a pad control pressed in the same frame; with neither, the wait goes on.
    if (const auto key = in.firstKeyDown()) {
        b.bindKey(action, *key);
        logLine("Bound " + std::string(keyName(*key)) + " to " + std::string(actionName(action)));
    } else if (const auto pad = in.firstPadControlDown()) {
        b.bindPad(action, *pad);
        logLine("Bound Pad " + std::string(padControlName(*pad)) + " to " + std::string(actionName(action)));
    } else {
        return;
    }
    // Cleared before store, because the Refresh in there puts the idle prompt back only when
    // nothing is listening.
    listening_ = -1;
    store(b);
}

void registerKeyBindingComponents() {
    ComponentRegistry::global()
        .add<KeyBindingsPanel>("KeyBindingsPanel")
        .field("window", &KeyBindingsPanel::window)
        .field("rows", &KeyBindingsPanel::rows)
        .field("prompt", &KeyBindingsPanel::prompt)
        .method("Show", &KeyBindingsPanel::Show)
        .method("Hide", &KeyBindingsPanel::Hide)
        .method("Listen", &KeyBindingsPanel::Listen)
        .method("Cancel", &KeyBindingsPanel::Cancel)
        .method("ResetDefaults", &KeyBindingsPanel::ResetDefaults)
        .method("Refresh", &KeyBindingsPanel::Refresh);
}

}  // namespace ts
