/*
 * Reads the colliders, bay and spawn of a scene into flat shapes on the ground and paints them,
 * with a driven path, into an RGB byte buffer that can be saved as a PNG. LevelMap::read must run
 * on a scene that is already set up; after that the drawing needs only the LevelMap, not the
 * scene. frameLevel then picks the scale and picture size, drawLevelMap paints in layers from the
 * ground up, and drawTopView puts a text header over the result. World coordinates stay in metres
 * until MapFrame::toPixel, so the Picture methods deal in pixels alone.
 */
#include "app/top_view.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "level/parking.h"
#include "level/report_card.h"
#include "level/run_report.h"
#include "platform/core/paths.h"
#include "platform/core/scene.h"
#include "platform/physics/bodies.h"
#include "platform/render/drawables.h"

// The device library has its own copy for screenshots; this one stays private to the file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace ts {

namespace {

// Twice the signed area of the triangle o, a, b; its sign tells on which side of the line o-a the
// point b lies. With o = (0,0), a = (1,0), b = (0,1) it gives 1, and with a and b swapped -1. Zero
// means the three are in line.
float cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Drops the height: the y of a ground point is the world's z, here and in every footprint.
glm::vec2 ground(glm::vec3 p) {
    return {p.x, p.z};
}

// Sine goes to x and cosine to z because a heading is measured from +Z: 0 gives (0, 1) and pi/2
// gives (1, 0). headingOf is the inverse and must keep the same convention.
glm::vec2 facing(float heading) {
    return {std::sin(heading), std::cos(heading)};
}

// x comes first in atan2, the reverse of the usual order, so that the angle starts at +Z. The
// height of the forward vector plays no part, so a tilted object still gets its ground heading.
float headingOf(glm::vec3 forward) {
    return std::atan2(forward.x, forward.z);
}

// A collider or a box of an object's own space, seen from above, as the report card sees it.
MapShape mapShape(const report::GroundShape& g) {
    // ofLevel keeps its default of false here; LevelMap::read sets it, since only it knows the
    // level object.
    MapShape f;
    f.hull = g.hull;
    f.a = g.a;
    f.b = g.b;
    f.radius = g.radius;
    f.top = g.high;
    return f;
}
MapShape boxShape(const SceneObject& o, glm::vec3 centre, glm::vec3 half) {
    return mapShape(boxGroundShape(o, centre, half));
}
std::optional<MapShape> shapeOf(const Collider& c) {
    const auto g = groundShapeOf(c);
    return g ? std::optional(mapShape(*g)) : std::nullopt;
}

std::vector<glm::vec2> carAt(const std::vector<glm::vec2>& outline, GroundPose pose) {
    // The right vector is the forward one turned a quarter: heading 0 gives forward (0, 1) and
    // right (1, 0). An outline point (1, 2) is therefore one metre to the car's right and two
    // ahead, whatever the heading.
    const glm::vec2 fwd = facing(pose.heading), right{fwd.y, -fwd.x};
    std::vector<glm::vec2> out;
    for (glm::vec2 p : outline) out.push_back(pose.at + right * p.x + fwd * p.y);
    return out;
}

std::vector<glm::vec2> toPixels(const MapFrame& frame, const std::vector<glm::vec2>& world) {
    std::vector<glm::vec2> out;
    for (glm::vec2 p : world) out.push_back(frame.toPixel(p));
    return out;
}

void fillShape(Picture& canvas, const MapFrame& frame, const MapShape& f, Rgb c, float alpha) {
    // An empty hull is what marks a shape as a capsule, so a and b count only then. The radius is
    // in metres and needs the scale, while the hull's points get it through toPixels.
    if (!f.hull.empty())
        canvas.fillHull(toPixels(frame, f.hull), c, alpha);
    else
        canvas.fillCapsule(frame.toPixel(f.a), frame.toPixel(f.b), f.radius * frame.scale, c, alpha);
}

void outlineShape(Picture& canvas, const MapFrame& frame, const MapShape& f, Rgb c, float thickness) {
    if (!f.hull.empty()) {
        canvas.outlineHull(toPixels(frame, f.hull), c, thickness);
        return;
    }
    // The ring round a capsule: its two sides and a half circle of short lines at each end.
    const glm::vec2 a = frame.toPixel(f.a), b = frame.toPixel(f.b);
    const float r = f.radius * frame.scale;
    glm::vec2 along = b - a;
    const float len = glm::length(along);
    // A sphere or an upright capsule has both ends at one spot, which leaves no direction to
    // normalise. Any unit vector will do then, as the two half circles close into a full ring.
    along = len > 1e-4f ? along / len : glm::vec2(1, 0);
    const glm::vec2 side{-along.y, along.x};
    canvas.line(a + side * r, b + side * r, c, thickness);
    canvas.line(a - side * r, b - side * r, c, thickness);
    constexpr int kSteps = 24;
    // Each half circle runs from -90 to +90 degrees about the outward direction in 24 steps of 7.5
    // degrees. At both limits the cosine is zero and the point lies at side * r from the centre,
    // just where the two straight sides end.
    for (int end = 0; end < 2; ++end) {
        const glm::vec2 centre = end ? b : a;
        const glm::vec2 out = end ? along : -along;
        for (int i = 0; i < kSteps; ++i) {
            const float t0 = -1.5707964f + 3.1415927f * i / kSteps,
                        t1 = -1.5707964f + 3.1415927f * (i + 1) / kSteps;
            canvas.line(centre + (out * std::cos(t0) + side * std::sin(t0)) * r,
                        centre + (out * std::cos(t1) + side * std::sin(t1)) * r, c, thickness);
        }
    }
}

Rgb darker(Rgb c, float k) {
    return {static_cast<std::uint8_t>(c.r * k), static_cast<std::uint8_t>(c.g * k),
            static_cast<std::uint8_t>(c.b * k)};
}

}  // namespace

