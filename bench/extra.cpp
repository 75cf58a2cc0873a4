#include "bench/bench.h"

std::vector<std::function<void()>>& extra_figures() {
    static std::vector<std::function<void()>> all;
    return all;
}
