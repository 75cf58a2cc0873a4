// The death panel's three ways on: a respawn after an advert, a respawn for one emerald, and
// "no thanks" back to the main menu.
#pragma once

#include <vector>

#include "death_panel/pause_menu.h"
#include "shared/button.h"
#include "shared/facts.h"
#include "shared/skins.h"

// Seconds of game-clock time between a successful tap and what it leads to.
inline constexpr double respawn_delay = 0.3;  // a paid respawn, or an advert's close, to the respawn
inline constexpr double decline_delay = 0.3;  // "no thanks" to the main menu
// A respawned ball sits this far below the newest generated floor.
inline constexpr float respawn_depth = facts::respawn_depth;
inline constexpr int respawn_price = facts::respawn_price;  // emeralds

// What the two offers share: the objects a respawn brings back or closes, the skin slots and the
// respawn itself. Each offer refuses a tap while a respawn of either offer is pending, so one
// death never costs two emeralds or two adverts.
class RespawnOffer : public Button {
public:
    ObjectRef ball, dead_background, respawn, respawn_1, hearth, no_thanks, pause_button;
    float floorY = 0;
    SkinSlots skins;  // ball_1 ... ball_24
    int ball_type = 0;
    Clip respawnA;

    void methods(MethodTable& m) override {
        m("Respawn", [this] { Respawn(); });
    }
    // Brings the ball back just below the newest floor, over one of its floor's ledges, in its
    // skin, with the chasing saws their distances below it, and closes the panel; the ball and the
    // chase then wait for the player's first tap (Control::wait_for_first_tap).
    void Respawn();
    // From a tap that was paid for (an emerald, or an advert shown) to its respawn.
    bool respawn_pending() const { return pending_; }

protected:
    using Button::Button;
    void bind_panel(FieldBinder& f);  // ball ... floorY, the fields before the offer's own
    void bind_skin(FieldBinder& f);   // ball_1 ... respawnA, the fields after them
    // This offer's respawn or the other offer's (the panel's `respawn` and `respawn_1`).
    bool any_respawn_pending() const;

    bool pending_ = false;
    DelayedCall respawn_later_{*this, "Respawn"};
};

// The advert offer: an advert, then the respawn 0.3 s after the advert has closed. With no
// advert ready it only asks the service to prepare one.
class respawn_button final : public RespawnOffer {
public:
    respawn_button() : RespawnOffer("respawn_button") {}
    // The pause menu's objects and the debris; nothing here uses them.
    PauseMenuObjects menu;  // continued ... button_2
    std::vector<ObjectRef> deadballs;

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;
};

// The emerald offer: one emerald, then the respawn 0.3 s later.
class respawn_1_button final : public RespawnOffer {
public:
    respawn_1_button() : RespawnOffer("respawn_1_button") {}
    int emerald = 0;  // the balance as last read or debited here

    void bind(FieldBinder& f) override;
    void on_start() override;
    void on_click() override;
};

// The decline button: back to the main menu 0.3 s after the tap; stores nothing.
class no_thanks final : public Button {
public:
    no_thanks() : Button("no_thanks") {}
    Clip click_L;

    void bind(FieldBinder& f) override { f("click_L", click_L); }
    void methods(MethodTable& m) override {
        m("Loaded", [this] { Loaded(); });
    }
    void on_click() override;
    void Loaded();

private:
    DelayedCall loaded_later_{*this, "Loaded"};
};