// --- Picture -------------------------------------------------------------------------------------

Picture::Picture(int width, int height, Rgb fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      px_(static_cast<size_t>(width_) * height_ * 3) {
    // Three bytes to a pixel. The buffer's size is worked out from the clamped width_ and height_,
    // which are declared before px_ and so set before it; a negative size gives an empty picture.
    for (size_t i = 0; i < px_.size(); i += 3) {
        px_[i] = fill.r;
        px_[i + 1] = fill.g;
        px_[i + 2] = fill.b;
    }
}

Rgb Picture::at(int x, int y) const {
    // Outside the picture the answer is black rather than an error, so callers need no bounds
    // check but cannot tell such a pixel from a black one.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
    return {px_[i], px_[i + 1], px_[i + 2]};
}

// Once a picture is constructed, this is the only place that writes its pixels, so the bounds
// check here is what lets shapes hang over the edges. An alpha of 1 or more replaces the colour;
// zero or less leaves it.
void Picture::blend(int x, int y, Rgb c, float alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0.0f) return;
    const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
    if (alpha >= 1.0f) {
        px_[i] = c.r;
        px_[i + 1] = c.g;
        px_[i + 2] = c.b;
        return;
    }
    // The difference is taken as int, so darkening works as well as brightening: from 100 to 200
    // at 0.06 gives 106, from 200 to 100 gives 194.
    const auto mix = [alpha](std::uint8_t from, std::uint8_t to) {
        return static_cast<std::uint8_t>(std::lround(from + (to - from) * alpha));
    };
    px_[i] = mix(px_[i], c.r);
    px_[i + 1] = mix(px_[i + 1], c.g);
    px_[i + 2] = mix(px_[i + 2], c.b);
}

void Picture::fillRect(int x0, int y0, int x1, int y1, Rgb c, float alpha) {
    // x1 and y1 are exclusive, so x0 = 3, x1 = 5 fills columns 3 and 4. Clipping in the loop
    // bounds saves walking over pixels that blend would refuse.
    for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) blend(x, y, c, alpha);
}

