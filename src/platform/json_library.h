// JSON for scene data, settings and the progress export: the nlohmann library, installed
// from Debian (nlohmann-json3-dev), never copied here.
#pragma once

#include <nlohmann/json.hpp>
