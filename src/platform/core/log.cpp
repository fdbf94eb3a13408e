/*
 * Sends each line to the innermost capture, the chosen console and the log file, whichever of them
 * are set. The targets are process-wide state that the setters and the capture objects change, and
 * programming errors take the same route before reaching their handler.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ts {
namespace {
LogConsole g_console = LogConsole::Stderr;
std::FILE* g_file = nullptr;
LogCapture* g_capture = nullptr;
ProgrammingErrorHandler g_errorHandler = nullptr;
}  // namespace

void programmingError(const std::string& message) {
    logLine("Programming error: " + message);
    if (g_errorHandler) g_errorHandler(message);
}

ProgrammingErrorHandler setProgrammingErrorHandler(ProgrammingErrorHandler handler) {
    return std::exchange(g_errorHandler, handler);
}

void logLine(std::string_view line) {
    if (g_capture) {
        g_capture->lines_.emplace_back(line);
    }
    std::FILE* out = g_console == LogConsole::Stdout   ? stdout
                     : g_console == LogConsole::Stderr ? stderr
                                                       : nullptr;
    if (out) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        // Flushed per line, so the text has left the program's buffer even if it aborts right
        // after.
        std::fflush(out);
    }
    if (g_file) {
        std::fwrite(line.data(), 1, line.size(), g_file);
        std::fputc('\n', g_file);
        std::fflush(g_file);
    }
}

void setLogConsole(LogConsole where) {
    g_console = where;
}

bool setLogFile(const std::filesystem::path& path) {
    if (g_file) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    if (path.empty()) return true;
    g_file = std::fopen(path.c_str(), "a");
    if (!g_file) {
        // g_file is null here, so this line reaches only the capture and the console.
        logLine("Cannot open log file " + path.string());
        return false;
    }
    return true;
}

LogCapture::LogCapture() : outer_(g_capture) {
    g_capture = this;
}
LogCapture::~LogCapture() {
    // Captures must end in reverse order of creation, or g_capture would point to one already
    // gone.
    g_capture = outer_;
}

bool LogCapture::contains(std::string_view line) const {
    return count(line) > 0;
}
int LogCapture::count(std::string_view line) const {
    // Compares whole lines, not parts of them.
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

}  // namespace ts
