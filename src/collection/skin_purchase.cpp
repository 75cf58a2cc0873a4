#include "collection/skin_purchase.h"

void SkinPurchase::bind(FieldBinder& f) {
    f("click_L", click_L);
    f("buy", buy);
    Button::bind(f);  // no release clip
}

void SkinPurchase::read_store() {
    balance_ = store().get_int(balance_key(offer_.currency), 0);
    bought_ = store().get_int(flag_key_, 0);
}

void SkinPurchase::on_start() {
    AudioS = own_sound_player();
    read_store();
    if (bought_ == 1) object().set_active(false);  // bought on an earlier visit: never shown
}

// Every frame, so that a purchase tests the latest balance, whatever another button spent.
void SkinPurchase::frame() { read_store(); }

void SkinPurchase::on_click() {
    // Read again: another purchase button may have spent since the last frame (two fingers
    // lifting within one frame), and a purchase tests the latest stored balance.
    read_store();
    if (can_buy(offer_, bought_, balance_)) {
        balance_ -= offer_.price;
        store().set_int(balance_key(offer_.currency), balance_);
        Audio(buy);
        Vibrate(vibration::purchase);
        // Progress worth keeping now: ask the device's storage to keep it for good, once.
        if (engine().device().persistence() == Persistence::unknown) engine().device().ask_persistence();
        invoke(hide_later_, hide_after);
        // The field follows the store at once, so that a second tap before the next frame
        // cannot sell the skin twice.
        bought_ = 1;
        store().set_int(flag_key_, bought_);
        store().flush();
    }
    if (balance_ < offer_.price) Audio(click_L);
}
