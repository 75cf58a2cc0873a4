// Text of the store's messages and side file: UTF-8 checks, keys as messages show them, times.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/store/settings_store.h"

namespace store_detail {

// Whether `s` is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool valid_utf8(std::string_view s);
// The longest start of `text` of at most `bytes` bytes that does not split a UTF-8 character.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

std::string in_quotes(std::string_view key);
// Of a key, a message shows this many bytes at most.
constexpr std::size_t kShownKeyBytes = 200;
// A key as a message shows it: a very long one cut short.
std::string shown_key(std::string_view key);
// The local time as "YYYYMMDD-HHMMSS", for the names and records of what is set aside.
std::string timestamp();
std::string value_text(const SettingValue& value);

}  // namespace store_detail