void Picture::fillHull(const std::vector<glm::vec2>& points, Rgb c, float alpha) {
    // Taking the hull again lets callers pass points in any order, and gives the inside test below
    // the one winding it relies on.
    const std::vector<glm::vec2> h = report::convexHull(points);
    if (h.size() < 3) {
        // Flat as a line: still worth a pixel's width.
        if (h.size() == 2) fillCapsule(h[0], h[1], 0.5f, c, alpha);
        return;
    }
    // The bounding box limits the scan; clipped to the picture, it also keeps a huge shape from
    // costing more than the picture's own pixels.
    glm::vec2 lo = h[0], hi = h[0];
    for (glm::vec2 p : h) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    const int x0 = std::max(static_cast<int>(std::floor(lo.x)), 0),
              x1 = std::min(static_cast<int>(std::ceil(hi.x)), width_);
    const int y0 = std::max(static_cast<int>(std::floor(lo.y)), 0),
              y1 = std::min(static_cast<int>(std::ceil(hi.y)), height_);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const glm::vec2 p{x + 0.5f, y + 0.5f};
            bool inside = true;
            // A point is inside when it lies on the non-negative side of every edge, with the
            // modulo closing the last corner to the first. The loop stops at the first edge that
            // fails. Turning the hull's winding round would leave nearly every shape unfilled.
            for (size_t i = 0; i < h.size() && inside; ++i)
                inside = cross(h[i], h[(i + 1) % h.size()], p) >= 0.0f;
            if (inside) blend(x, y, c, alpha);
        }
    // Thinner than a pixel still shows.
    if (hi.x - lo.x < 1.0f || hi.y - lo.y < 1.0f) outlineHull(h, c, 1.0f);
}

void Picture::outlineHull(const std::vector<glm::vec2>& points, Rgb c, float thickness) {
    const std::vector<glm::vec2> h = report::convexHull(points);
    if (h.size() == 1) fillCapsule(h[0], h[0], thickness * 0.5f, c);
    // A hull of two points draws its one segment twice, there and back, which changes nothing
    // because lines are opaque.
    for (size_t i = 0; h.size() >= 2 && i < h.size(); ++i) line(h[i], h[(i + 1) % h.size()], c, thickness);
}

void Picture::fillCapsule(glm::vec2 a, glm::vec2 b, float radius, Rgb c, float alpha) {
    // At least a pixel wide, so that a thin line does not slip between the pixel centres tested
    // below.
    radius = std::max(radius, 0.5f);
    const glm::vec2 lo = glm::min(a, b) - radius, hi = glm::max(a, b) + radius;
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    for (int y = std::max(static_cast<int>(std::floor(lo.y)), 0);
         y < std::min(static_cast<int>(std::ceil(hi.y)), height_); ++y)
        for (int x = std::max(static_cast<int>(std::floor(lo.x)), 0);
             x < std::min(static_cast<int>(std::ceil(hi.x)), width_); ++x) {
            const glm::vec2 p{x + 0.5f, y + 0.5f};
            // t is the place on the segment nearest to p, clamped so that the ends come out round.
            // For a = (0,0), b = (10,0), p = (12,1) it is 1.2, cut to 1, and the distance to b is
            // about 2.24. With equal ends the division is skipped and the shape is a disc.
            const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            if (glm::length(p - (a + ab * t)) <= radius) blend(x, y, c, alpha);
        }
}

void Picture::arrow(glm::vec2 from, glm::vec2 to, Rgb c, float thickness) {
    glm::vec2 d = to - from;
    const float len = glm::length(d);
    // Too short to have a direction; dividing by the length would blow up.
    if (len < 1e-3f) return;
    d /= len;
    // The head takes 40% of the length up to 9 pixels, but never less than three thicknesses. At
    // thickness 2.5, a length of 10 gives 7.5, 20 gives 8 and 30 gives 9.
    const float head = std::max(thickness * 3.0f, std::min(len * 0.4f, 9.0f));
    const glm::vec2 side{-d.y, d.x};
    // The shaft stops half a head short of the tip, otherwise its round end would blunt the point.
    line(from, to - d * head * 0.5f, c, thickness);
    fillHull({to, to - d * head + side * head * 0.6f, to - d * head - side * head * 0.6f}, c);
}

