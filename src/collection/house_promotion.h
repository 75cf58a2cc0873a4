// What our own adverts promote: the skins the player has not bought yet, in turn, or the
// collection itself once every skin is owned.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/adverts.h"
#include "shared/progress_store.h"

// The skins whose bought flag is still 0, in skin order.
std::vector<int> unbought_skins(const ProgressStore& store);
// The artwork of a skin, relative to the assets folder.
std::string skin_image(int skin);
// The promotion of the n-th advert (from 1), from the store as it stands when the advert shows.
HousePromotion house_promotion(const ProgressStore& store, std::size_t n);
// A promoter for the advert service that reads the given store.
HousePromoter house_promoter(SettingsStore& store);

inline constexpr const char* collection_image = "art/button_collection.svg";
