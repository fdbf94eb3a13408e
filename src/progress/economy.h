#pragma once
// The four stored balances (cash, gold, points, stars), the per-level counters, and the store that
// turns cash into gold.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace ts {

// Mirrors the balances of the preference store for one scene and shows them. The store is the one
// truth: every operation re-reads its key before changing it, so two mirrors in one scene (or a
// mirror whose key someone else wrote) never write back a stale balance.
class EconomyManager : public Component {
  public:
    Ref<Text> EarningText;
    Ref<Text> GoldText;
    Ref<Text> PointsText;
    Ref<Text> StarText;
    Ref<Text> TempEarningText;
    Ref<Text> TempPointsText;
    int32_t Earning = 0;
    int32_t Gold = 0;
    int32_t Points = 0;
    int32_t Star = 0;
    int32_t TempEarning = 0;  // this play scene only, never stored
    int32_t TempPoints = 0;   // this play scene only, never stored

    void Start() override;
    void UpdateUI();

    // Adds saturate at the int32 range; subtracts that would end below 0 change nothing at all.
    void AddEarning(int value);
    void SubtractEarning(int value);
    void AddGold(int value);
    void SubtractGold(int value);
    void AddPoints(int value);
    void SubtractPoints(int value);
    void AddStar(int value);
    void SubtractStar(int value);
    void AddTempEarning(int value);
    void SubtractTempEarning(int value);
    void AddTempPoints(int value);
    void SubtractTempPoints(int value);

    // Re-read one stored balance into its mirror and return it, for callers that compare a price
    // with the balance before they subtract.
    int32_t syncEarning();
    int32_t syncGold();

  private:
    void add(int32_t& field, std::string_view key, int value);
    void subtract(int32_t& field, std::string_view key, int value);
};

// Buys gold with cash at 100 cash for 1 gold.
class StoreManager : public Component {
  public:
    Ref<EconomyManager> economyManager;
    Ref<SceneObject> InsufficientCashDialogue;  // carries a Dialogue

    void BuyGold(int Cash);
};

// Marks the store's dialogue; no behaviour.
class StoreDialogue : public Component {};

// Balance arithmetic in int32 that can neither wrap nor be fooled by a wrap.
namespace balance {
int32_t saturatingAdd(int32_t balance, int32_t value);
// The new balance (saturated above), or nothing when it would end below 0.
std::optional<int32_t> subtractOrRefuse(int32_t balance, int32_t value);
}  // namespace balance

void registerEconomyComponents();

}  // namespace ts
