// Balances and the store: the display, refused subtracts, int32 limits, stale mirrors, buying gold.
#include <gtest/gtest.h>

#include <climits>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/core/scene.h"
#include "platform/data/scene_loader.h"
#include "progress/economy.h"
#include "progress/preference_keys.h"
#include "widgets/dialogue.h"

namespace ts {
namespace {

// Two mirrors: "Shop" wires every text, "Hud" only EarningText (its other texts must stay as written).
const char* kScene = R"({"objects": [
  {"name": "Texts", "children": [
    {"name": "Cash", "id": "cash", "components": [{"type": "Text", "text": "?"}]},
    {"name": "Gold", "id": "gold", "components": [{"type": "Text", "text": "?"}]},
    {"name": "Points", "id": "points", "components": [{"type": "Text", "text": "?"}]},
    {"name": "Star", "id": "star", "components": [{"type": "Text", "text": "?"}]},
    {"name": "TempEarning", "id": "tempEarning", "components": [{"type": "Text", "text": "?"}]},
    {"name": "TempPoints", "id": "tempPoints", "components": [{"type": "Text", "text": "?"}]},
    {"name": "HudCash", "id": "hudCash", "components": [{"type": "Text", "text": "?"}]},
    {"name": "HudGold", "components": [{"type": "Text", "text": "?"}]}]},
  {"name": "Shop", "id": "shop", "components": [{"type": "EconomyManager", "EarningText": "cash",
    "GoldText": "gold", "PointsText": "points", "StarText": "star", "TempEarningText": "tempEarning",
    "TempPointsText": "tempPoints"}]},
  {"name": "Hud", "components": [{"type": "EconomyManager", "EarningText": "hudCash"}]},
  {"name": "NoCash", "id": "noCash", "active": false},
  {"name": "Store", "id": "store", "components": [{"type": "StoreDialogue"},
    {"type": "StoreManager", "economyManager": "shop", "InsufficientCashDialogue": "noCash"}]},
  {"name": "Buy250", "components": [{"type": "Button", "onClick": [
    {"target": "store", "component": "StoreManager", "method": "BuyGold", "arg": 250}]}]}
]})";

// Fixture that holds one engine and gives each test its own preference store. The scene is not
// built in SetUp: a test first writes the balances it wants and then calls start(), because the
// managers show what the store holds when the scene starts.
struct EconomyTest : ::testing::Test {
    void SetUp() override {
        registerAllComponents();
        // An in-memory store begins empty, so balances never carry over from one test to the next
        // and no preference file is needed.
        installPrefs(PreferenceStore::openInMemory());
    }
    void TearDown() override { installPrefs(nullptr); }

    // Builds the scene afresh from kScene and hands it to the engine. Tests that loop over cases
    // call it once per case, so a manager reference taken before the call belongs to the old
    // scene. A failed ASSERT here leaves only start(), not the test that called it.
    void start() {
        auto r = buildScene(Json::parse(kScene), "economy.json", "Economy");
        ASSERT_TRUE(r.errors.empty()) << r.message();
        // The scene text gives NoCash no components, so its Dialogue is added in code, before the
        // scene goes to the engine. The lookup must include inactive objects because NoCash is
        // declared with active false.
        r.scene->findIncludingInactive("NoCash")->AddComponent<Dialogue>();
        engine.setScene(std::move(r.scene));
        // One frame runs before any expectation, so start-up work that waits for the first frame
        // is done and the "?" placeholders have been replaced.
        engine.frame(1.0f / 60);
    }
    // Looks the object up again on every call, so the result belongs to the current scene even
    // after start() has replaced it.
    SceneObject& obj(const std::string& path) { return *engine.scene()->find(path); }
    EconomyManager& shop() { return *obj("/Shop").GetComponent<EconomyManager>(); }
    EconomyManager& hud() { return *obj("/Hud").GetComponent<EconomyManager>(); }
    StoreManager& store() { return *obj("/Store").GetComponent<StoreManager>(); }
    std::string text(const std::string& name) { return obj("/Texts/" + name).GetComponent<Text>()->text; }
    // Reads the object's own active flag. A plain find could miss the dialogue in just the state
    // most cases expect, which is hidden.
    bool noCashShown() { return engine.scene()->findIncludingInactive("NoCash")->activeSelf(); }

