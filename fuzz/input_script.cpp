// Fuzzes the timed-input parser: any text is refused with a short message naming the line, or
// read into actions that are all well formed and in time order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<TimedInput> out;
    std::string message;
    if (!parse_input_text(text, "fuzz.txt", out, message)) {
        if (message.rfind("fuzz.txt:", 0) != 0 || message.size() > 400) __builtin_trap();
        return 0;
    }
    double last = 0;
    for (const TimedInput& in : out) {
        if (!(in.at >= last) || in.object.empty()) __builtin_trap();
        if (in.action != "press" && in.action != "release" && in.action != "release-off" && in.action != "tap")
            __builtin_trap();
        last = in.at;
    }
    return 0;
}
