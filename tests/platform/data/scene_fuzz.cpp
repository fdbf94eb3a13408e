// libFuzzer entry for scene files. Whatever the bytes, loading either refuses them with errors that
// each name their file, or gives a scene; a scene that loads then runs a few frames, so what the
// loader lets through must also hold up when it runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/components.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/paths.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/bodies.h"
#include "platform/prefs/prefs.h"

namespace {

// Two small template files, one including the other, so "include" reaches real files.
constexpr const char* kParts = R"({
  "comment": "Fuzzing templates",
  "materials": {"Crate": {"color": [0.85, 0.55, 0.25, 1]}, "Sign Paint": {"color": [1, 1, 1, 1]}},
  "templates": {
    "Crate": {"name": "Crate", "scale": [1, 1, 1],
              "components": [{"type": "BoxCollider"},
                             {"type": "MeshRenderer", "mesh": "Box", "materials": ["Crate"]}]},
    "Sign": {"name": "Sign", "id": "~/sign", "children": [
              {"name": "Post", "template": "Crate", "scale": [0.1, 2, 0.1]},
              {"name": "Board", "id": "~/board", "position": [0, 2, 0],
               "components": [{"type": "MeshRenderer", "mesh": "Box", "materials": ["Sign Paint"]}]}]}
  }
})";
constexpr const char* kButtons = R"({
  "include": ["parts"],
  "templates": {
    "Button": {"name": "Button", "components": [{"type": "RectTransform", "sizeDelta": [200, 80]},
               {"type": "Image", "color": [1, 0.7, 0, 1]}, {"type": "Button"}],
               "children": [{"name": "Label",
                             "components": [{"type": "RectTransform"}, {"type": "Text", "text": "OK"}]}]}
  }
})";

std::filesystem::path g_templates;
bool g_verbose = false;  // SCENE_FUZZ_VERBOSE=1 prints what each input gave, to triage a reproducer

void writeFile(const std::filesystem::path& path, const char* text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto root = std::filesystem::temp_directory_path() / "ts_scene_fuzz";
    g_templates = root / "templates";
    std::filesystem::create_directories(g_templates);
    writeFile(g_templates / "parts.json", kParts);
    writeFile(g_templates / "buttons.json", kButtons);
    ts::setDataFolder(root / "save");  // nothing a scene does reaches the user's own saves
    g_verbose = std::getenv("SCENE_FUZZ_VERBOSE") != nullptr;
    ts::setLogConsole(g_verbose ? ts::LogConsole::Stderr : ts::LogConsole::None);
    ts::registerAllComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ts::SceneLoadResult r = ts::loadSceneText(text, "fuzz.json", "Fuzz", g_templates);
    if (g_verbose) std::fprintf(stderr, "%s\n", r.scene ? "loaded" : r.message().c_str());
    if (!r.scene) {
        if (r.errors.empty()) std::abort();  // refused without a word
        for (const auto& e : r.errors)
            if (e.rfind("fuzz.json: ", 0) != 0 && e.rfind("templates/", 0) != 0) std::abort();
        return 0;
    }
    if (!r.errors.empty()) std::abort();
    // Hundreds of bodies in one spot cost the physics step quadratically (a known cost of piles,
    // not a loader fault); such scenes are loaded but not run, so a run's length stays bounded.
    if (r.scene->findComponents<ts::Rigidbody>(true).size() > 200) return 0;
    // Each input starts from an empty store, so one input's saves never steer the next.
    ts::installPrefs(ts::PreferenceStore::openInMemory());
    {
        ts::Engine engine;
        engine.setScene(std::move(r.scene));
        ts::Input& in = engine.input();
        in.keyDown(ts::Key::Up);  // throttle for whatever car the scene has
        for (int i = 0; i < 6; ++i) {
            // A tap in the middle of the screen presses whatever button or slider is there.
            if (i == 2) in.pointer({ts::PointerEvent::Down, 0, in.screenSize() * 0.5f});
            if (i == 3) in.pointer({ts::PointerEvent::Up, 0, in.screenSize() * 0.5f});
            engine.frame(1.0f / 60);
        }
    }
    ts::installPrefs(nullptr);
    return 0;
}
