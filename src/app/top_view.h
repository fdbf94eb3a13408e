#pragma once
// A level seen from straight above, drawn in software so it works with no display: the footprints
// of its colliders, the bay's paint, the spawn with the car's outline and a driven path. The view
// looks down with +Z up the picture, so the world's +X runs to the left and nothing is mirrored.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/ui/font.h"

namespace ts {

class Scene;
class SceneObject;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// An RGB picture with the few shapes a map needs; coordinates are pixels, y down, pixel centres at
// +0.5.
class Picture {
  public:
    Picture() = default;
    Picture(int width, int height, Rgb fill);
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;

    void blend(int x, int y, Rgb c, float alpha = 1.0f);
    void fillRect(int x0, int y0, int x1, int y1, Rgb c, float alpha = 1.0f);
    // The convex hull of the points.
    void fillHull(const std::vector<glm::vec2>& points, Rgb c, float alpha = 1.0f);
    void outlineHull(const std::vector<glm::vec2>& points, Rgb c, float thickness);
    // Every pixel within `radius` of the segment: lines, dots and capsules alike.
    void fillCapsule(glm::vec2 a, glm::vec2 b, float radius, Rgb c, float alpha = 1.0f);
    void line(glm::vec2 a, glm::vec2 b, Rgb c, float thickness) { fillCapsule(a, b, thickness * 0.5f, c); }
    void arrow(glm::vec2 from, glm::vec2 to, Rgb c, float thickness);
    void text(const FontAtlas& font, std::string_view utf8, const TextBox& box, Rgb c,
              const TextStyle& style = {});
    void blit(const Picture& from, int x, int y);
    // Shrunk (or grown) to the size, each pixel the mean of those it covers.
    Picture resized(int width, int height) const;
    // The reason when the file cannot be written.
    std::optional<std::string> writePng(const std::filesystem::path& path) const;

  private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> px_;  // RGB rows
};

// A footprint on the ground (x, z): a convex hull, or every point within `radius` of the segment
// a-b (spheres, upright and lying capsules).
struct MapShape {
    std::vector<glm::vec2> hull;
    glm::vec2 a{0.0f}, b{0.0f};
    float radius = 0.0f;
    float top = 0.0f;      // metres above the ground of its highest point
    bool ofLevel = false;  // part of the level object, so the view frames it
};

// A place on the ground with the way it faces, in radians (0 faces +Z, pi/2 faces +X).
struct GroundPose {
    glm::vec2 at{0.0f};
    float heading = 0.0f;
};

// What a level's picture shows of its scene, read once the level is set up.
struct LevelMap {
    std::vector<MapShape> low;       // solids not above 15 cm: the ground, kerbs, paint blocks
    std::vector<MapShape> solids;    // everything else that stops a vehicle
    std::vector<MapShape> failures;  // fail volumes: triggers tagged "GameOver"
    std::vector<MapShape> triggers;  // every other trigger
    std::vector<MapShape> bayPaint;  // the painted lines of the bay
    std::optional<GroundPose> bay, spawn;
    float bayHalfLength = 0.0f;
    std::vector<glm::vec2> carOutline;  // the vehicle's solid colliders in its own ground frame

    // The active colliders of `scene`, leaving out those of `vehicle` (whose outline it takes);
    // `level` is the playing level's object, its spawn `spawn` and its bay the first `Parking` in it.
    static LevelMap read(Scene& scene, const SceneObject* level, const SceneObject* spawn,
                         const SceneObject* vehicle);
};

// One frame of the driven vehicle: where it is and whether it moves backwards; `jump` starts a
// new stretch (the vehicle was placed rather than driven there).
struct PathPoint {
    glm::vec2 at{0.0f};
    bool reverse = false;
    bool jump = false;
};

// How the world maps into a picture.
struct MapFrame {
    glm::vec2 centre{0.0f};  // world (x, z) at `origin`
    float scale = 10.0f;     // pixels per metre
    glm::vec2 origin{0.0f};  // pixel
    glm::vec2 toPixel(glm::vec2 xz) const {
        return {origin.x - (xz.x - centre.x) * scale, origin.y - (xz.y - centre.y) * scale};
    }
};

// The texts of a level's picture: "03  Level 3", its task, and the autopilot's result.
struct TopViewText {
    std::string heading, task, result;
    bool won = false;
};

// The colours of the picture, so tests can look for them.
namespace top_view_colour {
constexpr Rgb kOutside{46, 48, 54};
constexpr Rgb kLow{196, 196, 186};
constexpr Rgb kSolid{72, 74, 86};
constexpr Rgb kFail{48, 104, 226};
constexpr Rgb kTrigger{230, 146, 30};
constexpr Rgb kBay{250, 214, 20};
constexpr Rgb kSpawn{20, 150, 60};
constexpr Rgb kForward{30, 170, 70};
constexpr Rgb kReverse{216, 40, 120};
constexpr Rgb kPaper{250, 250, 246};
}  // namespace top_view_colour

// A frame that holds the level's own footprints, its bay, its spawn and the path with a margin,
// for a map whose longer side is `pixels` long.
MapFrame frameLevel(const LevelMap& map, const std::vector<PathPoint>& path, int pixels, int* width,
                    int* height);

// Draws the map where the frame puts it: ground, footprints, bay, spawn, path and, when asked, a
// scale bar bottom left.
void drawLevelMap(Picture& canvas, const MapFrame& frame, const LevelMap& map,
                  const std::vector<PathPoint>& path, const FontAtlas& font, bool scaleBar = true);

// The whole picture: a header with the texts above the map.
Picture drawTopView(const LevelMap& map, const std::vector<PathPoint>& path, const TopViewText& text,
                    const FontAtlas& font, const FontAtlas& bold, MapFrame* frameOut = nullptr);

// The game's text font at a pixel size, or blocks when no font file is found.
FontAtlas sheetFont(float pixels, bool bold);

}  // namespace ts
