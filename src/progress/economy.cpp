/*
 * Moves the player's balances between the preference store, the mirrors in the scene and the texts
 * that show them. Each public add or subtract passes its field and key to one of two shared
 * helpers, which refresh the mirror from the store, do the arithmetic in balance, write the result
 * back and redraw. The two counters without a key skip the store steps. The gold purchase is built
 * on the same calls, so it follows the same limits. The registration at the end gives the registry
 * the names by which these components, texts and methods are known.
 */
#include "progress/economy.h"

#include <limits>
#include <string>

#include "platform/prefs/prefs.h"
#include "platform/data/reflect.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {

namespace balance {

namespace {
// Values inside the int32 range pass unchanged and others stop at the nearer end: 2147483648
// becomes 2147483647.
int32_t clampToInt32(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}
}  // namespace

// Widening the first operand makes the whole sum 64-bit, so it is exact before it is clamped:
// 2147483647 + 1 stays 2147483647.
int32_t saturatingAdd(int32_t balance, int32_t value) {
    return clampToInt32(int64_t{balance} + value);
}

std::optional<int32_t> subtractOrRefuse(int32_t balance, int32_t value) {
    // In 64 bits the below-zero test cannot be fooled by a wrap (INT_MIN, negative amounts).
    const int64_t result = int64_t{balance} - value;
    // Exactly 0 is allowed: 50 - 50 gives 0, while 50 - 80 gives -30 and is refused.
    if (result < 0) return std::nullopt;
    // The result is at least 0 here, so only the upper end can clamp, and only when a negative
    // value raised the balance.
    return clampToInt32(result);
}

}  // namespace balance

// A stored balance falls back to 0 when its key has no value. The two counters start again with
// the scene.
void EconomyManager::Start() {
    Earning = prefs().getInt(keys::Cash, 0);
    Gold = prefs().getInt(keys::Gold, 0);
    Points = prefs().getInt(keys::Points, 0);
    Star = prefs().getInt(keys::Star, 0);
    TempEarning = 0;
    TempPoints = 0;
    UpdateUI();
}

// Redraws all six texts from the mirrors without reading the store. A text that is not set is
// skipped, so a scene may show only some of them.
void EconomyManager::UpdateUI() {
    const auto show = [](const Ref<Text>& text, int32_t value) {
        if (Text* t = text.get()) t->text = std::to_string(value);
    };
    show(EarningText, Earning);
    show(GoldText, Gold);
    show(PointsText, Points);
    show(StarText, Star);
    show(TempEarningText, TempEarning);
    show(TempPointsText, TempPoints);
}

// An empty key marks a per-level counter, which lives only in this mirror.
void EconomyManager::add(int32_t& field, std::string_view key, int value) {
    if (!key.empty()) field = prefs().getInt(key, 0);
    field = balance::saturatingAdd(field, value);
    if (!key.empty()) prefs().setInt(key, field);
    UpdateUI();
}

// A refusal returns before the write, so the stored balance stays. The caller is not told, so one
// that must know compares the price with the balance first, as BuyGold does.
void EconomyManager::subtract(int32_t& field, std::string_view key, int value) {
    if (!key.empty()) field = prefs().getInt(key, 0);
    const auto next = balance::subtractOrRefuse(field, value);
    if (!next) return;
    field = *next;
    if (!key.empty()) prefs().setInt(key, field);
    UpdateUI();
}

void EconomyManager::AddEarning(int value) {
    add(Earning, keys::Cash, value);
}
void EconomyManager::SubtractEarning(int value) {
    subtract(Earning, keys::Cash, value);
}
void EconomyManager::AddGold(int value) {
    add(Gold, keys::Gold, value);
}
void EconomyManager::SubtractGold(int value) {
    subtract(Gold, keys::Gold, value);
}
void EconomyManager::AddPoints(int value) {
    add(Points, keys::Points, value);
}
void EconomyManager::SubtractPoints(int value) {
    subtract(Points, keys::Points, value);
}
void EconomyManager::AddStar(int value) {
    add(Star, keys::Star, value);
}
void EconomyManager::SubtractStar(int value) {
    subtract(Star, keys::Star, value);
}
// The empty key keeps this counter out of the store; the helpers then work on the field alone.
void EconomyManager::AddTempEarning(int value) {
    add(TempEarning, {}, value);
}
void EconomyManager::SubtractTempEarning(int value) {
    subtract(TempEarning, {}, value);
}
void EconomyManager::AddTempPoints(int value) {
    add(TempPoints, {}, value);
}
void EconomyManager::SubtractTempPoints(int value) {
    subtract(TempPoints, {}, value);
}

// Refreshes the mirror only; the text keeps its old number until the next UpdateUI.
int32_t EconomyManager::syncEarning() {
    return Earning = prefs().getInt(keys::Cash, 0);
}
int32_t EconomyManager::syncGold() {
    return Gold = prefs().getInt(keys::Gold, 0);
}

// With 500 stored, BuyGold(300) leaves 200 cash and adds 3 gold.
void StoreManager::BuyGold(int Cash) {
    EconomyManager* economy = economyManager.get();
    if (!economy) return;
    // A negative price would pay the player cash and take gold away.
    if (Cash < 0) return;
    // Compares with the stored cash, not the old mirror. This must come before the subtraction,
    // because a refused subtraction is silent and the gold would still be added.
    if (economy->syncEarning() < Cash) {
        if (SceneObject* o = InsufficientCashDialogue.get())
            if (auto* d = o->GetComponent<Dialogue>()) d->ShowDialogue();
        return;
    }
    economy->SubtractEarning(Cash);
    // Integer division, so a price of 250 adds 2 gold.
    economy->AddGold(Cash / 100);
}

void registerEconomyComponents() {
    auto& reg = ComponentRegistry::global();
    reg.add<EconomyManager>("EconomyManager")
        .field("EarningText", &EconomyManager::EarningText)
        .field("GoldText", &EconomyManager::GoldText)
        .field("PointsText", &EconomyManager::PointsText)
        .field("StarText", &EconomyManager::StarText)
        .field("TempEarningText", &EconomyManager::TempEarningText)
        .field("TempPointsText", &EconomyManager::TempPointsText)
        .method("UpdateUI", &EconomyManager::UpdateUI)
        .method("AddEarning", &EconomyManager::AddEarning)
        .method("SubtractEarning", &EconomyManager::SubtractEarning)
        .method("AddGold", &EconomyManager::AddGold)
        .method("SubtractGold", &EconomyManager::SubtractGold)
        .method("AddPoints", &EconomyManager::AddPoints)
        .method("SubtractPoints", &EconomyManager::SubtractPoints)
        .method("AddStar", &EconomyManager::AddStar)
        .method("SubtractStar", &EconomyManager::SubtractStar)
        .method("AddTempEarning", &EconomyManager::AddTempEarning)
        .method("SubtractTempEarning", &EconomyManager::SubtractTempEarning)
        .method("AddTempPoints", &EconomyManager::AddTempPoints)
        .method("SubtractTempPoints", &EconomyManager::SubtractTempPoints);
    reg.add<StoreManager>("StoreManager")
        .field("economyManager", &StoreManager::economyManager)
        .field("InsufficientCashDialogue", &StoreManager::InsufficientCashDialogue)
        .method("BuyGold", &StoreManager::BuyGold);
    reg.add<StoreDialogue>("StoreDialogue");
}

}  // namespace ts
