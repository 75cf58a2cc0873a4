// The price drawn on each purchase button, "ball_2_price", "ball_3_price" ...: one type, one row
// of skin_offers each. Every frame it shows one of two looks by the same test the purchase
// buttons sell by (can_buy): `ready` (a bright price, "TAP TO BUY") while the skin can be bought
// now, `locked` (a padlock, a dimmed price) while it cannot, and neither once it is bought (its
// purchase button is about to leave). It writes nothing.
#pragma once

#include "collection/skin_offers.h"
#include "shared/game_script.h"

class PriceTag final : public GameScript {
public:
    enum class Look { ready, locked, bought };

    explicit PriceTag(const SkinOffer& offer) : offer_(offer), flag_key_(keys::ball_bought(offer.skin)) {}

    ObjectRef ready;
    ObjectRef locked;

    void bind(FieldBinder& f) override;
    void on_start() override { show(); }
    void on_frame() override { show(); }

    Look look() const { return look_; }

private:
    void show();

    SkinOffer offer_;
    std::string flag_key_;  // "ball_<skin>_bought"
    Look look_ = Look::locked;
};

// The class name of a skin's price: "ball_2_price", "ball_3_price" ...
inline std::string price_class(int skin) { return "ball_" + std::to_string(skin) + "_price"; }
