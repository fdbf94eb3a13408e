/*
 * Rolls a number in a text toward a target, and types messages out piece by piece. Both counters
 * pass their current, initial and desired values to stepCount every frame and write the result
 * through formatWhole; the frame that finds the target already reached destroys the component.
 * Their three values start out equal, so a target has to be set before the first Update or the
 * counter removes itself without counting. The typewriter runs as a routine instead, and a new
 * message stops the one before it.
 */
#include "widgets/counters.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/data/reflect.h"
#include "widgets/number_text.h"

namespace ts {

// From 0 to 100 at speed 2.5 with frames of 0.1 s, each call adds 2.5 * 0.1 * 100 = 25, so the
// count arrives in about four frames.
bool stepCount(float& current, float initial, float desired, float speed, float dt) {
    // Exact comparison of floats works here because min and max below land on desired itself,
    // never just beside it.
    if (current == desired) return false;
    // Linear in time whatever the distance: the whole way takes 1 / speed seconds.
    if (desired > initial)
        current = std::min(current + speed * dt * (desired - initial), desired);
    else
        current = std::max(current - speed * dt * (initial - desired), desired);
    return true;
}

void TextCountEffect::Awake() {
    textObj = GetComponent<Text>();
}

void TextCountEffect::Update() {
    // animationTime is used as a rate: 2.5 makes the count last 1 / 2.5 = 0.4 seconds.
    if (!stepCount(currentNumber, initialNumber, desiredNumber, animationTime, time().deltaTime)) {
        scene().destroy(*this);
        return;
    }
    if (!textObj) return;
    std::string shown = formatWhole(currentNumber);
    // The sign is not a digit and zeros go in after it: -5 with minDigits 2 becomes "-05".
    // minDigits must not be negative, since the cast would turn it into a huge count.
    const size_t digits = shown.size() - (shown.starts_with('-') ? 1 : 0);
    if (digits < static_cast<size_t>(minDigits))
        shown.insert(shown.starts_with('-') ? 1 : 0, static_cast<size_t>(minDigits) - digits, '0');
    textObj->text = shown;
}

void TextCountEffect::ShowNumberCount(float value) {
    desiredNumber = value;
    // A new target in mid-count starts from the number reached so far, so the text does not jump
    // back.
    initialNumber = currentNumber;
}

void TextCountEffect::ShowAddNumberCount(float value) {
    if (!textObj) return;
    const auto shown = parseNumber(textObj->text);
    if (!shown) return;
    initialNumber = currentNumber = static_cast<float>(*shown);
    desiredNumber = currentNumber + value;
}

void SlidingNumber::Awake() {
    numberText = GetComponent<Text>();
}

void SlidingNumber::Update() {
    if (!stepCount(currentNumber, initialNumber, desiredNumber, animationTime, time().deltaTime)) {
        scene().destroy(*this);
        return;
    }
    if (numberText) numberText->text = formatWhole(currentNumber);
}

void SlidingNumber::SetNumber(float value) {
    desiredNumber = value;
    initialNumber = currentNumber;
}

void SlidingNumber::AddToNumber(float value) {
    // With 40 shown on the way to 100, adding 50 counts from 40 to 150.
    initialNumber = currentNumber;
    desiredNumber += value;
}

void TextTypeEffect::Awake() {
    textObj = GetComponent<Text>();
}

void TextTypeEffect::ShowText(std::string text) {
    // The old routine has to stop before the text is cleared, or its remaining characters would be
    // mixed into the new message.
    if (*typing_) StopRoutine(*typing_);
    *typing_ = {};
    if (textObj) textObj->text.clear();
    message = std::move(text);
    if (!message.empty()) *typing_ = StartRoutine(Type(message));
}

// Characters are whole UTF-8 sequences, so a half-typed letter never reaches the screen.
static size_t sequenceLength(unsigned char lead) {
    // Tested from the highest lead byte down: 0xE2 fails the first test and gives 3. ASCII and
    // stray continuation bytes count as one.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

Routine TextTypeEffect::Type(std::string text) {
    for (size_t i = 0; i < text.size();) {
        // The min keeps a sequence cut off at the end of the text from moving i past the end.
        const size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        if (textObj) textObj->text += text.substr(i, n);
        i += n;
        // Waiting for a frame as well keeps the pace to one character per frame at most, however
        // small the wait is.
        co_await NextFrame{};
        co_await WaitSeconds{wait};
    }
}

void registerCounterComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<TextCountEffect>("TextCountEffect")
        .method("ShowNumberCount", &TextCountEffect::ShowNumberCount)
        .method("ShowAddNumberCount", &TextCountEffect::ShowAddNumberCount);
    reg.add<SlidingNumber>("SlidingNumber")
        .field("animationTime", &SlidingNumber::animationTime)
        .method("SetNumber", &SlidingNumber::SetNumber)
        .method("AddToNumber", &SlidingNumber::AddToNumber);
    reg.add<TextTypeEffect>("TextTypeEffect").method("ShowText", &TextTypeEffect::ShowText);
}

}  // namespace ts
