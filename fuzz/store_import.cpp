// Fuzzes the progress import: any text is refused with a message and changes nothing, or is
// taken whole; what was taken exports and reads back as the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/settings_store.h"
#include "shared/progress_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto store = SettingsStore::in_memory();
    store->set_int("save_Cash", 7);
    const SettingMap before = store->all();
    std::string error;
    if (!ProgressStore::import_json(*store, text, error)) {
        if (error.empty() || store->all() != before) __builtin_trap();  // a refusal says why, changes nothing
        return 0;
    }
    auto again = SettingsStore::in_memory();
    if (!ProgressStore::import_json(*again, ProgressStore::dump_json(*store), error)) __builtin_trap();
    if (ProgressStore::dump_json(*again) != ProgressStore::dump_json(*store)) __builtin_trap();
    return 0;
}
