#include "platform/asset_name.h"

#include <mutex>
#include <set>

namespace {

const std::string& empty_text() {
    static const std::string* empty = new std::string;
    return *empty;
}

// The paths named so far. Never freed: a name may be held by a static, and the paths are the
// few the scene data and the adverts name. The painter's threads may make names too.
struct Names {
    std::mutex mutex;
    std::set<std::string, std::less<>> texts;
};

const std::string* intern(std::string_view path) {
    if (path.empty()) return &empty_text();
    static Names* names = new Names;
    std::lock_guard<std::mutex> hold(names->mutex);
    auto it = names->texts.find(path);
    if (it == names->texts.end()) it = names->texts.emplace(path).first;
    return &*it;
}

}  // namespace

AssetName::AssetName() : text_(&empty_text()) {}

AssetName::AssetName(std::string_view path) : text_(intern(path)) {}
