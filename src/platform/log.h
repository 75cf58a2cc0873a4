// Messages for players and maintainers go to stderr, one line each, prefixed with the program name.
#pragma once

#include <string_view>

void log_line(std::string_view message);
