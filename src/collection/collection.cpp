/*
 * Links the collection's class names to their types. Selection, purchase and price buttons each
 * use one type under many names, and the table row passed at registration tells an instance which
 * skin it serves.
 */
#include "collection/collection.h"

#include "collection/collection_entry.h"
#include "collection/price_tag.h"
#include "collection/skin_purchase.h"
#include "collection/skin_selection.h"
#include "platform/script_registry.h"

void register_collection(ScriptRegistry& r) {
    r.add<Buttons_ball>("Buttons_ball");
    for (const SkinChoice& row : skin_choices) r.add<SkinSelection>(std::string(row.class_name), row);
    for (const SkinOffer& offer : skin_offers) {
        r.add<SkinPurchase>(purchase_class(offer.skin), offer);
        r.add<PriceTag>(price_class(offer.skin), offer);
    }
}
