/*
 * Ties script class names to C++ types; the challenge cards share one type and differ only in the
 * table row passed at registration.
 */
#include "challenges/challenges.h"

#include <string>

#include "challenges/challenge_board.h"
#include "challenges/challenge_card.h"
#include "challenges/entry_button.h"
#include "platform/script_registry.h"

void register_challenges(ScriptRegistry& r) {
    r.add<challenge_controll>("challenge_controll");
    for (const challenges::ChallengeRow& row : challenges::table)
        r.add<ChallengeCard>(std::string(row.class_name), row);
    r.add<button_chalenges>("button_chalenges");
}
