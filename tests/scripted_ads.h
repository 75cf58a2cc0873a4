// An advert service for tests: it does what the test says and remembers what the game asked.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/adverts.h"

// Answers from fields the test sets and records what it is asked, with no advert played. An
// accepted show keeps its callback until the test ends the advert through close_last.
class ScriptedAds final : public AdService {
public:
    bool is_supported = true, is_ready = true;
    std::string id = "7654321";
    std::vector<std::pair<std::string, bool>> initialised;
    std::vector<std::function<void()>> on_closed;  // one per advert shown
    int show_requests = 0;

    bool supported() const override { return is_supported; }
    const std::string& game_id() const override { return id; }
    void initialise(const std::string& g, bool test_mode) override { initialised.emplace_back(g, test_mode); }
    bool ready() const override { return is_ready; }
    // A refused request still counts in show_requests, but its callback is dropped and never runs.
    bool show(std::function<void()> done) override {
        ++show_requests;
        if (!is_ready) return false;
        on_closed.push_back(std::move(done));
        return true;
    }
    // Needs an accepted show first, as back() on an empty vector is undefined. The callback stays
    // stored, so calling twice runs it twice.
    void close_last() { on_closed.back()(); }
    void update(double) override {}
    // Stays false even between show and close_last.
    bool showing() const override { return false; }
    void set_view(float, float, float, float) override {}
    void draw(DrawList&) const override {}
    void input(const HostEvent&) override {}
};
