// Messages for players and maintainers go to stderr, one line each, prefixed with the program
// name the game gives (set_log_name) so that they can be told from other programs' output.
#pragma once

#include <string>
#include <string_view>

void set_log_name(std::string name);
void log_line(std::string_view message);
// log_line with printf formatting.
void log_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