    Engine engine;
};

// The two int32 limits and a negative balance must appear digit for digit: no grouping, no
// clamping to zero and no overflow in the conversion.
TEST_F(EconomyTest, StartShowsTheStoredBalancesAsStoredAndZeroesTheLevelCounters) {
    prefs().setInt(keys::Cash, 1234567);
    prefs().setInt(keys::Gold, -42);
    prefs().setInt(keys::Points, INT_MIN);
    prefs().setInt(keys::Star, INT_MAX);
    start();
    EXPECT_EQ(text("Cash"), "1234567");
    EXPECT_EQ(text("Gold"), "-42");
    EXPECT_EQ(text("Points"), "-2147483648");
    EXPECT_EQ(text("Star"), "2147483647");
    EXPECT_EQ(text("TempEarning"), "0");
    EXPECT_EQ(text("TempPoints"), "0");
    // The mirrored field has to hold the stored value too, not just the text.
    EXPECT_EQ(shop().Gold, -42);
}

// No key is written first, so the zeros come from the handling of missing keys, and "0" in place
// of "?" shows that the text was really set.
TEST_F(EconomyTest, AFreshStoreGivesZeroEverywhere) {
    start();
    for (const char* t : {"Cash", "Gold", "Points", "Star", "TempEarning", "TempPoints"})
        EXPECT_EQ(text(t), "0") << t;
}

// Each stored balance behaves alike; the store is read back at once after every change.
struct StoredBalance {
    const char* name;
    std::string_view key;
    const char* textName;
    // Member pointers let a single loop drive all four balances, so a new balance needs only a new
    // row in kBalances.
    int32_t EconomyManager::*field;
    void (EconomyManager::*add)(int);
    void (EconomyManager::*subtract)(int);
};
const StoredBalance kBalances[] = {
    {"cash", keys::Cash, "Cash", &EconomyManager::Earning, &EconomyManager::AddEarning,
     &EconomyManager::SubtractEarning},
    {"gold", keys::Gold, "Gold", &EconomyManager::Gold, &EconomyManager::AddGold,
     &EconomyManager::SubtractGold},
    {"points", keys::Points, "Points", &EconomyManager::Points, &EconomyManager::AddPoints,
     &EconomyManager::SubtractPoints},
    {"star", keys::Star, "Star", &EconomyManager::Star, &EconomyManager::AddStar,
     &EconomyManager::SubtractStar},
};

// One add or subtract on a known stored value. Each refused row has a true result below zero, such
// as 10 - 11 = -1 or -5 - 1 = -6, and there the stored value must stay as it was.
struct ArithmeticCase {
    const char* what;
    int32_t stored;
    bool subtract;
    int value;
    int32_t expected;  // the stored value afterwards
    bool refused;      // a refused subtract also leaves the display alone
};
// Results beyond int32 stop at the limit: INT_MAX - 1 plus 5 gives INT_MAX, and 0 - INT_MIN would
// be 2147483648, one too many, so it also gives INT_MAX. INT_MIN - INT_MIN is exactly 0 and is
// allowed.
const ArithmeticCase kArithmetic[] = {
    {"add", 10, false, 5, 15, false},
    {"add takes any sign", 10, false, -25, -15, false},
    {"add saturates above", INT_MAX - 1, false, 5, INT_MAX, false},
    {"add saturates below", INT_MIN + 1, false, -5, INT_MIN, false},
    {"subtract", 10, true, 4, 6, false},
    {"subtract down to 0", 10, true, 10, 0, false},
    {"subtract below 0", 10, true, 11, 10, true},
    {"subtract a negative amount", 10, true, -5, 15, false},
    {"subtract a negative amount saturates", INT_MAX - 1, true, -5, INT_MAX, false},
    {"subtract INT_MIN", 0, true, INT_MIN, INT_MAX, false},
    {"subtract from a negative balance", -5, true, 1, -5, true},
    {"subtract from INT_MIN does not wrap", INT_MIN, true, 1, INT_MIN, true},
    {"subtract INT_MIN from INT_MIN", INT_MIN, true, INT_MIN, 0, false},
    {"add to a negative balance", -5, false, 3, -2, false},
};