void Picture::text(const FontAtlas& font, std::string_view utf8, const TextBox& box, Rgb c,
                   const TextStyle& style) {
    const TextLayout layout = layoutText(font, utf8, box, style);
    const auto& cover = font.pixels();
    const int aw = font.width(), ah = font.height();
    // The quads carry pixel positions and atlas coordinates as fractions. Both are rounded to
    // whole pixels and copied one to one, so a glyph is never rescaled and its size comes from the
    // atlas alone.
    for (const GlyphQuad& q : layout.quads) {
        const int x0 = static_cast<int>(std::lround(q.x0)), y0 = static_cast<int>(std::lround(q.y0));
        const int w = static_cast<int>(std::lround(q.x1 - q.x0)),
                  h = static_cast<int>(std::lround(q.y1 - q.y0));
        const int u = static_cast<int>(std::lround(q.u0 * aw)), v = static_cast<int>(std::lround(q.v0 * ah));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = u + x, sy = v + y;
                // Without real glyph pixels each quad is filled solid, so text still shows where
                // it would stand.
                if (font.isPlaceholder() || cover.empty()) {
                    blend(x0 + x, y0 + y, c);
                    continue;
                }
                if (sx < 0 || sy < 0 || sx >= aw || sy >= ah) continue;
                // The atlas holds one coverage byte per pixel, used as alpha to give soft edges:
                // 51 blends in a fifth of the colour.
                blend(x0 + x, y0 + y, c, cover[static_cast<size_t>(sy) * aw + sx] / 255.0f);
            }
    }
}

void Picture::blit(const Picture& from, int x, int y) {
    // Copies opaquely. x and y may be negative or reach past the edge, as blend drops what falls
    // outside.
    for (int j = 0; j < from.height_; ++j)
        for (int i = 0; i < from.width_; ++i) blend(x + i, y + j, from.at(i, j));
}

Picture Picture::resized(int width, int height) const {
    Picture out(width, height, {});
    if (width_ == 0 || height_ == 0) return out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The source columns under this pixel, end exclusive. Shrinking 10 to 4, x = 1 covers
            // columns 2 to 4. Growing 2 to 5, x = 1 would get the empty span 0 to 0, which the max
            // widens to column 0; that also keeps n from being zero in the mean.
            const int sx0 = x * width_ / width, sx1 = std::max(sx0 + 1, (x + 1) * width_ / width);
            const int sy0 = y * height_ / height, sy1 = std::max(sy0 + 1, (y + 1) * height_ / height);
            int r = 0, g = 0, b = 0, n = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const Rgb p = at(sx, sy);
                    r += p.r;
                    g += p.g;
                    b += p.b;
                    ++n;
                }
            out.blend(x, y,
                      {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
                       static_cast<std::uint8_t>(b / n)});
        }
    return out;
}

std::optional<std::string> Picture::writePng(const std::filesystem::path& path) const {
    if (width_ == 0 || height_ == 0) return std::string("the picture is empty");
    // Cleared first so that a failure does not report an error left over from some earlier call.
    // If the write fails without setting errno, the general message is used.
    errno = 0;
    if (!stbi_write_png(path.string().c_str(), width_, height_, 3, px_.data(), width_ * 3))
        return std::string(errno ? std::strerror(errno) : "the PNG could not be written");
    return std::nullopt;
}

// --- Reading a level ----------------------------------------------------------------------------

