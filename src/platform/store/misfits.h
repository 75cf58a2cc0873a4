// Values that do not fit: a row whose value the store cannot hold (text, a blob, NULL, a number
// too large), or that the owner's check refuses (StoreOptions::check), reads as unset. When the
// store can write, the row moves out of the store into "<file>.set-aside", one JSON line each:
// {"at", "key", "reason", "value"}; of a text or blob longer than 64 bytes its start ("value",
// a blob as "x'..'" hex of its first 32 bytes) with "cut": true and "bytes", its whole length,
// and of a key longer than 200 bytes its start with "key_bytes". A record that repeats one of
// the file's last ones (its time aside) is not written again: a game killed after writing it,
// before the row left the store, finds the row again at the next start. The side file is opened
// as every file the store makes is (links.h): never through a link, only as a plain file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A row whose value the store cannot hold, or that the check refuses: it reads as unset and is
// kept aside alone.
struct StoreMisfit {
    std::string key;
    std::string reason;
    std::string shown;      // the value as the report shows it
    nlohmann::json value;   // and as the side file keeps it: of a long text or blob, its first bytes
    std::size_t bytes = 0;  // the whole length of a value cut short; 0 when it is kept whole
};

namespace store_detail {

// Appends one JSON line per value to the side file; false with `error` when it cannot.
bool append_lines(const std::filesystem::path& side, const std::vector<StoreMisfit>& rows, std::string& error);

}  // namespace store_detail
