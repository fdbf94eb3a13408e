/*
 * Loads TrueType fonts, draws their glyphs into one texture per pixel size, and lays text out as
 * textured quads. Font keeps the file's bytes, and FontAtlas draws from them once, in its
 * constructor. layoutText and measureText then need only the atlas, so a placeholder atlas can
 * stand in where no font is available. Both decode text through decodeWithOffsets and take heights
 * from blockHeight, which keeps their results in step.
 */
#include "platform/ui/font.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/core/log.h"
#include "platform/core/paths.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC  // private copy: other modules may carry their own
#include <stb_truetype.h>

namespace ts {

// Wraps the stb_truetype type so that the header does not need the library. The fontinfo points
// into the font's bytes, so those must stay unchanged for as long as it is used.
struct Font::Info {
    stbtt_fontinfo info{};
};

// Defined here because destroying info_ needs the complete Info type.
Font::~Font() = default;

std::filesystem::path uiFontPath(bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    const std::filesystem::path shipped = gameDataFolder() / "fonts" / file;
    std::error_code ec;
    // Prefers the shipped font. The system path is returned unchecked, and a missing file shows up
    // when it is loaded.
    return std::filesystem::exists(shipped, ec)
               ? shipped
               : std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file;
}

std::shared_ptr<Font> Font::load(const std::filesystem::path& path) {
    // Opens at the end, so that tellg gives the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        logLine("Font not found: " + path.string());
        return nullptr;
    }
    // Sized up front: the file is kept for as long as the font lives, and a vector grown by
    // doubling would hold up to twice it.
    const std::streamoff size = in.tellg();
    // tellg returns -1 on failure, which becomes an empty buffer here; fromMemory then refuses it.
    std::vector<unsigned char> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        logLine("Font not readable: " + path.string());
        return nullptr;
    }
    auto font = fromMemory(std::move(bytes), path.filename().string());
    if (!font) logLine("Font not readable: " + path.string());
    return font;
}

std::shared_ptr<Font> Font::fromMemory(std::vector<unsigned char> bytes, std::string name) {
    std::shared_ptr<Font> font(new Font());
    // The bytes move to their final owner before stbtt_InitFont, because the library keeps a
    // pointer into them.
    font->bytes_ = std::move(bytes);
    font->name_ = std::move(name);
    font->info_ = std::make_unique<Info>();
    // stb_truetype is not told the length of the data, so very short input has to be turned away
    // before it reads any.
    if (font->bytes_.size() < 12) return nullptr;
    // Takes the first font if the file is a collection; a negative offset means the data is not a
    // font.
    int offset = stbtt_GetFontOffsetForIndex(font->bytes_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&font->info_->info, font->bytes_.data(), offset)) return nullptr;
    return font;
}

namespace {
// kFirst and kLast are both included, hence the + 1.
constexpr std::size_t kGlyphCount = FontAtlas::kLast - FontAtlas::kFirst + 1;
}  // namespace

// Gives all digits the widest advance so that changing numbers do not jitter. With a widest of 10,
// a digit of 7 moves right by round(1.5) = 2 and advances 10. The rounding keeps glyphs on whole
// pixels, and their atlas rectangles are untouched.
void makeDigitsTabular(Glyph (&digits)[10]) {
    float widest = 0;
    for (const Glyph& g : digits) widest = std::max(widest, g.advance);
    for (Glyph& g : digits) {
        float shift = std::round((widest - g.advance) * 0.5f);
        g.x0 += shift;
        g.x1 += shift;
        g.advance = widest;
    }
}