LevelMap LevelMap::read(Scene& scene, const SceneObject* level, const SceneObject* spawn,
                        const SceneObject* vehicle) {
    LevelMap map;
    // The root counts as inside itself, and a null root contains nothing, so level and vehicle may
    // both be missing.
    const auto within = [](const SceneObject& o, const SceneObject* root) {
        return root && (&o == root || o.isChildOf(*root));
    };
    for (Collider* c : scene.findComponents<Collider>()) {
        // What only the camera meets (a high crown) is no obstacle on the map.
        if (!c->isActiveAndEnabled() || c->layer == kViewLayer) continue;
        const SceneObject& o = c->object();
        // The car is no obstacle to itself; its colliders go into carOutline further down instead.
        if (within(o, vehicle)) continue;
        auto f = shapeOf(*c);
        if (!f) continue;
        f->ofLevel = within(o, level);
        // A trigger is sorted by its tag, a solid by its height: a top of exactly 0.15 still
        // counts as low, 0.2 as a solid. The tag is only looked at on triggers, so a solid tagged
        // "GameOver" stays a solid.
        if (c->isTrigger)
            (o.CompareTag("GameOver") ? map.failures : map.triggers).push_back(std::move(*f));
        else
            (f->top <= 0.15f ? map.low : map.solids).push_back(std::move(*f));
    }
    // Lower things first, so a car stands on the deck it is parked on.
    const auto byTop = [](const MapShape& a, const MapShape& b) { return a.top < b.top; };
    // Stable, so shapes of equal height keep the order in which the scene gave them.
    std::stable_sort(map.solids.begin(), map.solids.end(), byTop);
    std::stable_sort(map.low.begin(), map.low.end(), byTop);

    if (const Parking* bay = level ? level->GetComponentInChildren<Parking>() : nullptr) {
        const SceneObject& b = bay->object();
        map.bay = GroundPose{ground(b.position()), headingOf(b.forward())};
        for (const MeshRenderer* paint : b.GetComponentsInChildren<MeshRenderer>()) {
            // Only box meshes are taken as paint, because the footprint below assumes a cube from
            // -0.5 to 0.5 in the mesh's own space.
            if (paint->mesh != MeshKind::Box) continue;
            MapShape f = boxShape(paint->object(), glm::vec3(0.0f), glm::vec3(0.5f));
            // Set by hand, as these shapes come from renderers and skip the collider loop;
            // frameLevel would ignore them otherwise.
            f.ofLevel = true;
            // Takes the middle of the strip's two end faces along its own z into the bay's space
            // and keeps the farthest. An unscaled bay with a 5 m strip lying centred along its z
            // gets a half length of 2.5.
            for (int i = 0; i < 2; ++i) {
                const glm::vec3 end = paint->object().transformPoint({0, 0, i ? 0.5f : -0.5f});
                map.bayHalfLength = std::max(map.bayHalfLength, std::abs(b.inverseTransformPoint(end).z));
            }
            map.bayPaint.push_back(std::move(f));
        }
        // With no usable paint the bay still needs a length, or its arrow would shrink to nothing.
        if (map.bayHalfLength <= 0.0f) map.bayHalfLength = 2.8f;
    }
    if (spawn) map.spawn = GroundPose{ground(spawn->position()), headingOf(spawn->forward())};
    if (vehicle) {
        std::vector<glm::vec2> points;
        for (const BoxCollider* box : vehicle->GetComponentsInChildren<BoxCollider>(true)) {
            if (box->isTrigger) continue;
            const MapShape f = boxShape(box->object(), box->center, box->size * 0.5f);
            for (glm::vec2 p : f.hull) {
                // The footprint is in world coordinates, so it is brought back into the vehicle's
                // frame, at the vehicle's own height. That makes the outline independent of where
                // the car stands now, and carAt can place it at the spawn.
                const glm::vec3 local = vehicle->inverseTransformPoint({p.x, vehicle->position().y, p.y});
                points.push_back({local.x, local.z});
            }
        }
        map.carOutline = report::convexHull(std::move(points));
    }
    return map;
}

// --- Drawing ------------------------------------------------------------------------------------

MapFrame frameLevel(const LevelMap& map, const std::vector<PathPoint>& path, int pixels, int* width,
                    int* height) {
    // The bounds start inside out, so the first point taken sets both; if nothing is taken they
    // stay so, which the check on lo.x and hi.x below detects.
    glm::vec2 lo{1e30f}, hi{-1e30f};
    const auto take = [&](glm::vec2 p, float r = 0.0f) {
        lo = glm::min(lo, p - r);
        hi = glm::max(hi, p + r);
    };
    for (const auto* list : {&map.solids, &map.failures, &map.triggers, &map.low, &map.bayPaint})
        for (const MapShape& f : *list) {
            // Surroundings outside the level object are still drawn but do not widen the view, so
            // a large ground plane cannot shrink the level to a speck.
            if (!f.ofLevel) continue;
            for (glm::vec2 p : f.hull) take(p);
            if (f.hull.empty()) {
                take(f.a, f.radius);
                take(f.b, f.radius);
            }
        }
    if (map.bay) take(map.bay->at, map.bayHalfLength);
    // Three metres round the spawn leave room for the car's outline, which is not measured here.
    if (map.spawn) take(map.spawn->at, 3.0f);
    for (const PathPoint& p : path) take(p.at);
    if (lo.x > hi.x) lo = hi = glm::vec2(0.0f);
    glm::vec2 centre = (lo + hi) * 0.5f;
    constexpr float kMargin = 5.0f, kLeast = 24.0f, kMost = 400.0f;
    // The margin goes on both sides. Growing or cutting the extent leaves the centre alone, so a
    // level beyond 400 m loses the same amount at either edge.
    glm::vec2 extent = glm::clamp(hi - lo + 2.0f * kMargin, glm::vec2(kLeast), glm::vec2(kMost));
    // Neither a sliver nor a banner: the header needs some width, the sheet a tidy grid.
    extent.x = std::max(extent.x, extent.y * 0.8f);
    // A level of 10 by 100 m becomes 24 by 110 with margin and minimum, then 88 by 110 by the
    // width rule. At 600 pixels that is about 5.45 pixels per metre and a picture some 480 wide.
    // The two limits cannot fight, as 0.8 is below 1.6.
    extent.y = std::max(extent.y, extent.x / 1.6f);
    MapFrame frame;
    frame.centre = centre;
    frame.scale = static_cast<float>(pixels) / std::max(extent.x, extent.y);
    const int w = static_cast<int>(std::ceil(extent.x * frame.scale)),
              h = static_cast<int>(std::ceil(extent.y * frame.scale));
    // The world centre lands in the middle of the picture. A caller that adds space above the map
    // has to shift this origin, as drawTopView does.
    frame.origin = {w * 0.5f, h * 0.5f};
    if (width) *width = w;
    if (height) *height = h;
    return frame;
}

