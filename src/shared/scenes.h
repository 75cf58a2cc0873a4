// The scene indices the game loads.
#pragma once

namespace scene {
inline constexpr int startup = 0;  // carries eClick; opened by the engine at launch
inline constexpr int loading = 1;  // carries loading
inline constexpr int main_menu = 2;
inline constexpr int game = 3;
inline constexpr int collection = 4;  // the ball collection
inline constexpr int challenges = 5;  // the challenge board
inline constexpr int extra = 6;       // reached only through circle_balls
}  // namespace scene

// The waits of the launch sequence, seconds of game-clock time.
inline constexpr double startup_seconds = 3.5;
inline constexpr double loading_seconds = 2.0;
