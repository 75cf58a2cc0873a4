// Advert tiles: `ad_30` shows an advert for 30 coins, `adds_button` is a tile with press feedback
// only, and `adds_spawn` shows one tile of its set, drawn once per installation.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "shared/button.h"
#include "shared/facts.h"

inline constexpr int advert_reward = facts::advert_reward;  // coins per advert shown from the tile

// A click with an advert ready plays `click`, shows the advert and credits the reward at once,
// whether or not the advert is watched to the end. The reward is added to the balance as the
// store holds it at the click, so coins stored meanwhile by anything else on the scene (a
// challenge claim, say) are kept.
//
// Until the advert service has an advert ready, a tap does nothing; the tile says so by showing
// its `waiting` look (dimmed, a spinner), following the service's readiness every frame.
class ad_30 final : public Button {
public:
    ad_30() : Button("ad_30") {}
    Clip click;
    ObjectRef waiting;  // shown while no advert is ready

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;

    int balance() const { return cash; }

protected:
    void frame() override;

private:
    bool advert_ready() const;

    int cash = 0;  // the coin balance as last read or credited here
};

class adds_button final : public Button {
public:
    adds_button() : Button("adds_button") {}
};

// Which tile of `adds` a drawn number shows: 0 to 15 the tile at 1, 16 to 20 the tile at 2,
// 21 to 24 the tile at 3. The draw never gives 25, the only number that would show the tile at 0.
struct TileShare {
    int first, last;  // drawn numbers, both included
    int tile;         // position in `adds`
};
inline constexpr int tile_draw_max = 24;
inline constexpr std::array<TileShare, 4> tile_shares = {{{0, 15, 1}, {16, 20, 2}, {21, 24, 3}, {25, 25, 0}}};
// How many tiles `adds` holds: one for each position a share names, no more (the scene data is
// refused at load otherwise).
inline constexpr std::size_t tile_count = [] {
    std::size_t n = 0;
    for (const TileShare& s : tile_shares) n = std::max(n, static_cast<std::size_t>(s.tile) + 1);
    return n;
}();
static_assert(tile_count == tile_shares.size(), "each share shows a tile of its own");

class adds_spawn final : public GameScript {
public:
    std::vector<ObjectRef> adds;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_frame() override;

    int drawn() const { return add_type; }
    // The position in `adds` a drawn number shows; -1 for none.
    static int tile_for(int add_type);

private:
    int ad = 0;        // the stored flag as read at the start hook
    int add_type = 0;  // the drawn number; 0 when no draw was made
};