// Works in two passes: the first measures and places all glyphs, which gives the texture height,
// and the second draws them into the allocated pixels.
FontAtlas::FontAtlas(const Font& font, float pixelSize) : pixelSize_(pixelSize) {
    const stbtt_fontinfo* info = &font.info_->info;
    float scale = stbtt_ScaleForMappingEmToPixels(info, pixelSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
    ascent_ = std::ceil(asc * scale);
    // The descent is negative, below the baseline, so floor rounds it outwards as ceil does the
    // ascent.
    descent_ = std::floor(desc * scale);
    lineHeight_ = std::round((asc - desc + gap) * scale);

    // Shelf packing with a 1 px gutter so bilinear sampling never bleeds between glyphs.
    width_ = pixelSize <= 20 ? 256 : pixelSize <= 48 ? 512 : 1024;
    struct Box {
        int x0, y0, x1, y1, glyphIndex;
    };
    std::vector<Box> boxes(kGlyphCount);
    int penX = 1, penY = 1, shelf = 0;
    for (std::size_t i = 0; i < kGlyphCount; ++i) {
        char32_t c = kFirst + static_cast<char32_t>(i);
        Box& b = boxes[i];
        b.glyphIndex = stbtt_FindGlyphIndex(info, static_cast<int>(c));
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(info, b.glyphIndex, &adv, &lsb);
        stbtt_GetGlyphBitmapBox(info, b.glyphIndex, scale, scale, &b.x0, &b.y0, &b.x1, &b.y1);
        Glyph& g = glyphs_[i];
        // Whole-pixel advances keep each glyph of a line on the pixel grid.
        g.advance = std::round(adv * scale);
        int w = b.x1 - b.x0, h = b.y1 - b.y0;
        // Skips glyphs with no ink, such as the space, which keeps its advance. '?' is let through
        // even if the font lacks it, so the font's own missing-glyph shape can serve as the
        // fallback.
        if (w <= 0 || h <= 0 || (b.glyphIndex == 0 && c != '?')) {
            if (b.glyphIndex == 0) g.advance = -1;  // marks "not in font", resolved to '?' below
            continue;
        }
        // The extra 1 keeps the gutter at the right edge. A new shelf starts below the tallest
        // glyph of the current one.
        if (penX + w + 1 > width_) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        g.ax = penX;
        g.ay = penY;
        g.aw = w;
        g.ah = h;
        g.x0 = static_cast<float>(b.x0);
        g.y0 = static_cast<float>(b.y0);
        g.x1 = static_cast<float>(b.x1);
        g.y1 = static_cast<float>(b.y1);
        penX += w + 1;
        shelf = std::max(shelf, h);
    }
    // Adds the bottom gutter and rounds up to a multiple of 4: 41 + 19 + 1 = 61 becomes 64.
    height_ = (penY + shelf + 1 + 3) & ~3;
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    for (std::size_t i = 0; i < kGlyphCount; ++i) {
        const Glyph& g = glyphs_[i];
        if (g.aw <= 0) continue;
        stbtt_MakeGlyphBitmap(info, pixels_.data() + g.ay * width_ + g.ax, g.aw, g.ah, width_, scale, scale,
                              boxes[i].glyphIndex);
    }
    // A copy, as the loop writes to the same array. Replaced glyphs share the atlas area of '?'.
    // This has to come before the digits are evened out, so that no -1 advance is left among them.
    const Glyph question = glyphs_['?' - kFirst];
    for (Glyph& g : glyphs_)
        if (g.advance < 0) g = question;
    Glyph digits[10];
    std::copy_n(&glyphs_['0' - kFirst], 10, digits);
    makeDigitsTabular(digits);
    std::copy_n(digits, 10, &glyphs_['0' - kFirst]);
}

// Draws every character but the space as a solid block, with measures taken from the size alone:
// at 20 pixels the ascent is 16, the descent -4, the line height 24 and the advance 12.
FontAtlas FontAtlas::placeholder(float pixelSize) {
    FontAtlas a;
    a.placeholder_ = true;
    a.pixelSize_ = pixelSize;
    a.ascent_ = std::ceil(pixelSize * 0.8f);
    a.descent_ = -std::ceil(pixelSize * 0.2f);
    a.lineHeight_ = std::round(pixelSize * 1.2f);
    a.width_ = a.height_ = 4;
    a.pixels_.assign(16, 255);
    for (std::size_t i = 0; i < kGlyphCount; ++i) {
        Glyph& g = a.glyphs_[i];
        g.advance = std::round(pixelSize * 0.6f);
        if (kFirst + i == ' ') continue;
        g.x0 = std::round(pixelSize * 0.05f);
        g.x1 = std::round(pixelSize * 0.5f);
        g.y0 = -std::round(pixelSize * 0.7f);
        g.y1 = 0;
        // Uses the middle 2 by 2 pixels of the white 4 by 4 texture, so bilinear sampling at the
        // edges still finds white.
        g.ax = g.ay = 1;
        g.aw = g.ah = 2;
    }
    return a;
}

const Glyph& FontAtlas::glyph(char32_t c) const {
    // Anything outside the atlas's range becomes '?', including the U+FFFD that the decoder gives
    // for bad bytes, so the index below stays in range.
    if (c < kFirst || c > kLast) c = '?';
    return glyphs_[c - kFirst];
}

namespace {

struct Char {
    char32_t c;
    std::size_t byte;
};

// Keeps the byte offset of each character so that lines can refer back to the original string. At
// most one character comes from each byte, which is why the reserve is enough.
std::vector<Char> decodeWithOffsets(std::string_view s) {
    std::vector<Char> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow; -1 marks one that cannot start a character.
        // For C3 A9, C3 announces one more byte, and 3 << 6 | 0x29 gives E9.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + extra < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb >> 6) != 2) ok = false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        if (!ok) {
            // Only one byte is skipped after a fault, so a valid character right behind it is
            // still decoded.
            out.push_back({0xFFFD, i});
            ++i;
            continue;
        }
        out.push_back({cp, i});
        i += extra + 1;
    }
    return out;
}

float blockHeight(const FontAtlas& atlas, std::size_t lines, float lineSpacing) {
    if (lines == 0) return 0;
    // Line spacing counts between baselines only. Three lines with a line height of 24, ascent 16
    // and descent -4 make 2 * 24 + 20 = 68.
    return static_cast<float>(lines - 1) * atlas.lineHeight() * lineSpacing + atlas.ascent() -
           atlas.descent();
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    for (const Char& c : decodeWithOffsets(utf8)) out.push_back(c.c);
    return out;
}

