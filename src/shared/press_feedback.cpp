/*
 * Finds rows by exact name, first match first, in a constant table, so the pointers and references
 * handed out stay valid.
 */
#include "shared/press_feedback.h"

#include <stdexcept>
#include <string>

namespace feedback {

const FeedbackRow* find_row(std::string_view name) {
    for (const FeedbackRow& r : table)
        if (r.class_name == name) return &r;
    return nullptr;
}

const FeedbackRow& row(std::string_view name) {
    if (const FeedbackRow* r = find_row(name)) return *r;
    throw std::out_of_range("no press-feedback row for " + std::string(name));
}

}  // namespace feedback
