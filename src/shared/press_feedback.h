// Press feedback: a button shrinks to its pressed scale when a finger goes down on it and takes
// its released scale, slightly larger, when that finger lifts; some classes also play a clip in
// the release hook. Every button class (or family of classes) has its own row, written once in
// scenes/facts.json; the Button base (shared/button.h) is driven by it.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/scene/object.h"
#include "shared/facts.h"

using facts::FeedbackRow;
using facts::FeedbackScales;

namespace feedback {

// The rows of the three large families. Their members are listed once, in their own tables
// (skin_choices, skin_offers, the challenge table), and each member's type asks for its
// family's row.
inline constexpr std::string_view selection_buttons = "selection buttons";
inline constexpr std::string_view purchase_buttons = "purchase buttons";
inline constexpr std::string_view challenge_cards = "challenge cards";

// The rows, written in scenes/facts.json ("press_feedback") and read from its generated header.
inline constexpr const auto& table = facts::press_feedback;

// The row of a class or family; throws std::out_of_range for a name that has none (a button
// made without a row is a programming error, caught by every test that loads it). A member of
// a family has no row of its own: ask the button (Button::feedback_row).
const FeedbackRow& row(std::string_view name);
// The row of a class or family, or nullptr for a name without one.
const FeedbackRow* find_row(std::string_view name);

}  // namespace feedback
