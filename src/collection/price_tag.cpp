#include "collection/price_tag.h"

void PriceTag::bind(FieldBinder& f) {
    f("ready", ready);
    f("locked", locked);
}

// Read every frame, as the purchase buttons read it: a purchase, here or by another button,
// shows on the next frame.
void PriceTag::show() {
    const int flag = store().get_int(flag_key_, 0);
    const int balance = store().get_int(balance_key(offer_.currency), 0);
    look_ = can_buy(offer_, flag, balance) ? Look::ready : flag == 1 ? Look::bought : Look::locked;
    ready.set_active(look_ == Look::ready);
    locked.set_active(look_ == Look::locked);
}
