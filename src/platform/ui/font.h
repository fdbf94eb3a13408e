#pragma once
// TrueType fonts baked into a CPU atlas, and text laid out in a box. No GPU here: headless code
// measures text the same way the renderer draws it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

class Font {
  public:
    // Returns nullptr (and logs the path) when the file cannot be read or is not a TrueType font.
    static std::shared_ptr<Font> load(const std::filesystem::path& path);
    static std::shared_ptr<Font> fromMemory(std::vector<unsigned char> bytes, std::string name);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& name() const { return name_; }

  private:
    Font() = default;
    friend class FontAtlas;
    struct Info;
    std::unique_ptr<Info> info_;
    std::vector<unsigned char> bytes_;
    std::string name_;
};

// The UI's face, regular or bold: the copy in the game's data folder when there is one, else the
// system's DejaVu.
std::filesystem::path uiFontPath(bool bold);

struct Glyph {
    // Quad relative to the pen on the baseline, in pixels (y down), and its atlas cell in pixels.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    float advance = 0;
};

// One font at one pixel size: Latin-1 glyphs in a single-channel coverage bitmap.
class FontAtlas {
  public:
    static constexpr char32_t kFirst = 32;
    static constexpr char32_t kLast = 255;

    // Digits share one advance (the widest) so counting numbers keep still.
    FontAtlas(const Font& font, float pixelSize);
    // Stand-in when the font file is missing: every glyph is a solid block, so text stays visible.
    static FontAtlas placeholder(float pixelSize);

    float pixelSize() const { return pixelSize_; }
    float ascent() const { return ascent_; }
    float descent() const { return descent_; }  // negative: below the baseline
    float lineHeight() const { return lineHeight_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The coverage bitmap, width() * height() bytes, until releasePixels().
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Frees the bitmap once it has been uploaded; sizes, glyphs and layout stay as they were.
    void releasePixels() { std::vector<std::uint8_t>().swap(pixels_); }
    // Characters outside the atlas fall back to '?'.
    const Glyph& glyph(char32_t c) const;
    bool isPlaceholder() const { return placeholder_; }

  private:
    FontAtlas() = default;
    float pixelSize_ = 0, ascent_ = 0, descent_ = 0, lineHeight_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::array<Glyph, kLast - kFirst + 1> glyphs_{};
    bool placeholder_ = false;
};

// Gives the glyphs of '0'..'9' (in that order) the widest one's advance, centring the narrower
// ones in their cell. FontAtlas does this for every font it bakes.
void makeDigitsTabular(Glyph (&digits)[10]);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextBox {
    float x = 0, y = 0, width = 0, height = 0;  // pixels, y down
};

struct TextStyle {
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wrap = true;
    float lineSpacing = 1.0f;  // multiple of the font's line height
};

struct GlyphQuad {
    float x0, y0, x1, y1;  // screen pixels
    float u0, v0, u1, v1;  // atlas 0..1
};

struct TextLine {
    std::size_t begin = 0, end = 0;  // byte range of the source text, trailing spaces excluded
    float width = 0;
    float x = 0, baseline = 0;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    float width = 0, height = 0;  // extent of the laid-out block
};

// Wraps at spaces (a word longer than the box is split between characters); '\n' always breaks.
TextLayout layoutText(const FontAtlas& atlas, std::string_view utf8, const TextBox& box,
                      const TextStyle& style = {});
// Width of a single line (no wrapping) and height of the lines it breaks into at '\n'.
struct TextSize {
    float width = 0, height = 0;
};
TextSize measureText(const FontAtlas& atlas, std::string_view utf8, float lineSpacing = 1.0f);

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

}  // namespace ts
