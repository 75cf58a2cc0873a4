/*
 * Chooses what an advert promotes by filtering the sale table through the stored bought flags,
 * then stepping through what is left by advert number.
 */
#include "collection/house_promotion.h"

#include <cstdio>

#include "collection/skin_offers.h"
#include "shared/skins.h"

std::vector<int> unbought_skins(const ProgressStore& store) {
    std::vector<int> out;
    for (const SkinOffer& offer : skin_offers)
        if (store.get_int(keys::ball_bought(offer.skin), 0) == 0) out.push_back(offer.skin);
    return out;
}

std::string skin_image(int skin) {
    char name[32];
    std::snprintf(name, sizeof name, "art/skin_%02d.svg", skin);
    return name;
}

HousePromotion house_promotion(const ProgressStore& store, std::size_t n) {
    std::vector<int> skins = unbought_skins(store);
    // Returning here also keeps the modulo below from dividing by zero.
    if (skins.empty())
        return {collection_image, "All " + std::to_string(skin_count) + " balls are yours",
                "Pick today's look in the ball collection"};
    // With skins 2, 5 and 9 left, n = 4 gives 3 % 3 = 0, so skin 2 again; n = 0 counts as 1, since
    // n - 1 would wrap.
    int skin = skins[(n == 0 ? 0 : n - 1) % skins.size()];
    return {skin_image(skin), "A new ball is waiting", "Unlock it in the ball collection"};
}

HousePromoter house_promoter(SettingsStore& store) {
    // The store is captured by reference, so it must outlive the promoter.
    return [&store](std::size_t n) { return house_promotion(ProgressStore(store), n); };
}
