// Events the host (the SDL window or the headless driver) hands the engine, already
// translated out of SDL's types. Pointer positions are window pixels, y down.
#pragma once

#include <string>

struct HostEvent {
    enum class Kind {
        pointer_down,  // a finger (or the mouse's left button, as finger -1) went down
        pointer_move,
        pointer_up,
        key_down,  // key: "left", "right", "a", "d", "escape" (also Android Back), "space",
                   // "return" (also the keypad's Enter)
        key_up,
        quit,
        focus_lost,  // window lost input focus
        focus_gained,
        background,  // minimised or app sent to the background
        foreground,
        resized,
    };
    Kind kind = Kind::quit;
    long long finger = 0;  // pointer events: stable id per finger; the mouse is -1
    float x = 0, y = 0;    // pointer events
    std::string key;       // key events
};
