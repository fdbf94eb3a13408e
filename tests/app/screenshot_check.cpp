// Checks a game screenshot: not blank, the world drawn, the HUD drawn over it.
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <cstdio>
#include <set>

// Loads one PNG, counts the distinct colours on a coarse grid and probes three fixed pixels for
// sky, ground and HUD. A failed check prints its reason and adds to a tally instead of stopping,
// so one run reports them together. Returns 0 when nothing failed, 1 for an unreadable picture or
// a failed check, and 2 for wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_check PNG\n");
        return 2;
    }
    int w = 0, h = 0, n = 0;
    // The last argument forces three channels, which the offsets in `at` rely on; `n` receives the
    // file's own count.
    unsigned char* px = stbi_load(argv[1], &w, &h, &n, 3);
    if (!px) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    const auto at = [&](int x, int y) { return px + 3 * (y * w + x); };
    std::set<int> colours;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 3) {
            const unsigned char* p = at(x, y);
            // Keeps the top five bits of each channel, so near shades count as one colour: (200,
            // 100, 50) becomes 25, 12, 6 and packs to 25990.
            colours.insert((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3));
        }
    if (w != 1280 || h != 720) {
        std::fprintf(stderr, "expected 1280x720, got %dx%d\n", w, h);
        ++failures;
    }
    if (colours.size() < 40) {
        std::fprintf(stderr, "only %zu colours: blank or nearly so\n", colours.size());
        ++failures;
    }
    // Sky above, grey ground below the horizon, the dark speed panel at the top centre.
    const unsigned char* sky = at(w / 2, h / 5);
    const unsigned char* ground = at(w / 2, h - 40);
    const unsigned char* panel = at(w / 2 - 110, 30);
    if (!(sky[2] > sky[0] + 20)) {
        std::fprintf(stderr, "sky is not blue: %d %d %d\n", sky[0], sky[1], sky[2]);
        ++failures;
    }
    if (!(ground[0] < 140 && ground[0] > 40 && std::abs(ground[0] - ground[2]) < 40)) {
        std::fprintf(stderr, "ground is not grey: %d %d %d\n", ground[0], ground[1], ground[2]);
        ++failures;
    }
    if (!(panel[0] < 70 && panel[1] < 70 && panel[2] < 80)) {
        std::fprintf(stderr, "HUD panel missing: %d %d %d\n", panel[0], panel[1], panel[2]);
        ++failures;
    }
    stbi_image_free(px);
    if (failures == 0) std::printf("screenshot ok: %zu colours\n", colours.size());
    return failures == 0 ? 0 : 1;
}
