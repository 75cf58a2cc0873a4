/*
 * Turns the system's text about a failed save into two lines for the player and draws them over a
 * picture. save_banner_for builds its sentences from the first row of kCauses that has a word in
 * the text, or from the unknown cause when none has. draw_save_banner appends a strip and then the
 * two lines, scaled to the width of the game area.
 */
#include "platform/app/save_banner.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// The words must be in lower case, since the text is lowered before the search. The views point at
// string literals, so copying a row is cheap and leaves nothing dangling.
struct Cause {
    std::array<std::string_view, 5> words;  // any of these in the system's text (the rest empty)
    std::string_view cause, advice;
    std::string_view kept = "It is kept while the game runs.";
};

// Worst first: a full disk is said as a full disk even when the text also names a folder.
constexpr Cause kCauses[] = {
    {{"no lasting storage"},
     "this browser keeps nothing for this page",
     "save a backup in the settings before you leave",
     "It lasts only while the page is open."},
    {{"quota"}, "the browser's storage for this site is full", "free some space, or save a backup in the settings"},
    {{"full", "no space", "no room"}, "the disk is full", "free some space on it"},
    {{"readonly", "read-only", "permission", "denied", "unable to open"},
     "its folder can't be written",
     "make the folder writable"},
    {{"locked", "busy"}, "another program holds the file", "close that program"},
    {{"removed or moved away"}, "its file was removed or moved away", "start the game again to save anew"},
    {{"no such file", "not exist", "deleted", "vanished", "gone"}, "its folder is gone", "put the folder back"},
    {{"not a directory", "cannot create directory"}, "its folder can't be made", "give a folder you can write"},
};
constexpr std::string_view kUnknownCause = "the file can't be written";
constexpr std::string_view kUnknownAdvice = "the game's messages say why";

// Sizes in reference pixels of a 1080-wide game area, as the adverts are laid out.
constexpr float kReferenceWidth = 1080, kStripHeight = 128, kMargin = 24, kWhatPx = 40, kTodoPx = 32;

std::string lower(std::string_view s) {
    std::string out(s);
    // Taken as unsigned char because tolower is undefined for negative values, which bytes outside
    // ASCII can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

SaveBanner save_banner_for(std::string_view why, bool closing) {
    const std::string text = lower(why);
    Cause found{{}, kUnknownCause, kUnknownAdvice};
    for (const Cause& c : kCauses) {
        // Empty words are skipped because find would report them at position 0, and the first row
        // would then match every text.
        if (std::any_of(c.words.begin(), c.words.end(),
                        [&](std::string_view w) { return !w.empty() && text.find(w) != std::string::npos; })) {
            found = c;
            break;
        }
    }
    const std::string cause(found.cause);
    std::string todo(found.advice);
    // The advice opens a sentence in both forms below, so "close that program" becomes "Close that
    // program".
    todo[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(todo[0])));
    if (closing)
        return {"This run's progress could not be saved: " + cause + ".",
                todo + ", and the game saves and closes; close it again to quit without it."};
    return {"Progress isn't being saved: " + cause + ".", std::string(found.kept) + " " + todo + "."};
}

void draw_save_banner(DrawList& list, const SaveBanner& banner) {
    // Window pixels per reference pixel: a view 540 wide gives 0.5, so the strip is 64 high.
    const float u = list.view_w / kReferenceWidth, cx = list.view_x + list.view_w / 2;
    DrawItem strip;
    strip.kind = DrawItem::Kind::rect;
    strip.cx = cx;
    strip.cy = list.view_y + kStripHeight / 2 * u;
    strip.w = list.view_w;
    strip.h = kStripHeight * u;
    strip.colour = {150, 28, 36, 235};
    list.items.push_back(strip);
    // Here y is the line's centre and px its font size, both in reference pixels. The first line's
    // box is 40 * 1.4 = 56 high and spans 14 to 70, the second's about 69.6 to 114.4, so both fit
    // the strip's 128 with hardly any room between them.
    auto line = [&](const std::string& s, float y, float px, Colour c) {
        DrawItem d;
        d.kind = DrawItem::Kind::text;
        d.text = s;
        d.cx = cx;
        d.cy = list.view_y + y * u;
        d.w = list.view_w - 2 * kMargin * u;
        d.h = px * 1.4f * u;
        d.font_px = px * u;
        d.colour = c;
        list.items.push_back(std::move(d));
    };
    line(banner.what, 42, kWhatPx, {255, 255, 255, 255});
    line(banner.todo, 92, kTodoPx, {255, 222, 200, 255});
}
