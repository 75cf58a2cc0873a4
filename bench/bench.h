// Shared pieces of the bench target.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/script_registry.h"
#include "platform/store/settings_store.h"

using Samples = std::vector<double>;  // microseconds

Samples time_each(int n, const std::function<void()>& f);
double percentile(Samples s, double p);
void report(const char* what, const Samples& s);

// The game's scenes and scripts with a store in a temporary directory.
struct BenchWorld {
    explicit BenchWorld(std::uint64_t seed = 1);
    ~BenchWorld();
    std::filesystem::path dir;
    std::unique_ptr<SettingsStore> store;
    ScriptRegistry registry;
    RecordingAudio audio;
    std::unique_ptr<Engine> engine;
};

// A part of the bench, by the name that runs it alone (bench_figures NAME...).
struct Section {
    const char* name;
    std::function<void()> run;
};

// Further sections, registered by other files of the bench.
std::vector<Section>& extra_figures();
