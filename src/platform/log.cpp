#include "platform/log.h"

#include <cstdio>
#include <string>

void log_line(std::string_view message) {
    std::string line = "ballclimb: ";
    line.append(message);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
