/*
 * Holds the section list, built on first call so static initialisers can fill it.
 */
#include "bench/bench.h"

std::vector<Section>& extra_figures() {
    static std::vector<Section> all;
    return all;
}
