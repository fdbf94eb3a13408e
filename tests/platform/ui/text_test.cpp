/*
 * Checks text from font file to placed quads: loading a font, baking its glyphs into an atlas,
 * measuring strings, and breaking and aligning lines in a box. The layout tests share one font and
 * one 32 pixel atlas, built once before the first of them and only read afterwards. Most expected
 * values are derived from the atlas's own advances and line metrics, so they follow the font
 * rather than fixed pixel counts. Digit spacing, UTF-8 decoding and font failures are tested
 * without the shared atlas.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/log.h"
#include "platform/ui/font.h"

namespace {

// The layout tests need this font installed at this path, and the suite's setup fails without it.
const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLayoutTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite. The assertion stops before a null font is dereferenced to
    // build the atlas.
    static void SetUpTestSuite() {
        font_ = ts::Font::load(kFontPath);
        ASSERT_NE(font_, nullptr);
        atlas_ = std::make_unique<ts::FontAtlas>(*font_, 32.0f);
    }
    // Released in the reverse of the order they were made, the atlas before the font it was built
    // from.
    static void TearDownTestSuite() {
        atlas_.reset();
        font_.reset();
    }
    static std::shared_ptr<ts::Font> font_;
    static std::unique_ptr<ts::FontAtlas> atlas_;
    const ts::FontAtlas& atlas() const { return *atlas_; }
    float width(std::string_view s) const { return ts::measureText(atlas(), s).width; }
    // A line holds offsets into the laid-out string, with end one past its last byte, so src must
    // be the same text that was given to layoutText.
    static std::string lineText(std::string_view src, const ts::TextLine& l) {
        return std::string(src.substr(l.begin, l.end - l.begin));
    }
};
std::shared_ptr<ts::Font> TextLayoutTest::font_;
std::unique_ptr<ts::FontAtlas> TextLayoutTest::atlas_;

TEST_F(TextLayoutTest, AtlasHoldsCoverageForVisibleGlyphsOnly) {
    const ts::Glyph& a = atlas().glyph('A');
    ASSERT_GT(a.aw, 0);
    // Pixels are one byte each, stored row by row, so a pixel sits at y * width + x. The letter
    // passes if more than an eighth of its cell is over half covered.
    int covered = 0;
    for (int y = a.ay; y < a.ay + a.ah; ++y)
        for (int x = a.ax; x < a.ax + a.aw; ++x) covered += atlas().pixels()[y * atlas().width() + x] > 128;
    EXPECT_GT(covered, a.aw * a.ah / 8);
    // A space has no cell in the atlas, yet it still moves the pen on.
    EXPECT_EQ(atlas().glyph(' ').aw, 0);
    EXPECT_GT(atlas().glyph(' ').advance, 0);
    // Beyond Latin-1 falls back to the question mark rather than vanishing.
    EXPECT_EQ(atlas().glyph(U'\u4e00').advance, atlas().glyph('?').advance);
    // Both are measured from the baseline with opposite signs, so the height of a line's glyphs is
    // ascent minus descent.
    EXPECT_GT(atlas().ascent(), 0);
    EXPECT_LT(atlas().descent(), 0);
}

// The renderer drops an atlas's bitmap once the driver has it; measuring and layout must not notice.
TEST_F(TextLayoutTest, ReleasedBitmapLeavesLayoutAlone) {
    // A separate atlas is used because the shared one must keep its pixels for the coverage test.
    ts::FontAtlas released(*font_, 32.0f);
    ASSERT_EQ(released.pixels().size(), std::size_t(released.width()) * released.height());
    released.releasePixels();
    EXPECT_TRUE(released.pixels().empty());
    EXPECT_EQ(released.width(), atlas().width());
    EXPECT_EQ(released.height(), atlas().height());
    const std::string text = "Park in bay 12\nbefore the timer";
    const ts::TextLayout a = ts::layoutText(atlas(), text, {0, 0, 180, 200});
    const ts::TextLayout b = ts::layoutText(released, text, {0, 0, 180, 200});
    ASSERT_EQ(a.quads.size(), b.quads.size());
    // Positions and texture coordinates are compared exactly, since both atlases come from the
    // same font at the same size.
    for (std::size_t i = 0; i < a.quads.size(); ++i) {
        EXPECT_EQ(a.quads[i].x0, b.quads[i].x0);
        EXPECT_EQ(a.quads[i].y1, b.quads[i].y1);
        EXPECT_EQ(a.quads[i].u0, b.quads[i].u0);
        EXPECT_EQ(a.quads[i].v1, b.quads[i].v1);
    }
    EXPECT_EQ(a.lines.size(), b.lines.size());
    EXPECT_EQ(ts::measureText(released, text).width, width(text));
}

TEST(TextDigits, ProportionalDigitsBecomeTabular) {
    ts::Glyph digits[10];
    // The last number is the advance and the first and third are the left and right edges. Most
    // digits advance by 10, the 1 by 5 and the 7 by 12, so 12 becomes the common width.
    for (int i = 0; i < 10; ++i) digits[i] = {1, -10, 9, 0, 0, 0, 8, 10, 10};
    digits[1] = {1, -10, 4, 0, 0, 0, 3, 10, 5};     // a narrow "1"
    digits[7] = {0, -10, 11, 0, 0, 0, 11, 10, 12};  // the widest
    ts::makeDigitsTabular(digits);
    for (const ts::Glyph& g : digits) EXPECT_FLOAT_EQ(g.advance, 12);
    // The narrow one moves to the middle of its wider cell; its shape keeps its width.
    EXPECT_FLOAT_EQ(digits[1].x0, 5.0f);  // 1 + (12 - 5) / 2, rounded to a whole pixel
    EXPECT_FLOAT_EQ(digits[1].x1 - digits[1].x0, 3.0f);
    EXPECT_FLOAT_EQ(digits[7].x0, 0.0f);
}

TEST_F(TextLayoutTest, CountingNumbersKeepTheirWidth) {
    EXPECT_FLOAT_EQ(width("01:11"), width("08:88"));
    ts::TextStyle right;
    // Right-aligned text starts at the box's edge less its width, so equal starting points mean
    // that a changing number does not shift.
    right.hAlign = ts::HAlign::Right;
    right.wrap = false;
    auto a = ts::layoutText(atlas(), "1111", {0, 0, 300, 50}, right);
    auto b = ts::layoutText(atlas(), "9999", {0, 0, 300, 50}, right);
    EXPECT_FLOAT_EQ(a.lines[0].x, b.lines[0].x);
}

TEST_F(TextLayoutTest, MeasureAddsAdvancesAndLines) {
    // The pair AV is often kerned in print. Here the width has to be the plain sum of the two
    // advances.
    EXPECT_FLOAT_EQ(width("AV"), atlas().glyph('A').advance + atlas().glyph('V').advance);
    // The width is that of the widest line, wherever it stands, and a second line adds exactly one
    // line height.
    ts::TextSize one = ts::measureText(atlas(), "Wide line\nab");
    ts::TextSize two = ts::measureText(atlas(), "ab\nWide line");
    EXPECT_FLOAT_EQ(one.width, width("Wide line"));
    EXPECT_FLOAT_EQ(one.width, two.width);
    EXPECT_FLOAT_EQ(one.height - ts::measureText(atlas(), "ab").height, atlas().lineHeight());
    EXPECT_EQ(ts::measureText(atlas(), "").width, 0);
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndSplitsLongWords) {
    const std::string text = "park the car  in the bay";
    // One pixel more than the first three words need, so the break must fall at the double space
    // after "car".
    const float boxW = width("park the car") + 1;
    ts::TextLayout l = ts::layoutText(atlas(), text, {0, 0, boxW, 500});
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(lineText(text, l.lines[0]), "park the car");
    EXPECT_EQ(lineText(text, l.lines[1]), "in the bay");  // leading spaces of a wrapped line dropped
    for (const auto& line : l.lines) EXPECT_LE(line.width, boxW);

    const std::string word = "Parkingspot";
    // With no space to break at, the word is cut between letters. Joining the pieces must give the
    // word back, so no letter is lost and no hyphen is added.
    ts::TextLayout split = ts::layoutText(atlas(), word, {0, 0, width("Park") + 1, 500});
    std::string joined;
    for (const auto& line : split.lines) {
        EXPECT_LE(line.width, width("Park") + 1);
        joined += lineText(word, line);
    }
    EXPECT_EQ(joined, word);
    EXPECT_GE(split.lines.size(), 3u);

    ts::TextStyle noWrap;
    noWrap.wrap = false;
    EXPECT_EQ(ts::layoutText(atlas(), text, {0, 0, boxW, 500}, noWrap).lines.size(), 1u);
    // Two line breaks in a row leave an empty line of zero width that still takes its full height,
    // which puts b two line heights below a.
    ts::TextLayout hard = ts::layoutText(atlas(), "a\n\nb", {0, 0, 500, 500});
    ASSERT_EQ(hard.lines.size(), 3u);
    EXPECT_EQ(hard.lines[1].width, 0);
    EXPECT_FLOAT_EQ(hard.lines[2].baseline - hard.lines[0].baseline, 2 * atlas().lineHeight());
}

TEST_F(TextLayoutTest, AlignsInsideTheBox) {
    // The box is x, y, width and height, so its right edge is at 100 + 400 = 500 and its bottom at
    // 50 + 200 = 250.
    const ts::TextBox box{100, 50, 400, 200};
    const float w = width("Level 12");
    struct Case {
        ts::HAlign h;
        ts::VAlign v;
        float x, top;
    };
    const float blockH = atlas().ascent() - atlas().descent();
    const Case cases[] = {
        {ts::HAlign::Left, ts::VAlign::Top, 100, 50},
        {ts::HAlign::Center, ts::VAlign::Middle, 100 + (400 - w) / 2, 50 + (200 - blockH) / 2},
        {ts::HAlign::Right, ts::VAlign::Bottom, 500 - w, 250 - blockH},
    };
    for (const Case& c : cases) {
        ts::TextStyle style;
        style.hAlign = c.h;
        style.vAlign = c.v;
        ts::TextLayout l = ts::layoutText(atlas(), "Level 12", box, style);
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_NEAR(l.lines[0].x, c.x, 1.0f) << int(c.h);
        EXPECT_NEAR(l.lines[0].baseline - atlas().ascent(), c.top, 1.0f) << int(c.v);
        // Glyph quads sit on the line: none starts left of it or ends past its width.
        for (const auto& q : l.quads) {
            // The three pixels of slack on either side allow for glyph shapes that reach a little
            // past their advance.
            EXPECT_GE(q.x0, l.lines[0].x - 3);
            EXPECT_LE(q.x1, l.lines[0].x + w + 3);
            EXPECT_LT(q.y0, l.lines[0].baseline);
        }
    }
}

TEST_F(TextLayoutTest, QuadsMapToTheirGlyphCells) {
    ts::TextLayout l = ts::layoutText(atlas(), "A A", {0, 0, 500, 100});
    ASSERT_EQ(l.quads.size(), 2u);  // the space draws nothing
    EXPECT_FLOAT_EQ(l.quads[1].x0 - l.quads[0].x0, atlas().glyph('A').advance + atlas().glyph(' ').advance);
    // Both letters draw from the same atlas cell, at one atlas pixel to one layout pixel.
    EXPECT_FLOAT_EQ(l.quads[0].u0, l.quads[1].u0);
    const ts::Glyph& a = atlas().glyph('A');
    EXPECT_FLOAT_EQ(l.quads[0].u1 - l.quads[0].u0, float(a.aw) / atlas().width());
    EXPECT_FLOAT_EQ(l.quads[0].x1 - l.quads[0].x0, float(a.aw));
}

TEST(TextUtf8, DecodesMultiByteAndReplacesMalformed) {
    EXPECT_EQ(ts::decodeUtf8("a\xC3\xA9\xE2\x82\xAC"), (std::u32string{U'a', U'\u00e9', U'\u20ac'}));
    // The lead byte C3 needs a continuation byte, which "(" is not. Only the lead is replaced, and
    // "(" is decoded as itself.
    EXPECT_EQ(ts::decodeUtf8("\xC3(x"), (std::u32string{0xFFFD, U'(', U'x'}));
    // A three-byte sequence cut short gives one replacement for each byte that is left.
    EXPECT_EQ(ts::decodeUtf8("\xE2\x82"), (std::u32string{0xFFFD, 0xFFFD}));
}

TEST(TextFont, MissingOrBadFileIsReportedWithItsPath) {
    // The capture has to exist before the load whose message it checks.
    ts::LogCapture log;
    EXPECT_EQ(ts::Font::load("/nonexistent/dir/Nope.ttf"), nullptr);
    EXPECT_TRUE(log.contains("Font not found: /nonexistent/dir/Nope.ttf"));
    EXPECT_EQ(ts::Font::fromMemory(std::vector<unsigned char>(64, 7), "junk"), nullptr);

    // The placeholder still lays text out visibly.
    ts::FontAtlas ph = ts::FontAtlas::placeholder(20);
    ts::TextLayout l = ts::layoutText(ph, "ab c", {0, 0, 300, 40});
    EXPECT_EQ(l.quads.size(), 3u);
    EXPECT_TRUE(ph.isPlaceholder());
    EXPECT_GT(l.quads[0].x1 - l.quads[0].x0, 0);
}

}  // namespace
