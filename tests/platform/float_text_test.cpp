// Floats as text: the shortest text that reads back as the same float, exactly as the
// standard library's std::to_chars writes it, so that the browser build (which has no
// floating-point to_chars) and the desktop build print and store the same text.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/float_text.h"

namespace {

std::string standard_text(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

// Our text is the standard one, and it reads back bit for bit.
void expect_exact(float value) {
    const std::string text = float_to_text(value);
    ASSERT_EQ(text, standard_text(value)) << "bits " << std::hex << float_bits(value);
    if (std::isnan(value)) return;
    EXPECT_EQ(float_bits(std::strtof(text.c_str(), nullptr)), float_bits(value)) << text;
}

TEST(FloatText, EdgeCasesMatchTheStandardLibrary) {
    const float cases[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           0.1f,
                           0.3f,
                           1.5f,
                           100.0f,     // fixed is shorter than 1e+02
                           1e6f,       // scientific is shorter than 1000000
                           123456.0f,  // a tie of lengths goes to fixed
                           1234567.0f,
                           1e-5f,
                           0.0001f,
                           16777216.0f,  // 2^24: the last float with every integer below it
                           16777217.0f,
                           3.4028235e38f,    // the largest
                           FLT_MIN,          // the smallest normal
                           FLT_TRUE_MIN,     // the smallest subnormal
                           1.17549421e-38f,  // the largest subnormal
                           9.999999e-39f,
                           2.5f,
                           0.05f,
                           -7.25e-21f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float value : cases) expect_exact(value);
}

// Next to a power of two the floats below are twice as dense as those above: the nearest
// decimal of a length may miss while its neighbour reads back.
TEST(FloatText, PowersOfTwoAndTheirNeighbours) {
    for (int e = -149; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        expect_exact(p);
        expect_exact(std::nextafter(p, 0.0f));
        expect_exact(std::nextafter(p, std::numeric_limits<float>::infinity()));
    }
}

TEST(FloatText, ManyFloatsMatchTheStandardLibrary) {
    std::mt19937 random(20261225);
    for (int i = 0; i < 200'000; ++i) {
        const std::uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        expect_exact(value);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // And the small numbers a game stores: every hundredth from -100 to 100.
    for (int i = -10000; i <= 10000; ++i) expect_exact(static_cast<float>(i) / 100.0f);
}

struct NumberCase {
    const char* text;
    bool ok;
    double value;
};

TEST(FloatText, ReadsWholeDecimalNumbersOnly) {
    const NumberCase cases[] = {
        {"0", true, 0},      {"1.5", true, 1.5},     {"-2", true, -2},    {".5", true, 0.5}, {"5.", true, 5},
        {"1e3", true, 1000}, {"2.5E-1", true, 0.25}, {"1e+2", true, 100}, {"", false, 0},    {"-", false, 0},
        {".", false, 0},     {"+1", false, 0},       {" 1", false, 0},    {"1 ", false, 0},  {"1e", false, 0},
        {"1e+", false, 0},   {"0x10", false, 0},     {"inf", false, 0},   {"nan", false, 0}, {"1.2.3", false, 0},
        {"1e999", false, 0}, {"--1", false, 0},      {"12a", false, 0},
    };
    for (const NumberCase& c : cases) {
        double out = -12345;
        EXPECT_EQ(text_to_double(c.text, out), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(out, c.value) << "'" << c.text << "'";
        }
    }
}

// The quick way reads what strtod reads, bit for bit and to the same end, or leaves the text to
// it: the browser build puts it in strtod's place.
void expect_as_strtod(const std::string& text) {
    char* standard_end = nullptr;
    const double standard = std::strtod(text.c_str(), &standard_end);
    double quick = -12345;
    const char* quick_end = nullptr;
    if (!short_decimal(text.c_str(), quick, quick_end)) return;
    std::uint64_t a, b;
    std::memcpy(&a, &standard, sizeof a);
    std::memcpy(&b, &quick, sizeof b);
    EXPECT_EQ(a, b) << "'" << text << "': strtod " << standard << ", quick " << quick;
    EXPECT_EQ(quick_end - text.c_str(), standard_end - text.c_str()) << "'" << text << "'";
}

TEST(FloatText, ShortDecimalsReadAsStrtodReadsThem) {
    struct Case {
        const char* text;
        bool quick;  // taken the quick way; the others are left to strtod
    };
    const Case cases[] = {
        {"0", true},
        {"-0", true},
        {"-0.0", true},
        {"1.5", true},
        {"+2", true},
        {".5", true},
        {"5.", true},
        {"1e3", true},
        {"2.5E-1", true},
        {"1e+2", true},
        {"0.000001", true},
        {"123456789012345", true},
        {"1e22", true},
        {"1e-22", true},
        {"1e5x", true},
        {"3.25]", true},
        {"0e999", true},
        {"1e", false},
        {"1e+", false},
        {"0x10", false},
        {"1e23", false},
        {"1e-23", false},
        {"1234567890123456", false},
        {" 1", false},
        {"", false},
        {"-", false},
        {".", false},
        {"inf", false},
        {"nan", false},
        {"0.1234567890123456", false},
    };
    for (const Case& c : cases) {
        double out;
        const char* end;
        EXPECT_EQ(short_decimal(c.text, out, end), c.quick) << "'" << c.text << "'";
        expect_as_strtod(c.text);
    }
    // Numbers as scene files write them, and the edges of the quick way: up to 15 digits, a
    // point anywhere among them, exponents to 22 each way.
    std::mt19937_64 random(20270104);
    for (int i = 0; i < 300'000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 15);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        if (random() % 4 != 0) text.insert(text.size() - random() % (digits + 1), ".");
        if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 47) - 23);
        expect_as_strtod(text);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
