// Random integers drawn uniformly from inclusive ranges; one generator per application, seedable
// so that tests and replays are deterministic.
#pragma once

#include <cstdint>
#include <random>

class Random {
public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void seed(std::uint64_t s) { engine_.seed(s); }
    // A uniformly drawn integer from lo to hi, both included.
    int range(int lo, int hi) {
        // Our own mapping so the sequence is the same with every standard library.
        std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
        std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        std::uint64_t v;
        do v = engine_();
        while (v >= limit);
        return static_cast<int>(lo + static_cast<std::int64_t>(v % span));
    }

private:
    std::mt19937_64 engine_;
};
