/*
 * Checks and shapes the text that the store puts in messages and names. Keys are tested byte by
 * byte for valid UTF-8, and long ones are cut on a character boundary before their full size is
 * added. Setting values and the local time are turned into text as well. The functions share no
 * state and can be called in any order.
 */
#include "platform/store/text.h"

#include <cstdint>
#include <ctime>

#include "platform/float_text.h"

namespace store_detail {

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t cp;
        // The least code point that needs this length; a smaller one is an overlong form. The
        // bytes C0 AF decode to 0x2F, below 0x80, and are refused.
        std::uint32_t smallest;
        if ((c & 0xe0) == 0xc0) {
            length = 2, cp = c & 0x1fu, smallest = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3, cp = c & 0x0fu, smallest = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4, cp = c & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        // A character cut off by the end of the string fails here, before the loop below could
        // read past it.
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3fu);
        }
        if (cp < smallest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

std::string in_quotes(std::string_view key) {
    std::string s = "\"";
    s.append(key);
    s.push_back('"');
    return s;
}

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[n] is the first byte left out; while it is a continuation byte, the cut would split a
    // character. For bytes 61 C3 A9 and a limit of 2, n steps from 2 to 1 and only 61 is kept.
    std::size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
    return text.substr(0, n);
}

std::string shown_key(std::string_view key) {
    const std::string_view kept = utf8_prefix(key, kShownKeyBytes);
    if (kept.size() == key.size()) return std::string(key);
    return std::string(kept) + "... (" + std::to_string(key.size()) + " bytes)";
}

std::string timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text, n);
}

std::string value_text(const SettingValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    return float_to_text(std::get<float>(value));
}

}  // namespace store_detail
