// The rating widget for every DetailType, and the detail panel of the browsed vehicle.
#include <cmath>
#include <limits>

#include "garage_scene.h"

namespace ts::test {
namespace {

// One iDetail with two bars, a text and `pointCount` points as children (made before the widget, as
// a scene file makes them).
struct Widget {
    // The scene owns everything these pointers refer to, so a Widget is good only while its engine
    // lives.
    SceneObject* root;
    SceneObject* one;
    SceneObject* two;
    Text* text;
    iDetail* detail;
    std::vector<SceneObject*> points;
};

class IDetailTest : public GarageTest {
  public:
    // Uses an empty scene instead of start(), since each test builds its widgets by hand.
    void SetUp() override {
        GarageTest::SetUp();
        engine = std::make_unique<Engine>();
        engine->setScene(std::make_unique<Scene>("Widgets"));
    }
    Widget make(DetailType type, int pointCount = 10) {
        Scene& s = *engine->scene();
        Widget w;
        w.root = &s.createObject("Detail");
        for (int i = 0; i < pointCount; ++i)
            w.points.push_back(&s.createObject(std::string("P").append(std::to_string(i)), w.root));
        SceneObject& bars = s.createObject("Bars");  // not children: they must not count as points
        w.one = &s.createObject("One", &bars);
        w.two = &s.createObject("Two", &bars);
        w.one->setLocalScale({0, 1, 1});
        w.two->setLocalScale({0, 1, 1});
        w.text = &s.createObject("Text", &bars).AddComponent<Text>();
        // A marker that shows whether a type writes its text at all.
        w.text->text = "unchanged";
        iDetail d;
        d.detailType = type;
        d.barOne = w.one;
        d.barTwo = w.two;
        d.valueText = w.text;
        // The type and bars are filled in before the widget is added, because it gathers its
        // points while being added: the first test counts them before any frame has run.
        w.detail = &w.root->AddComponent<iDetail>(d);
        return w;
    }
    // Steps of 0.01 s, so run(0.75f) is 75 frames. Rounding keeps a product just below a whole
    // number from losing a frame.
    void run(float seconds) { engine->runFrames(static_cast<int>(std::lround(seconds * 100)), 0.01f); }
    int lit(const Widget& w) {
        int n = 0;
        for (auto* p : w.points) n += p->activeSelf();
        return n;
    }
};

struct TypeCase {
    DetailType type;
    float oneAt15, twoAt15, twoAt30;  // bar lengths just past 1.5 s and 3 s after SetValue(80)
    const char* text;
    // Points lit at the end. New points are active, so 10 means the widget left them alone, and 8
    // is what a rating of 80 lights.
    int points;
};

TEST_F(IDetailTest, EachTypeShowsARatingOf80ItsOwnWay) {
    // No bar has a negative length, so -1 cannot be mistaken for a real one.
    const float mid = -1;  // still moving: strictly between the start and the end
    const TypeCase cases[] = {
        {DetailType::SingleBar, 0.8f, 0, 0, "unchanged", 10},
        {DetailType::DoubbleBar, 0.8f, mid, 0.8f, "unchanged", 10},
        {DetailType::SingleBarWithText, 0.8f, 0, 0, "80 %", 10},
        {DetailType::DoubbleBarWithText, 0.8f, mid, 0.8f, "80 %", 10},
        {DetailType::OnlyText, 0, 0, 0, "unchanged", 10},
        {DetailType::PointBar, 0, 0, 0, "unchanged", 8},
        {DetailType::PointBarWithText, 0, 0, 0, "unchanged", 10},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Widget w = make(c.type);
        EXPECT_EQ(w.detail->points.size(), c.type == DetailType::PointBar ? 10u : 0u);
        w.detail->SetValue(80);
        // The three runs end at 0.75, 1.52 and 3.02 s: midway through the first bar, just after it
        // arrives at 1.5 s, and just after the second arrives at 3 s.
        run(0.75f);
        if (c.oneAt15 > 0) {
            EXPECT_GT(w.one->localScale().x, 0.2f) << "the bar moves over time";
            EXPECT_LT(w.one->localScale().x, 0.8f);
        }
        run(0.77f);
        EXPECT_NEAR(w.one->localScale().x, c.oneAt15, 1e-5f);
        EXPECT_EQ(w.one->localScale().y, 1);
        if (c.twoAt15 == mid) {
            EXPECT_GT(w.two->localScale().x, 0.0f);
            EXPECT_LT(w.two->localScale().x, 0.8f);
        } else {
            EXPECT_EQ(w.two->localScale().x, c.twoAt15);
        }
        run(1.5f);
        EXPECT_NEAR(w.two->localScale().x, c.twoAt30, 1e-5f);
        EXPECT_EQ(w.text->text, c.text);
        EXPECT_EQ(lit(w), c.points);
    }
}

TEST_F(IDetailTest, BrowsingAnimatesFromTheLastValue) {
    Widget w = make(DetailType::SingleBar);
    w.detail->SetValue(80);
    // Long enough for the first move to end, so the next one starts from 0.8.
    run(1.6f);
    w.detail->SetValue(20);
    run(0.75f);
    // Midway from 0.8 down to 0.2 the bar lies between the two. A bar that started again from 0
    // would still be below 0.2.
    EXPECT_GT(w.one->localScale().x, 0.2f);
    EXPECT_LT(w.one->localScale().x, 0.8f);
    run(0.8f);
    EXPECT_NEAR(w.one->localScale().x, 0.2f, 1e-5f);
}

TEST_F(IDetailTest, PointBarLightsTheTensOfTheNearestWholeRating) {
    // The rating is rounded to a whole number first and then only its full tens count: 9.4 becomes
    // 9 and lights none, 9.5 becomes 10 and lights one, 45 lights four and not five.
    const std::pair<float, int> cases[] = {
        {100, 10},
        {55, 5},
        {9.4f, 0},
        {9.5f, 1},
        {45, 4},
        {0, 0},
        // Outside 0..100 (a hand-edited file): held to the bar.
        {250, 10},
        {-20, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 10},
    };
    // One widget takes all the values in turn, so going from 100 to 55 also proves that points are
    // switched off again.
    Widget w = make(DetailType::PointBar);
    for (const auto& [value, points] : cases) {
        SCOPED_TRACE(value);
        w.detail->SetValue(value);
        EXPECT_EQ(lit(w), points);
        for (int i = 0; i < points; ++i) EXPECT_TRUE(w.points[i]->activeSelf()) << "the first ones light";
    }
    // A rating of 100 asks for ten points. With eight there are none beyond the eighth to light,
    // so all eight light and that is the end.
    Widget eight = make(DetailType::PointBar, 8);
    eight.detail->SetValue(100);
    EXPECT_EQ(lit(eight), 8);
}

TEST_F(IDetailTest, BarsHoldRatingsOutsideTheRangeAndTheTextSaysTheValue) {
    Widget w = make(DetailType::DoubbleBarWithText);
    // Each case is the rating, the bar length and the text. The bars are held to 0..1 while the
    // text gives the value as it came: 250 fills the bar but reads "250 %". A null text means the
    // wording is not checked.
    const std::tuple<float, float, const char*> cases[] = {
        {250, 1, "250 %"}, {-30, 0, "-30 %"}, {72.5f, 0.725f, "72.5 %"}, {std::nanf(""), 0, nullptr}};
    for (const auto& [value, length, text] : cases) {
        SCOPED_TRACE(value);
        w.detail->SetValue(value);
        // Slightly more than the 3 s the second bar needs to arrive.
        run(3.1f);
        EXPECT_NEAR(w.one->localScale().x, length, 1e-5f);
        EXPECT_NEAR(w.two->localScale().x, length, 1e-5f);
        if (text) {
            EXPECT_EQ(w.text->text, text);
        }
    }
}

TEST_F(IDetailTest, SetvalueWritesTheText) {
    Widget w = make(DetailType::OnlyText);
    // Not SetValue: the two differ in the case of one letter. This one takes a string and writes
    // it as it is, with no "%" added.
    w.detail->Setvalue("Fast");
    EXPECT_EQ(w.text->text, "Fast");
}

using VehicleDetailTest = GarageTest;

TEST_F(VehicleDetailTest, ShowsTheRecordLockAndPriceOfTheBrowsedVehicle) {
    start();
    // Set before browsing, because the panel picks the picture up when the vehicle is shown.
    vehicle(1).VehicleDetailImage = "sedan.png";
    setCash(5000);
    selection().RightArrowButton();  // Sedan: locked, 1000
    // 160 steps of 0.02 s make 3.2 s, enough for the slower second bar to arrive.
    engine->runFrames(160, 0.02f);
    EXPECT_EQ(text("Name"), "Sedan");
    EXPECT_EQ(text("Price"), "1000");
    EXPECT_EQ(comp<Image>("Picture").sprite, "sedan.png");
    EXPECT_TRUE(shown("Lock"));
    EXPECT_TRUE(shown("Tag"));
    EXPECT_TRUE(shown("Buy"));
    EXPECT_EQ(text("AccText"), "60 %");
    EXPECT_NEAR(obj("AccBar").localScale().x, 0.6f, 1e-5f);
    EXPECT_NEAR(obj("SpeedTrail").localScale().x, 0.725f, 1e-5f);
    EXPECT_EQ(text("Upgrades"), "0/4");
    EXPECT_EQ(text("UpgradePrice"), "30");

    selection().LeftArrowButton();  // Hatch: unlocked
    EXPECT_FALSE(shown("Lock"));
    EXPECT_FALSE(shown("Tag"));
    EXPECT_FALSE(shown("Buy"));
    EXPECT_EQ(text("Price"), "0");

    // Without a lock image the price badge is left as it is.
    comp<VehicleDetail>("Detail").LockImage.reset();
    obj("Tag").SetActive(true);
    // Hatch is unlocked, and with a lock image this call would hide the tag again, as it did
    // above.
    comp<VehicleDetail>("Detail").UpdateUI(&vehicle(0));
    EXPECT_TRUE(shown("Tag"));
}

TEST_F(VehicleDetailTest, TheBuyButtonNeedsMoreCashThanThePriceFromTheStoreItself) {
    start();
    selection().RightArrowButton();
    // The Sedan costs 1000 and the comparison is strict: exactly 1000 keeps the button hidden,
    // 1001 shows it.
    const std::pair<int32_t, bool> cases[] = {{999, false}, {1000, false}, {1001, true}};
    for (const auto& [cash, buy] : cases) {
        prefs().setInt(keys::Cash, cash);  // the panel's mirror has not seen it
        comp<VehicleDetail>("Detail").UpdateUI();
        EXPECT_EQ(shown("Buy"), buy) << cash;
    }
}

// A record with values no garage authors still shows and plays.
TEST_F(VehicleDetailTest, AnOutOfRangeRecordShowsHeldBarsAndCanBeChosen) {
    start();
    // A reference to the live record, so the changes below reach the panel with the next
    // UpdateUI().
    VehicleInfo& r = *vehicle(0).info;
    r.AccelerationValue = 1e30f;
    r.TopSpeedValue = -5;
    r.BrakingValue = std::numeric_limits<float>::quiet_NaN();
    r.UpgradeNo = 9;
    selection().UpdateUI();
    engine->runFrames(200, 0.02f);
    EXPECT_NEAR(obj("AccBar").localScale().x, 1, 1e-6f);
    EXPECT_EQ(obj("SpeedBar").localScale().x, 0);
    EXPECT_EQ(obj("SpeedTrail").localScale().x, 0);
    int lit = 0;
    for (SceneObject* p : obj("Brake").children()) lit += p->activeSelf();
    EXPECT_EQ(lit, 0);
    // The count is held to 0..4 for display: 9 reads as 4 and, further down, -3 as 0.
    EXPECT_EQ(text("Upgrades"), "4/4");
    r.UpgradeNo = -3;
    selection().UpdateUI();
    EXPECT_EQ(text("Upgrades"), "0/4");

    // The odd record does not stop the choice. Index 0 is stored as 1, which also differs from the
    // default of 0, so the value was really written.
    selection().Select();
    EXPECT_EQ(prefs().getInt(keys::Vehicle, 0), 1);
}

}  // namespace
}  // namespace ts::test