void drawLevelMap(Picture& canvas, const MapFrame& frame, const LevelMap& map,
                  const std::vector<PathPoint>& path, const FontAtlas& font, bool scaleBar) {
    using namespace top_view_colour;
    // Later layers cover earlier ones, so the order matters: filled ground, grid, ground outlines,
    // fail volumes, solids, triggers, bay, spawn, path.
    for (const MapShape& f : map.low) fillShape(canvas, frame, f, kLow, 1.0f);
    // A 5 m grid, faint, over the ground.
    const float step = frame.scale * 5.0f;
    // Below 1.2 pixels per metre the lines would stand closer than 6 pixels and merge into a grey
    // haze, so the grid is left out.
    if (step >= 6.0f) {
        const glm::vec2 zero = frame.toPixel({0.0f, 0.0f});
        // Finds the first line on the canvas such that one line runs through the world's zero.
        // fmod keeps the sign of its first argument, hence the extra step below: zero.x = -7 with
        // a step of 30 gives -7, then 23.
        const float gx = std::fmod(zero.x, step), gy = std::fmod(zero.y, step);
        for (float x = gx < 0 ? gx + step : gx; x < canvas.width(); x += step)
            canvas.fillRect(static_cast<int>(x), 0, static_cast<int>(x) + 1, canvas.height(), {0, 0, 0},
                            0.06f);
        for (float y = gy < 0 ? gy + step : gy; y < canvas.height(); y += step)
            canvas.fillRect(0, static_cast<int>(y), canvas.width(), static_cast<int>(y) + 1, {0, 0, 0},
                            0.06f);
    }
    for (const MapShape& f : map.low)
        if (f.ofLevel) outlineShape(canvas, frame, f, darker(kLow, 0.8f), 1.0f);
    for (const MapShape& f : map.failures) {
        fillShape(canvas, frame, f, kFail, 0.6f);
        outlineShape(canvas, frame, f, kFail, 1.5f);
    }
    for (const MapShape& f : map.solids) {
        fillShape(canvas, frame, f, kSolid, 1.0f);
        outlineShape(canvas, frame, f, darker(kSolid, 0.5f), 1.0f);
    }
    // Outlined only, so that whatever lies under a trigger stays visible.
    for (const MapShape& f : map.triggers) outlineShape(canvas, frame, f, kTrigger, 1.5f);
    for (const MapShape& f : map.bayPaint) {
        fillShape(canvas, frame, f, kBay, 1.0f);
        outlineShape(canvas, frame, f, kBay, 2.0f);
    }
    if (map.bay) {
        // Half the bay as a vector along its heading. With a half length of 2.5 the arrow runs
        // from 1.125 m behind the centre to 1.5 m ahead.
        const glm::vec2 d = facing(map.bay->heading) * map.bayHalfLength;
        canvas.arrow(frame.toPixel(map.bay->at - d * 0.45f), frame.toPixel(map.bay->at + d * 0.6f), kBay,
                     2.5f);
    }
    if (map.spawn) {
        // The arrow reaches 1.4 times the distance to the car's front, so its tip shows beyond the
        // outline. Without an outline it is 2.2 * 1.4, about 3.1 m long.
        float nose = 2.2f;
        for (glm::vec2 p : map.carOutline) nose = std::max(nose, p.y);
        if (!map.carOutline.empty())
            canvas.outlineHull(toPixels(frame, carAt(map.carOutline, *map.spawn)), kSpawn, 2.0f);
        canvas.arrow(frame.toPixel(map.spawn->at),
                     frame.toPixel(map.spawn->at + facing(map.spawn->heading) * nose * 1.4f), kSpawn, 2.5f);
    }
    for (size_t i = 1; i < path.size(); ++i) {
        // Each segment belongs to the point it arrives at, which also picks its colour. A jump
        // draws no segment into itself, but the next one starts from it.
        if (path[i].jump) continue;
        canvas.line(frame.toPixel(path[i - 1].at), frame.toPixel(path[i].at),
                    path[i].reverse ? kReverse : kForward, 2.5f);
    }
    if (!path.empty()) {
        const glm::vec2 end = frame.toPixel(path.back().at);
        // A dark disc under a smaller coloured one leaves a 2 pixel rim, so the end of the path
        // stands out on its own line.
        canvas.fillCapsule(end, end, 6.0f, {20, 20, 20});
        canvas.fillCapsule(end, end, 4.0f, path.back().reverse ? kReverse : kForward);
    }
    if (!scaleBar) return;
    // The bar stands for 10 m below 12 pixels per metre and for 5 m from there on, which keeps it
    // from getting too short: at 8 pixels per metre it is 80 long, at 25 it is 125.
    const float metres = frame.scale * 5.0f < 60.0f ? 10.0f : 5.0f;
    const float len = metres * frame.scale;
    const int bx = 10, by = canvas.height() - 12;
    canvas.fillRect(bx - 4, by - 22, bx + static_cast<int>(len) + 44, by + 6, kPaper, 0.85f);
    canvas.fillRect(bx, by - 3, bx + static_cast<int>(len), by, {20, 20, 20});
    canvas.fillRect(bx, by - 8, bx + 2, by, {20, 20, 20});
    canvas.fillRect(bx + static_cast<int>(len) - 2, by - 8, bx + static_cast<int>(len), by, {20, 20, 20});
    canvas.text(font, std::to_string(static_cast<int>(metres)) + " m",
                {static_cast<float>(bx + len + 6), static_cast<float>(by - 20), 40, 20}, {20, 20, 20},
                {HAlign::Left, VAlign::Top, false});
}

