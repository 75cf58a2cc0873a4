#include "platform/float_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A decimal number as significant digits and the power of ten of the first one:
// digits "123", exponent -2 is 0.0123.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The value rounded to `precision` significant digits, as printf rounds it (to nearest).
Decimal rounded(float value, int precision) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(std::fabs(value)));
    Decimal d;
    const char* p = text;
    for (; *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    d.exponent = std::atoi(p + 1);
    return d;
}

// The next decimal of the same length up or down (999 + 1 is 100 with a higher exponent);
// false when there is none (going below 1 of the lowest digit).
bool step(Decimal& d, int direction) {
    std::string& s = d.digits;
    if (direction > 0) {
        int i = static_cast<int>(s.size()) - 1;
        while (i >= 0 && s[static_cast<std::size_t>(i)] == '9') s[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            s.insert(s.begin(), '1');
            s.pop_back();
            ++d.exponent;
        } else {
            ++s[static_cast<std::size_t>(i)];
        }
        return true;
    }
    int i = static_cast<int>(s.size()) - 1;
    while (i >= 0 && s[static_cast<std::size_t>(i)] == '0') s[static_cast<std::size_t>(i--)] = '9';
    if (i < 0) return false;
    --s[static_cast<std::size_t>(i)];
    if (s[0] == '0') {
        if (s.size() == 1) return false;
        s.erase(s.begin());
        s.push_back('9');
        --d.exponent;
    }
    return true;
}

std::string scientific(const Decimal& d) {
    std::string s(1, d.digits[0]);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    return s + exponent;
}

bool reads_back(const Decimal& d, float value) {
    const std::string text = scientific(d);
    return std::strtof(text.c_str(), nullptr) == std::fabs(value);
}

// The text of a decimal as the standard's fixed notation writes it. Where that has no decimal
// point its length is fixed by the exponent, and the standard then writes the digits nearest to
// the value: the float itself, an integer.
std::string fixed_text(const Decimal& d, float value) {
    const int point = d.exponent + 1;  // digits before the decimal point
    if (point >= static_cast<int>(d.digits.size())) {
        char text[48];
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(std::fabs(value)));
        return text;
    }
    if (point <= 0) return "0." + std::string(static_cast<std::size_t>(-point), '0') + d.digits;
    return d.digits.substr(0, static_cast<std::size_t>(point)) + "." + d.digits.substr(static_cast<std::size_t>(point));
}

}  // namespace

std::string float_to_text(float value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    const std::string sign = std::signbit(value) ? "-" : "";
    if (std::isinf(value)) return sign + "inf";
    if (value == 0) return sign + "0";
    for (int precision = 1; precision <= 9; ++precision) {
        // The nearest decimal of this length (a tie goes to the even digit, as printf rounds),
        // else a neighbour of it: next to a power of two the floats below are twice as dense as
        // those above, so the nearest can miss on the dense side while the one beyond the value
        // reads back. Only one of the two neighbours can.
        Decimal best = rounded(value, precision);
        bool found = reads_back(best, value);
        for (int direction : {-1, 1}) {
            Decimal other = best;
            if (found || !step(other, direction) || !reads_back(other, value)) continue;
            best = other;
            found = true;
        }
        if (!found) continue;
        while (best.digits.size() > 1 && best.digits.back() == '0') best.digits.pop_back();
        const std::string a = fixed_text(best, value), b = scientific(best);
        return sign + (b.size() < a.size() ? b : a);
    }
    return sign + scientific(rounded(value, 9));  // never reached: 9 digits always read back
}

bool text_to_double(std::string_view text, double& out) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t whole = digits(), fraction = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    if (whole + fraction == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    if (i != text.size()) return false;
    const std::string copy(text);
    errno = 0;
    const double value = std::strtod(copy.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) return false;
    out = value;
    return true;
}

bool short_decimal(const char* text, double& out, const char*& end) {
    const char* at = text;
    const bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    std::uint64_t digits = 0;
    int significant = 0, scale = 0;  // the value is digits * 10^scale
    bool any = false;
    auto take = [&](bool after_point) {
        for (; *at >= '0' && *at <= '9'; ++at) {
            any = true;
            if (digits == 0 && *at == '0') {  // a leading zero is no significant digit
                if (after_point) --scale;
                continue;
            }
            if (++significant > 15) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
            if (after_point) --scale;
        }
        return true;
    };
    if (!take(false)) return false;
    if (*at == '.') {
        ++at;
        if (!take(true)) return false;
    }
    if (!any) return false;
    // "0x..." is hexadecimal to strtod.
    if ((*at == 'x' || *at == 'X') && at - text >= 1 && at[-1] == '0') return false;
    if (*at == 'e' || *at == 'E') {
        const char* e = at + 1;
        const bool down = *e == '-';
        if (*e == '-' || *e == '+') ++e;
        if (*e < '0' || *e > '9') return false;  // "1e" or "1e+": strtod stops before the 'e'
        int exponent = 0;
        for (; *e >= '0' && *e <= '9'; ++e) {
            exponent = exponent * 10 + (*e - '0');
            if (exponent > 1000) return false;
        }
        scale += down ? -exponent : exponent;
        at = e;
    }
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(digits);  // exact: below 10^15
    if (digits != 0) {
        if (scale < -22 || scale > 22) return false;
        value = scale < 0 ? value / powers[-scale] : value * powers[scale];
    }
    out = negative ? -value : value;
    end = at;
    return true;
}

std::uint32_t float_bits(float value) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
