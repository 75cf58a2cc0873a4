// The path of an asset under the assets folder (an image), kept once for the whole run: copying
// one copies a pointer. Every frame's draw list names the image of each sprite it draws, and a
// path is longer than a short string holds in place (10 characters in the browser build), so
// each copy of a std::string was an allocation, a few dozen a frame.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

class AssetName {
public:
    AssetName();                       // ""
    AssetName(std::string_view path);  // NOLINT: a path converts, as a std::string would
    AssetName(const std::string& path) : AssetName(std::string_view(path)) {}
    AssetName(const char* path) : AssetName(std::string_view(path)) {}

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }  // NOLINT: reads as the path
    bool empty() const { return text_->empty(); }
    bool ends_with(std::string_view s) const { return text_->ends_with(s); }
    std::size_t find(std::string_view s) const { return text_->find(s); }

    // One path, one text: names are equal when they point to the same one.
    friend bool operator==(const AssetName& a, const AssetName& b) { return a.text_ == b.text_; }
    friend bool operator==(const AssetName& a, const std::string& b) { return *a.text_ == b; }
    friend bool operator==(const AssetName& a, const char* b) { return *a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& out, const AssetName& a) { return out << *a.text_; }

private:
    const std::string* text_;
};