// First splits the characters into spans, one per line, then places each span and emits its quads.
// The total height must be known before the first line can be aligned vertically.
TextLayout layoutText(const FontAtlas& atlas, std::string_view utf8, const TextBox& box,
                      const TextStyle& style) {
    TextLayout layout;
    std::vector<Char> chars = decodeWithOffsets(utf8);
    const std::size_t n = chars.size();
    if (n == 0) return layout;

    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> spans;
    std::size_t i = 0, lineStart = 0;
    std::ptrdiff_t lastSpace = -1;
    float pen = 0;
    auto startLine = [&](std::size_t at, bool skipSpaces) {
        lineStart = at;
        while (skipSpaces && lineStart < n && chars[lineStart].c == ' ') ++lineStart;
        i = lineStart;
        pen = 0;
        lastSpace = -1;
    };
    while (i < n) {
        char32_t c = chars[i].c;
        if (c == '\n') {
            spans.push_back({lineStart, i});
            // Spaces after an explicit line break are kept as indentation; those after a wrap are
            // skipped.
            startLine(i + 1, false);
            continue;
        }
        float adv = atlas.glyph(c).advance;
        // A space never causes a wrap. i > lineStart puts at least one character on each line,
        // without which a box narrower than a glyph would loop forever.
        if (style.wrap && c != ' ' && i > lineStart && pen + adv > box.width) {
            if (lastSpace >= static_cast<std::ptrdiff_t>(lineStart)) {
                spans.push_back({lineStart, static_cast<std::size_t>(lastSpace)});
                // Goes back to just after the space and measures the word again. With advances of
                // 12 and a width of 60, "aaa bbb" overflows at the second b and restarts at the
                // first.
                startLine(static_cast<std::size_t>(lastSpace) + 1, true);
            } else {
                // No space on this line, so the word itself is split before the character that
                // does not fit.
                spans.push_back({lineStart, i});
                startLine(i, false);
            }
            continue;
        }
        if (c == ' ') lastSpace = static_cast<std::ptrdiff_t>(i);
        pen += adv;
        ++i;
    }
    // Always adds the last line, which is empty if the text ends in a line break.
    spans.push_back({lineStart, n});

    const float lh = atlas.lineHeight() * style.lineSpacing;
    layout.height = blockHeight(atlas, spans.size(), style.lineSpacing);
    float top = box.y;
    if (style.vAlign == VAlign::Middle) top += (box.height - layout.height) * 0.5f;
    if (style.vAlign == VAlign::Bottom) top += box.height - layout.height;
    top = std::round(top);

    const float invW = 1.0f / static_cast<float>(atlas.width());
    const float invH = 1.0f / static_cast<float>(atlas.height());
    for (std::size_t li = 0; li < spans.size(); ++li) {
        Span s = spans[li];
        while (s.end > s.begin && chars[s.end - 1].c == ' ') --s.end;
        float w = 0;
        for (std::size_t k = s.begin; k < s.end; ++k) w += atlas.glyph(chars[k].c).advance;
        TextLine line;
        // After a final line break the span starts past the last character, so the end of the text
        // is used instead.
        line.begin = s.begin < n ? chars[s.begin].byte : utf8.size();
        line.end = s.end < n ? chars[s.end].byte : utf8.size();
        line.width = w;
        line.x = box.x;
        if (style.hAlign == HAlign::Center) line.x += (box.width - w) * 0.5f;
        if (style.hAlign == HAlign::Right) line.x += box.width - w;
        line.x = std::round(line.x);
        // Rounds each line's offset from the top instead of adding up rounded heights, so errors
        // do not build up over many lines.
        line.baseline = top + atlas.ascent() + std::round(static_cast<float>(li) * lh);
        layout.width = std::max(layout.width, w);
        float x = line.x;
        for (std::size_t k = s.begin; k < s.end; ++k) {
            const Glyph& g = atlas.glyph(chars[k].c);
            // Characters without ink move the pen but need no quad.
            if (g.aw > 0) {
                layout.quads.push_back({x + g.x0, line.baseline + g.y0, x + g.x1, line.baseline + g.y1,
                                        g.ax * invW, g.ay * invH, (g.ax + g.aw) * invW,
                                        (g.ay + g.ah) * invH});
            }
            x += g.advance;
        }
        layout.lines.push_back(line);
    }
    return layout;
}

// Breaks at '\n' only and knows no box, so it gives the unwrapped size. Trailing spaces count
// towards the width here, unlike in layoutText.
TextSize measureText(const FontAtlas& atlas, std::string_view utf8, float lineSpacing) {
    TextSize size;
    if (utf8.empty()) return size;
    std::size_t lines = 1;
    float w = 0;
    for (const Char& c : decodeWithOffsets(utf8)) {
        if (c.c == '\n') {
            ++lines;
            w = 0;
            continue;
        }
        w += atlas.glyph(c.c).advance;
        size.width = std::max(size.width, w);
    }
    size.height = blockHeight(atlas, lines, lineSpacing);
    return size;
}

}  // namespace ts
