/*
 * Holds at most one standing problem per source, in the order the sources first reported. Logging
 * happens when a problem appears or its reason changes, while the told flag separately tracks what
 * the screen has shown.
 */
#include "platform/core/save_problems.h"

#include "platform/core/log.h"

namespace ts {
namespace {
std::string wording(const std::string& reason) {
    return "Progress cannot be saved: " + reason;
}
}  // namespace

void SaveProblems::report(std::string_view source, std::string_view reason) {
    for (Problem& p : problems_) {
        if (p.source != source) continue;
        if (p.reason == reason) return;  // standing, and said already
        p.reason = std::string(reason);  // still told: the player already knows saving stopped
        logLine(wording(p.reason));
        return;
    }
    problems_.push_back({std::string(source), std::string(reason), false});
    logLine(wording(problems_.back().reason));
}

void SaveProblems::clear(std::string_view source) {
    std::erase_if(problems_, [&](const Problem& p) { return p.source == source; });
}

std::string SaveProblems::untold() const {
    for (const Problem& p : problems_)
        if (!p.told) return wording(p.reason);
    return {};
}

// Matches on the full sentence, as untold() returned it, so two sources with the same reason are
// marked by one notice.
void SaveProblems::markTold(std::string_view message) {
    for (Problem& p : problems_)
        if (!p.told && wording(p.reason) == message) p.told = true;
}

SaveProblems& saveProblems() {
    static SaveProblems board;
    return board;
}

}  // namespace ts
