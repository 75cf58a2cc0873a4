// Fuzzes the recording reader: any bytes are refused with a short message, or read into a
// recording whose inputs are in step order, name objects it lists and fit its end, and which
// writes back as text that reads the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    replay::Recording r;
    std::string message;
    if (!replay::from_text(text, r, message)) {
        if (message.empty() || message.size() > 600) __builtin_trap();
        return 0;
    }
    long long last = 0;
    for (const replay::Input& in : r.inputs) {
        if (in.step < last || in.object < 0 || in.object >= static_cast<int>(r.objects.size())) __builtin_trap();
        if (in.kind != 'p' && in.kind != 'r' && in.kind != 'o') __builtin_trap();
        if (r.ended && in.step > r.end_step) __builtin_trap();
        last = in.step;
    }
    replay::Recording again;
    if (!replay::from_text(replay::to_text(r), again, message) || replay::to_text(again) != replay::to_text(r))
        __builtin_trap();
    return 0;
}
