/*
 * Keeps the captions and veils of the two respawn offers in step with the advert service and the
 * stored emerald balance. Both are read afresh each frame, and the text helpers depend only on
 * their arguments.
 */
#include "death_panel/offer_availability.h"

#include "death_panel/respawn_offers.h"
#include "platform/adverts.h"
#include "platform/engine.h"
#include "shared/progress_keys.h"

namespace {
std::string emeralds_in_words(int n) {
    if (n == 0) return "NO EMERALDS";
    return std::to_string(n) + (n == 1 ? " EMERALD" : " EMERALDS");
}
}  // namespace

std::string OfferAvailability::advert_text(bool ready) { return ready ? "WATCH AN ADVERT" : "NO ADVERT READY"; }

std::string OfferAvailability::emerald_text(int emeralds) {
    // A balance of 0 reads "YOU HAVE NO EMERALDS"; with a price of 1, a balance of 3 falls through
    // to "1 OF YOUR 3 EMERALDS".
    if (emeralds < respawn_price) return "YOU HAVE " + emeralds_in_words(emeralds);
    return std::to_string(respawn_price) + " OF YOUR " + emeralds_in_words(emeralds);
}

void OfferAvailability::on_frame() {
    // What the offers' own taps test: an advert ready to show, and the balance against the price.
    const AdService* ads = engine().adverts();
    // Without an advert service the offer counts as not ready.
    const bool advert = ads && ads->ready();
    const int emeralds = store().get_int(keys::save_Emerald);
    advert_unavailable.set_active(!advert);
    emerald_unavailable.set_active(emeralds < respawn_price);
    advert_caption.set_text(advert_text(advert));
    emerald_caption.set_text(emerald_text(emeralds));
}