TEST_F(EconomyTest, StoredBalancesAddSaturatingAndRefuseSubtractsBelowZero) {
    for (const StoredBalance& b : kBalances) {
        for (const ArithmeticCase& c : kArithmetic) {
            SCOPED_TRACE(std::string(b.name) + ": " + c.what);
            // The store is emptied and seeded before start(), so the new scene's mirrors load this
            // row's balance and nothing from the row before.
            prefs().deleteAll();
            prefs().setInt(b.key, c.stored);
            start();
            const std::string before = text(b.textName);
            (shop().*(c.subtract ? b.subtract : b.add))(c.value);
            // The fallback 12345 matches no expected value, so a key that went missing fails here
            // instead of passing for a 0.
            EXPECT_EQ(prefs().getInt(b.key, 12345), c.expected);
            EXPECT_EQ(shop().*b.field, c.expected);
            EXPECT_EQ(text(b.textName), c.refused ? before : std::to_string(c.expected));
        }
    }
}

// The steps build on each other: 0 + 3 = 3, minus 4 is refused, plus INT_MAX stops at the limit,
// minus INT_MIN stays there, and minus INT_MAX returns to 0.
TEST_F(EconomyTest, LevelCountersFollowTheSameRulesAndAreNeverStored) {
    struct Counter {
        const char* textName;
        int32_t EconomyManager::*field;
        void (EconomyManager::*add)(int);
        void (EconomyManager::*subtract)(int);
    };
    const Counter counters[] = {
        {"TempEarning", &EconomyManager::TempEarning, &EconomyManager::AddTempEarning,
         &EconomyManager::SubtractTempEarning},
        {"TempPoints", &EconomyManager::TempPoints, &EconomyManager::AddTempPoints,
         &EconomyManager::SubtractTempPoints},
    };
    for (const Counter& c : counters) {
        SCOPED_TRACE(c.textName);
        prefs().deleteAll();
        start();
        (shop().*c.add)(3);
        EXPECT_EQ(text(c.textName), "3");
        (shop().*c.subtract)(4);  // refused
        EXPECT_EQ(shop().*c.field, 3);
        EXPECT_EQ(text(c.textName), "3");
        (shop().*c.add)(INT_MAX);
        EXPECT_EQ(shop().*c.field, INT_MAX);
        (shop().*c.subtract)(INT_MIN);  // would wrap in 32 bits
        // The exact result is 4294967295, which 32-bit wrapping would turn into -1.
        EXPECT_EQ(shop().*c.field, INT_MAX);
        (shop().*c.subtract)(INT_MAX);
        EXPECT_EQ(text(c.textName), "0");
        // The store was emptied before start(), so an empty list shows that neither the start nor
        // any counter change wrote a key.
        EXPECT_TRUE(prefs().list().empty());
    }
}

TEST_F(EconomyTest, AManagerWiringOnlyEarningTextShowsCashAndLeavesOtherTextsAlone) {
    prefs().setInt(keys::Cash, 70);
    prefs().setInt(keys::Gold, 9);
    start();
    EXPECT_EQ(text("HudCash"), "70");
    // Hud has no GoldText or TempPointsText, so these calls must cope with an unwired text and
    // still change the balance: stored gold goes from 9 to 14.
    hud().AddGold(5);
    hud().AddTempPoints(1);
    hud().AddEarning(30);
    EXPECT_EQ(text("HudCash"), "100");
    EXPECT_EQ(text("HudGold"), "?");
    EXPECT_EQ(prefs().getInt(keys::Gold), 14);
}

