// Floats as text, the same on every toolchain we build with (the browser build's standard
// library has no floating-point std::to_chars / std::from_chars and no std::bit_cast).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The shortest text that reads back as exactly the same float, written as std::to_chars writes
// it: the fewest significant digits (1 to 9) that round-trip, in fixed or scientific notation,
// whichever is shorter (fixed on a tie). "inf", "-inf", "nan" for the values that have no digits.
std::string float_to_text(float value);

// Reads a whole decimal number: an optional '-', digits with an optional '.', an optional
// exponent. No spaces, '+' sign, hexadecimal, "inf" or "nan"; false on anything else or when the
// number is beyond a double.
bool text_to_double(std::string_view text, double& out);

// A short decimal read the quick way, exactly as strtod reads it, or false with nothing read:
// at `text`, an optional sign, at most 15 significant digits with an optional '.' and an optional
// exponent, such that the value is those digits times or over a power of ten up to 1e22. Both
// are exact doubles, so the one multiply or divide rounds as strtod does (Clinger's fast path).
// Anything else (spaces first, more digits, a bigger exponent, hexadecimal, "inf", "nan") is
// false and is strtod's. `end` is where the number ends.
bool short_decimal(const char* text, double& out, const char*& end);

// The bits of a float, to tell apart values that compare equal (0 and -0).
std::uint32_t float_bits(float value);
