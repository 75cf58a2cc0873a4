/*
 * Pairs the scripts of the death panel, its playback screen and the pause menu with the class
 * names they are registered under.
 */
#include "death_panel/death_panel.h"

#include "death_panel/game_over.h"
#include "death_panel/offer_availability.h"
#include "death_panel/pause_menu.h"
#include "death_panel/playback_screen.h"
#include "death_panel/respawn_offers.h"
#include "platform/script_registry.h"

void register_death_panel(ScriptRegistry& r) {
    r.add<respawn_button>("respawn_button");
    r.add<respawn_1_button>("respawn_1_button");
    r.add<no_thanks>("no_thanks");
    r.add<PlayAgain>("PlayAgain");
    r.add<PanelScores>("PanelScores");
    r.add<WatchLastGame>("WatchLastGame");
    r.add<PlaybackScreen>("PlaybackScreen");
    r.add<PlaybackClose>("PlaybackClose");
    // One type serves both names: the arguments after the registered name tell the save button
    // from the share button. PanelExit gets no entry because it is abstract; PlayAgain and
    // WatchLastGame stand for it.
    r.add<PlaybackShare>("PlaybackSave", "PlaybackSave", PlaybackShare::Does::save);
    r.add<PlaybackShare>("PlaybackShare", "PlaybackShare", PlaybackShare::Does::share);
    r.add<OfferAvailability>("OfferAvailability");
    r.add<Button_pause>("Button_pause");
    r.add<Button_pause_2>("Button_pause_2");
    r.add<button_continued>("button_continued");
    r.add<button_restart>("button_restart");
    r.add<button_quit>("button_quit");
}
