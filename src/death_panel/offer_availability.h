// What the death panel says of its two respawn offers: which of them a tap can pay for now, and
// what each costs. An offer that cannot be taken is veiled (dimmed) and its caption says why; a
// tap on it still goes to the offer, which does then what it always does.
#pragma once

#include <string>

#include "shared/game_script.h"

// On the panel's backdrop: it starts and runs its first frame in the step that opens the panel, so
// the first frame drawn already tells the truth, and every frame after it too (an advert that
// becomes ready, an emerald spent).
class OfferAvailability final : public GameScript {
public:
    ObjectRef advert_unavailable;   // shown over the advert offer while no advert is ready
    ObjectRef emerald_unavailable;  // shown over the emerald offer while the balance cannot pay
    LabelRef advert_caption, emerald_caption;

    void bind(FieldBinder& f) override {
        f("advert_unavailable", advert_unavailable);
        f("emerald_unavailable", emerald_unavailable);
        f("advert_caption", advert_caption);
        f("emerald_caption", emerald_caption);
    }
    void on_frame() override;

    // The captions, by what the player can take.
    static std::string advert_text(bool ready);
    static std::string emerald_text(int emeralds);
};
