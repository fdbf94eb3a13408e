#pragma once
// What keeps the player's progress from reaching the disk. Every store that writes progress (the
// preferences, the vehicle file, later the replays) reports here, so the log and the screen tell the
// player once per problem, whichever store ran into it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

class SaveProblems {
  public:
    // Logs "Progress cannot be saved: <reason>" and keeps the reason for the screen until cleared.
    // A source that reports again while its problem stands is neither logged nor told again.
    void report(std::string_view source, std::string_view reason);
    // The source saves again; a later failure is news once more.
    void clear(std::string_view source);

    bool any() const { return !problems_.empty(); }
    // The oldest problem the player has not been told of yet ("" when none), as the screen words it.
    std::string untold() const;
    // The screen has told it (shown for its time, or dismissed). A notice that goes with its scene
    // before that leaves it for the next scene's notice.
    void markTold(std::string_view message);
    void reset() { problems_.clear(); }

  private:
    struct Problem {
        std::string source, reason;
        bool told = false;
    };
    std::vector<Problem> problems_;
};

// The run's one board.
SaveProblems& saveProblems();

}  // namespace ts
