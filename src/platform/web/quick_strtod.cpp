// strtod for the browser build, linked in its place (-Wl,--wrap=strtod). The C library of
// WebAssembly reads every decimal through 128-bit long doubles that wasm has no instructions for,
// so each number of a scene file cost a few microseconds: the game scene's first load read its
// templates' numbers in a fifth of its time. Short decimals, which are nearly all of them, take
// the exact quick way (short_decimal); the rest, and every error, are the library's.
#include <cstdlib>

#include "platform/float_text.h"

extern "C" double __real_strtod(const char* text, char** end);

extern "C" double __wrap_strtod(const char* text, char** end) {
    double value;
    const char* stop;
    if (!short_decimal(text, value, stop)) return __real_strtod(text, end);
    if (end) *end = const_cast<char*>(stop);
    return value;
}
