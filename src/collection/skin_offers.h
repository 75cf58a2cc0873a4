// The skins for sale: what each one costs and in which currency. The purchase buttons sell by
// this table and the offer light of the main menu tests the same rows.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shared/facts.h"
#include "shared/progress_keys.h"

// The table itself is written in scenes/facts.json ("skin_offers"), and read here from its
// generated header.
using facts::Currency;
using facts::skin_offers;
using facts::SkinOffer;
static_assert(skin_offers.size() == keys::last_ball - keys::first_ball_for_sale + 1,
              "one offer for each skin for sale");

// The store key of a currency's balance.
inline std::string_view balance_key(Currency c) { return c == Currency::coins ? keys::save_Cash : keys::save_Emerald; }
inline std::string_view currency_name(Currency c) { return c == Currency::coins ? "coins" : "emeralds"; }

// The class name of a skin's purchase button: "ball_2_buy", "ball_3_buy" ...
inline std::string purchase_class(int skin) { return "ball_" + std::to_string(skin) + "_buy"; }

// The one test of a sale, made by the purchase buttons and by the offer light alike: the skin is
// unbought (its flag exactly 0) and the balance of its currency covers the price.
inline bool can_buy(const SkinOffer& offer, int flag, int balance) { return flag == 0 && balance >= offer.price; }
