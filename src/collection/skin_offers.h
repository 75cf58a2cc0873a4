// The skins for sale: what each one costs and in which currency. The purchase buttons sell by
// this table and the offer light of the main menu tests the same rows, so a price lives here
// once.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shared/progress_keys.h"

enum class Currency { coins, emeralds };

struct SkinOffer {
    int skin;
    Currency currency;
    int price;
};

// clang-format off
inline constexpr std::array<SkinOffer, keys::last_ball - keys::first_ball_for_sale + 1> skin_offers = {{
    {2, Currency::coins, 100},  {3, Currency::coins, 100},  {4, Currency::coins, 100},  {5, Currency::coins, 100},
    {6, Currency::coins, 250},  {7, Currency::coins, 250},  {8, Currency::coins, 250},  {9, Currency::coins, 250},
    {10, Currency::coins, 500}, {11, Currency::coins, 500}, {12, Currency::coins, 500},
    {13, Currency::emeralds, 1}, {14, Currency::emeralds, 1}, {15, Currency::emeralds, 1}, {16, Currency::emeralds, 1},
    {17, Currency::emeralds, 1}, {18, Currency::emeralds, 1}, {19, Currency::emeralds, 1}, {20, Currency::emeralds, 1},
    {21, Currency::emeralds, 1}, {22, Currency::emeralds, 1}, {23, Currency::emeralds, 1}, {24, Currency::emeralds, 1},
}};
// clang-format on

// The store key of a currency's balance.
inline std::string_view balance_key(Currency c) { return c == Currency::coins ? keys::save_Cash : keys::save_Emerald; }
inline std::string_view currency_name(Currency c) { return c == Currency::coins ? "coins" : "emeralds"; }

// The class name of a skin's purchase button: "ball_2_buy", "ball_3_buy" ...
inline std::string purchase_class(int skin) { return "ball_" + std::to_string(skin) + "_buy"; }

// The one test of a sale, made by the purchase buttons and by the offer light alike: the skin is
// unbought (its flag exactly 0) and the balance of its currency covers the price.
inline bool can_buy(const SkinOffer& offer, int flag, int balance) { return flag == 0 && balance >= offer.price; }
