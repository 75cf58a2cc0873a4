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

// The bits of a float, to tell apart values that compare equal (0 and -0).
std::uint32_t float_bits(float value);
