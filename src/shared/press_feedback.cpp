#include "shared/press_feedback.h"

#include <stdexcept>
#include <string>

namespace feedback {

const FeedbackRow* find_row(std::string_view class_name) {
    for (const FeedbackRow& r : table)
        if (r.covers(class_name)) return &r;
    return nullptr;
}

const FeedbackRow& row(std::string_view class_name) {
    if (const FeedbackRow* r = find_row(class_name)) return *r;
    throw std::out_of_range("no press-feedback row for the class " + std::string(class_name));
}

}  // namespace feedback
