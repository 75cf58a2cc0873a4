/*
 * Builds each message as one complete string and writes it to stderr in a single call, flushed at
 * once; log_format measures and formats its text, then hands it to log_line.
 */
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string& log_name() {
    static std::string name;
    return name;
}

}  // namespace

void set_log_name(std::string name) { log_name() = std::move(name); }

void log_line(std::string_view message) {
    std::string line = log_name().empty() ? std::string() : log_name() + ": ";
    line.append(message);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void log_format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // Measuring uses up args, so the second pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    log_line(text.data());
}