Picture drawTopView(const LevelMap& map, const std::vector<PathPoint>& path, const TopViewText& text,
                    const FontAtlas& font, const FontAtlas& bold, MapFrame* frameOut) {
    using namespace top_view_colour;
    constexpr int kHeader = 64;
    int w = 0, h = 0;
    MapFrame frame = frameLevel(map, path, 600, &w, &h);
    // Shifted before anything is drawn, so the map starts below the header and the frame handed
    // back fits the pixels of the returned picture.
    frame.origin.y += kHeader;
    Picture canvas(w, h + kHeader, kOutside);
    drawLevelMap(canvas, frame, map, path, font);
    // Painted after the map on purpose: grid lines and shapes beyond the frame run up into the
    // header strip, and this covers them before the texts go on.
    canvas.fillRect(0, 0, w, kHeader, kPaper);
    const TextStyle oneLine{HAlign::Left, VAlign::Top, false};
    const float tw = static_cast<float>(w - 20);
    canvas.text(bold, text.heading, {10, 4, tw, 22}, {20, 20, 20}, oneLine);
    canvas.text(font, text.task, {10, 24, tw, 18}, {50, 50, 50}, oneLine);
    canvas.text(font, text.result, {10, 42, tw, 18}, text.won ? Rgb{20, 120, 40} : Rgb{190, 30, 30}, oneLine);
    if (frameOut) *frameOut = frame;
    return canvas;
}

FontAtlas sheetFont(float pixels, bool bold) {
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    for (const std::filesystem::path& p :
         {gameDataFolder() / "fonts" / file,
          std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file}) {
        // With an error code the lookup reports trouble instead of throwing, and the next folder
        // is tried. The same happens when a file exists but does not load, so the placeholder is
        // reached only after both places fail.
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) continue;
        if (auto font = Font::load(p)) return FontAtlas(*font, pixels);
    }
    return FontAtlas::placeholder(pixels);
}

}  // namespace ts
