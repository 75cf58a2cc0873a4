#include "challenges/challenge_card.h"

#include <algorithm>
#include <string>

#include "shared/progress_keys.h"
#include "shared/progress_store.h"

using namespace challenges;

ChallengeCard::ChallengeCard(ChallengeRow row)
    : Button(feedback::challenge_cards), row_(row), category_(challenges::category(row.category)) {}

void ChallengeCard::bind(FieldBinder& f) {
    f("challenge", challenge);
    f(category_.counter_field, counter_);
    f("cash", cash);
    if (category_.once_per_visit) f("yes", yes);
    f(category_.index_field, index_);
    f("coins", coins);
    f("locked", locked);
    f("progressText", progressText);
    f("progressBar", progressBar);
}

bool ChallengeCard::claimable() const { return counter_ >= row_.threshold && (!category_.once_per_visit || yes == 0); }

void ChallengeCard::show_progress() {
    int shown = std::clamp(counter_, 0, row_.threshold);
    progressText.set_text(std::to_string(shown) + " / " + std::to_string(row_.threshold));
    // The bar is its full length at scale 1; with nothing met there is no bar to draw.
    if (GameObject* bar = progressBar.get()) {
        bar->set_active(shown > 0);
        bar->set_local_scale({static_cast<float>(shown) / static_cast<float>(row_.threshold), 1, 1});
    }
}

void ChallengeCard::on_start() {
    Button::on_start();  // AudioS
    index_ = store().get_int(index_key(row_.category));
    int marker = random_range(0, coin_choices - 1);
    if (marker < static_cast<int>(coins.size())) coins[marker].set_active(true);
    if (category_.reads_counter_at_start) counter_ = store().get_int(category_.counter_key);
    cash = store().get_int(keys::save_Cash);
    // The points cards past the first show themselves; the board has shown them already.
    if (category_.once_per_visit && row_.index > 0) challenge.set_active(true);
    show_progress();
}

void ChallengeCard::frame() {
    counter_ = store().get_int(category_.counter_key);
    cash = store().get_int(keys::save_Cash);
    show_progress();
}

void ChallengeCard::on_click() {
    if (claimable()) {
        if (category_.once_per_visit) yes = 1;
        // Read again at the click: coins stored since this card's last frame (an advert tile's
        // reward in the same frame) are kept.
        cash = saturating_add(store().get_int(keys::save_Cash), row_.reward);
        store().set_int(keys::save_Cash, cash);
        challenge.set_active(false);
        index_ = random_range(0, challenges_per_category - 1);  // may be the index just claimed
        store().set_int(category_.counter_key, 0);              // the whole counter, excess and all
        if (category_.flushes_on_claim) store().flush();
        store().set_int(index_key(row_.category), index_);  // waits for the next flush
    }
    Audio(locked);
}
