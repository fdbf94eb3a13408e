#pragma once
// Plain-line log: one line per event, no levels. Lines go to stderr (or stdout when headless runs
// print the game's log) and to a log file when one is set. Tests capture lines with LogCapture.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

void logLine(std::string_view line);

enum class LogConsole { Stderr, Stdout, None };
void setLogConsole(LogConsole where);
// Appends to the file; an empty path closes it. Returns false (and logs why) when it cannot be opened.
bool setLogFile(const std::filesystem::path& path);

// Programming errors (a method name that does not exist, a hierarchy cycle): logged as one line and
// passed to a replaceable handler, so tests can make them loud. The game goes on after the log.
using ProgrammingErrorHandler = void (*)(const std::string& message);
void programmingError(const std::string& message);
ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler handler);

// Collects every line logged while it lives (nesting allowed: the innermost is the one filled).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view line) const;
    int count(std::string_view line) const;
    void clear() { lines_.clear(); }

  private:
    friend void logLine(std::string_view);
    std::vector<std::string> lines_;
    LogCapture* outer_;
};

}  // namespace ts
