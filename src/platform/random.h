// Random integers drawn uniformly from inclusive ranges; one generator per application, seedable
// so that tests and replays are deterministic. Tests can also say what the next draws give.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>

class Random {
public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void seed(std::uint64_t s) {
        engine_.seed(s);
        draws_ = 0;
    }
    // The generator's own draws since it was seeded (what a recording needs to find its place
    // again: seed it as it was and skip that many).
    std::uint64_t draws() const { return draws_; }
    void skip(std::uint64_t n) {
        engine_.discard(n);
        draws_ += n;
    }

    // The next draws give these values, in order, whatever their ranges; the generator is not
    // advanced by them. A value outside the range of its draw is a mistake of the caller.
    void queue(std::initializer_list<int> values) { forced_.insert(forced_.end(), values); }
    std::size_t queued() const { return forced_.size(); }

    // A uniformly drawn integer from lo to hi, both included.
    int range(int lo, int hi) {
        if (!forced_.empty()) {
            int v = forced_.front();
            forced_.pop_front();
            if (v < lo || v > hi)
                throw std::logic_error("a queued draw of " + std::to_string(v) + " is outside the range " +
                                       std::to_string(lo) + " to " + std::to_string(hi) + " of the draw it met");
            return v;
        }
        // Our own mapping so the sequence is the same with every standard library.
        std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
        std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        std::uint64_t v;
        do {
            v = engine_();
            ++draws_;
        } while (v >= limit);
        return static_cast<int>(lo + static_cast<std::int64_t>(v % span));
    }

private:
    std::mt19937_64 engine_;
    std::deque<int> forced_;
    std::uint64_t draws_ = 0;
};