TEST_F(EconomyTest, TwoMirrorsInOneSceneNeverWriteBackAStaleBalance) {
    prefs().setInt(keys::Cash, 100);
    prefs().setInt(keys::Gold, 10);
    start();
    shop().AddEarning(50);
    // The store holds 150 by now, so the result must be 150 - 30 = 120. Working from hud's mirror
    // would give 70 and lose the shop's 50.
    hud().SubtractEarning(30);  // hud still mirrors 100
    EXPECT_EQ(prefs().getInt(keys::Cash), 120);
    EXPECT_EQ(hud().Earning, 120);
    EXPECT_EQ(text("HudCash"), "120");
    // A refused subtract still brings the mirror up to date, without touching store or display.
    hud().AddGold(5);
    // Gold is 15 in the store after hud's add, while the shop still shows 10. The refusal corrects
    // the shop's field to 15 but leaves its text at "10".
    shop().SubtractGold(100);
    EXPECT_EQ(shop().Gold, 15);
    EXPECT_EQ(prefs().getInt(keys::Gold), 15);
    EXPECT_EQ(text("Gold"), "10");
    // A key written behind every mirror's back is the one built on.
    prefs().setInt(keys::Cash, 7);
    shop().AddEarning(1);
    EXPECT_EQ(prefs().getInt(keys::Cash), 8);
}

// Gold costs 100 cash apiece and the whole amount is charged: 250 buys 2 gold and takes 250, and
// 99 buys none but still takes 99.
TEST_F(EconomyTest, BuyGold) {
    struct Case {
        const char* what;
        int32_t cash, gold;
        int amount;
        int32_t cashAfter, goldAfter;
        bool refusedDialogue;
    };
    const Case cases[] = {
        {"the whole balance", 500, 0, 500, 0, 5, false},
        {"below the rate buys nothing", 500, 3, 99, 401, 3, false},
        {"the remainder is spent", 500, 0, 250, 250, 2, false},
        {"one short", 249, 1, 250, 249, 1, true},
        {"nothing", 100, 7, 0, 100, 7, false},
        {"a negative amount is ignored", 100, 7, -500, 100, 7, false},
        {"gold saturates", INT_MAX, INT_MAX - 1, INT_MAX, 0, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs().deleteAll();
        prefs().setInt(keys::Cash, c.cash);
        prefs().setInt(keys::Gold, c.gold);
        // A new scene for each case also brings the dialogue back hidden, so a refusal in one case
        // can't show up in the next.
        start();
        store().BuyGold(c.amount);
        EXPECT_EQ(prefs().getInt(keys::Cash), c.cashAfter);
        EXPECT_EQ(prefs().getInt(keys::Gold), c.goldAfter);
        EXPECT_EQ(text("Cash"), std::to_string(c.cashAfter));
        EXPECT_EQ(text("Gold"), std::to_string(c.goldAfter));
        EXPECT_EQ(noCashShown(), c.refusedDialogue);
    }
}

TEST_F(EconomyTest, BuyGoldChecksTheStoreNotAStaleMirror) {
    prefs().setInt(keys::Cash, 100);
    start();
    // This empties the stored cash through the other manager. A purchase judged by the shop's
    // mirror of 100 would go through and hand out 1 gold.
    hud().SubtractEarning(100);  // the store's own mirror still says 100
    store().BuyGold(100);
    EXPECT_TRUE(noCashShown());
    EXPECT_EQ(prefs().getInt(keys::Cash), 0);
    EXPECT_EQ(prefs().getInt(keys::Gold), 0);
}

TEST_F(EconomyTest, AStoreButtonPassesItsOwnAmount) {
    prefs().setInt(keys::Cash, 1000);
    start();
    // Invoke fires the click listeners directly, so the scene's "arg": 250 must reach BuyGold
    // without any input event: 1000 - 250 = 750 cash, and 2 gold.
    obj("/Buy250").GetComponent<Button>()->onClick.Invoke();
    EXPECT_EQ(prefs().getInt(keys::Cash), 750);
    EXPECT_EQ(prefs().getInt(keys::Gold), 2);
}

}  // namespace
}  // namespace ts
