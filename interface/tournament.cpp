// The tournament: tournament.tbl, the tournament player, and the screen of state 23 that lists
// the events and starts the current one.
#include "interface/tournament.h"

#include <cstdio>
#include <cstring>

#include "audio_input/menu_buttons.h"
#include "core/fatal_error.h"
#include "core/game_state.h"
#include "core/table_parser.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/ui/menu_widgets.h"

// Reads the list of tournament events from a table and runs the screen that starts the current
// one. Loading fills Tournament_events and puts the current event back to the first; the frame
// function draws that list and switches between Back and Start. Starting copies the event into the
// shared match settings and bot slots, then hands over to multi_start_game. menu_tournament_init
// has to run before the screen is used, because the list and the player passed to the match both
// come from it.
tournament_event Tournament_events[TOURNAMENT_MAX_EVENTS];
int32_t Tournament_event_count;
int32_t Tournament_current_event;
int32_t Tournament_selection;
multi_player_setup Tournament_player;

namespace {

// Stays -1 until the first frame that draws, then keeps the loaded font for later visits.
int32_t Font = -1;

// Reads one event whose keys must appear in exactly this order, since each of them is required.
// Only the bot lines may be missing or repeated. The entry is cleared first, so opponent_count
// starts from 0 even when the slot held an event before.
void read_event(parse_state* p, tournament_event* e)
{
    *e = {};
    parse_required_string(p, "$Event Name:");
    parse_string(p, e->name, sizeof e->name);
    parse_required_string(p, "$Filename:");
    parse_string(p, e->level_file, sizeof e->level_file);
    parse_required_string(p, "$Instagib:");
    e->instagib = parse_bool(p);
    parse_required_string(p, "$Unlimited Ammo:");
    e->unlimited_ammo = parse_bool(p);
    parse_required_string(p, "$Reloads:");
    e->reloads = parse_bool(p);
    parse_required_string(p, "$No Powerups:");
    e->no_powerups = parse_bool(p);
    parse_required_string(p, "$Score Limit:");
    e->score_limit = parse_int(p);
    parse_required_string(p, "$Time Limit:");
    e->time_limit = parse_int(p);
    parse_required_string(p, "$Opponents:");
    while (parse_optional_string(p, "+bot:")) {
        char bot[32];
        parse_string(p, bot, sizeof bot);
        // Tested before the store, so opponent_count never passes the end of the array.
        if (e->opponent_count >= TOURNAMENT_MAX_OPPONENTS)
            fatal_error("tournament.tbl: too many opponents in event \"%s\" (max %d)", e->name, TOURNAMENT_MAX_OPPONENTS);
        // The event keeps the persona's index and not its name, so the persona must already be
        // known when the table is read. A misspelt name stops the program here and not at match
        // start.
        const int32_t persona = bot_persona_find(bot);
        if (persona < 0) fatal_error("tournament.tbl: event \"%s\" names no bot persona \"%s\"", e->name, bot);
        e->opponents[e->opponent_count++] = persona;
    }
}

}  // namespace

void menu_tournament_load_table(parse_state* p)
{
    Tournament_event_count = 0;
    Tournament_current_event = 0;
    parse_required_string(p, "#Tournament");
    // The skip has to stop in front of the event key, because read_event requires the same key
    // again. Reaching #End first ends the loop.
    while (parse_skip_to_string(p, "$Event Name:", "#End")) {
        // With 15 events stored, a sixteenth is refused before the index is used.
        if (Tournament_event_count >= TOURNAMENT_MAX_EVENTS)
            fatal_error("tournament.tbl: too many events (max %d)", TOURNAMENT_MAX_EVENTS);
        read_event(p, &Tournament_events[Tournament_event_count++]);
    }
    parse_skip_to_string(p, "#End");
    parse_required_string(p, "#End");
}

void menu_tournament_init()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "tournament.tbl");
    menu_tournament_load_table(&p);
    parse_close(&p);
    parse_destroy(&p);
    Tournament_player = {0, "Tournament Player", 0, 0};
}

// Each visit begins with Start chosen, so one press of select starts the event.
void menu_tournament_enter(int) { Tournament_selection = 1; }

void menu_tournament_start_event()
{
    // An empty list has no event to start.
    if (Tournament_current_event < 0 || Tournament_current_event >= Tournament_event_count) return;
    const tournament_event& e = Tournament_events[Tournament_current_event];
    multi_settings_record& s = multi_settings;
    s.num_players = 1;
    s.tournament = 1;
    s.instagib = e.instagib;
    s.unlimited_ammo = e.unlimited_ammo;
    s.reloads = e.reloads;
    s.no_powerups = e.no_powerups;
    s.score_limit = e.score_limit;
    // A deathmatch ends on the kill limit, so the event's limit binds it there too.
    s.kill_limit = e.score_limit;
    s.time_limit = e.time_limit;
    // The match holds six participants: with the one player a sixth opponent is dropped.
    s.num_bots = e.opponent_count < MULTI_MAX_PARTICIPANTS - 1 ? e.opponent_count : MULTI_MAX_PARTICIPANTS - 1;
    // Slot i receives opponent i in table order, so the opponents that do not fit are the last
    // ones listed.
    for (int32_t i = 0; i < s.num_bots; ++i) bot_persona_fill_slot(e.opponents[i], &multi_bot_slots[i]);
    // Called last, as the settings and bot slots must be filled before the match starts.
    multi_start_game(0, e.level_file, 1, &Tournament_player);
}

void menu_tournament_frame()
{
    if (ctrl_button_repeat(Ctrl_player_controller, MENU_BUTTON_SELECT, false)) {
        if (Tournament_selection == 0) {
            // Going back returns at once, so nothing is drawn on that frame.
            gamestate_pop();
            return;
        }
        menu_tournament_start_event();
    } else if (ctrl_button_repeat(Ctrl_player_controller, MENU_BUTTON_DOWN, false) || ctrl_button_repeat(Ctrl_player_controller, MENU_BUTTON_UP, false)) {
        // With two choices, up and down both just switch to the other one.
        Tournament_selection ^= 1;
    }
    if (Font < 0) Font = gr_load_font("hudPC.kf", -1);
    for (int32_t i = 0; i < Tournament_event_count; ++i) {
        // Events before the current one are grey, the current one is red and later ones are white.
        // The fifteenth line is at 10 + 20 * 14 = 290, well above the choices at 400 and 420.
        if (i < Tournament_current_event)
            gr_set_color(64, 64, 64, 255);
        else if (i == Tournament_current_event)
            gr_set_color(255, 64, 64, 255);
        else
            gr_set_color(255, 255, 255, 255);
        menu_draw_text(GR_CENTRE_X, 10 + 20 * i, Tournament_events[i].name, Font, GR_MODE_2D_BITMAP);
    }
    static const char* const choices[2] = {"<-- Back", "Start -->"};
    // The index in choices matches Tournament_selection: 0 is Back, 1 is Start.
    for (int32_t i = 0; i < 2; ++i) {
        if (i == Tournament_selection)
            gr_set_color(255, 255, 0, 255);
        else
            gr_set_color(255, 255, 255, 255);
        menu_draw_text(GR_CENTRE_X, 400 + 20 * i, choices[i], -1, GR_MODE_2D_BITMAP);
    }
}
