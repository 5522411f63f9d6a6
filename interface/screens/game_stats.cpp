// The game statistics screen: crediting a finished match, the table with its highlights, the
// per-player save choice with its prompts, and the way out.
#include "interface/screens/game_stats.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "entities/bot.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/trait_cost.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "player_weapons/weapon_core.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

game_stats_state Game_stats;

namespace {

game_stats_state& S = Game_stats;

// Phases 2 and 4 wait for input or a popup rather than time. Their zeros must not be divided by,
// which the test in menu_game_stats_frame sees to.
constexpr float PHASE_SECONDS[GAME_STATS_PHASES] = {1.0f, 0.5f, 0, 0.5f, 0};
// Centres are 59 units apart and the columns 58 wide; the table takes as many columns as there are
// centres.
constexpr int32_t CENTRES[GAME_STATS_COLUMNS] = {157, 216, 275, 334, 393, 452};
constexpr const char* BACKEND_PACK = "interface-backend.peg";
// S.winner holds a combatant's index in a free-for-all and a team in a team game; this value means
// nobody won.
constexpr int32_t WINNER_NONE = -1;
constexpr int32_t PORTRAIT_MAX = 56;  // inside the 58-unit column

bool is_arena(int32_t type) { return type == MP_GAME_ARENA || type == MP_GAME_TEAM_ARENA; }

player* local_player(int32_t i) { return i >= 0 && i < MAX_LOCAL_PLAYERS ? Local_players[i] : nullptr; }

// The profile attached to the player comes first, then the slot of the same number, which also
// serves when there is no such player. Callers must be ready for nullptr.
player_profile* profile_of(int32_t i)
{
    player* p = local_player(i);
    if (p && p->profile) return p->profile;
    return i >= 0 && i < PROFILE_SLOTS ? &Profile_slots[i] : nullptr;
}

// Decides who is credited with totals and asked to save; an empty name counts as no profile.
bool has_named_profile(int32_t i)
{
    const player_profile* pr = profile_of(i);
    return pr && pr->name[0] != '\0';
}

void reset_timers()
{
    for (float& t : S.timers) t = 1.0f;
}

int32_t character_portrait(int32_t character)
{
    // Checked against the number of characters in use and the size of the array; -1 means no
    // portrait is drawn.
    if (character < 0 || character >= Multi_character_count || character >= MULTI_MAX_CHARACTERS) return -1;
    return multi_characters[character].bot_image;
}

// The character of the bot's entity type whose name is the bot's, else the first of that type.
int32_t bot_portrait(const bot_persona& persona)
{
    // Remembers a picture for the type while the search goes on for a match by name, which wins
    // even if it comes later.
    int32_t by_type = -1;
    for (int32_t i = 0; i < Multi_character_count && i < MULTI_MAX_CHARACTERS; ++i) {
        const multi_character& c = multi_characters[i];
        if (c.entity_class != persona.entity_class) continue;
        if (c.screen_name && strncasecmp(c.screen_name, persona.name, BOT_PERSONA_TEXT) == 0) return c.bot_image;
        if (by_type < 0) by_type = c.bot_image;
    }
    return by_type;
}

void count_match(multi_stats* block, bool team_game, bool won)
{
    if (team_game) {
        ++block->team_matches;
        if (won) ++block->team_matches_won;
    } else {
        ++block->matches;
        if (won) ++block->matches_won;
    }
}

// The accuracy fields are overwritten, not added to, so this must run before the block goes into
// any running totals. Without level_stats the summary stays as stats_reset left it.
void summarise(weapon_stats* level_stats, multi_stats* block, stats_summary* summary)
{
    stats_reset(summary);
    if (level_stats) stats_add(level_stats, summary);
    block->accuracy_denominator = summary->total_shots;
    block->accuracy_numerator = summary->total_hits;
}

// Copies the stats by value, so the table doesn't depend on the player or bot slot afterwards.
// Combatants beyond the sixth get no column, though they have been credited by then.
void add_column(const char* name, const multi_stats& block, const stats_summary& summary, int32_t portrait,
                int32_t team, int32_t local_index)
{
    if (S.column_count >= GAME_STATS_COLUMNS) return;
    game_stats_column& c = S.columns[S.column_count++];
    std::snprintf(c.name, sizeof c.name, "%s", name ? name : "");
    c.stats = block;
    c.summary = summary;
    c.portrait = portrait;
    c.team = team;
    c.local_index = local_index;
}

// Exactly one of the two sets is enabled. They share screen places, Save and Replay both at 6,
// 386, so enabling both would overlap them.
void show_finish_buttons(bool finished)
{
    S.buttons[GAME_STATS_BUTTON_SAVE].disabled = S.buttons[GAME_STATS_BUTTON_DONE].disabled = finished ? 1 : 0;
    for (int32_t b : {GAME_STATS_BUTTON_REPLAY, GAME_STATS_BUTTON_SETUP, GAME_STATS_BUTTON_MAIN_MENU})
        S.buttons[b].disabled = finished ? 0 : 1;
}

void setup_buttons()
{
    ui_text_button_setup(&S.buttons[GAME_STATS_BUTTON_SAVE], 6, 386, 0, menu_text(87, "SAVE"), -1);
    ui_text_button_setup(&S.buttons[GAME_STATS_BUTTON_DONE], 6, 417, 0, menu_text(88, "DONE"), -1);
    ui_text_button_setup(&S.buttons[GAME_STATS_BUTTON_REPLAY], 6, 386, 0, menu_text(426, "Replay Level"), -1);
    ui_text_button_setup(&S.buttons[GAME_STATS_BUTTON_SETUP], 506, 386, 1, menu_text(424, "Return to Game Setup"), -1);
    ui_text_button_setup(&S.buttons[GAME_STATS_BUTTON_MAIN_MENU], 506, 417, 1, menu_text(425, "Return to Main Menu"),
                         -1);
    // Follows the setups so that these disabled flags are the last ones written.
    show_finish_buttons(S.all_finished);
    ui_dispatch_reset();
}

// Must run once per match, since it adds to profiles and saved bot records. It settles the winner
// first, then for each combatant fills the accuracy, counts the match, adds the totals and copies
// the column.
void credit_match()
{
    multi_record_match_stats(true);
    const multi_standings_table& t = multi_standings;
    S.game_type = multi_settings.game_type;
    S.team_game = multi_setup_is_team_game();
    S.team_scores[0] = t.team_totals[0];
    S.team_scores[1] = t.team_totals[1];
    S.winner = WINNER_NONE;
    // An empty standings table or a tie between the teams leaves WINNER_NONE, so nobody is counted
    // as having won.
    if (t.count > 0) {
        if (!S.team_game)
            S.winner = t.entries[0].combatant;
        else if (t.team_totals[0] > t.team_totals[1])
            S.winner = TEAM_RED;
        else if (t.team_totals[1] > t.team_totals[0])
            S.winner = TEAM_BLUE;
    }
    S.column_count = 0;
    S.local_count = 0;
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i) {
        player* p = Local_players[i];
        if (!p) continue;
        ++S.local_count;
        stats_summary summary;
        summarise(&p->level_stats, &p->match_stats, &summary);
        // In a free-for-all, local player i is combatant i. The test for WINNER_NONE keeps a drawn
        // team game from matching a player's team value.
        const bool won = S.team_game ? S.winner != WINNER_NONE && p->team == S.winner : S.winner == i;
        count_match(&p->match_stats, S.team_game, won);
        // Comes after summarise and count_match, or the totals would miss this match's shots, hits
        // and match count.
        if (has_named_profile(i)) menu_game_stats_add_totals(&p->match_stats, &profile_of(i)->mp_totals);
        add_column(p->name, p->match_stats, summary, character_portrait(p->settings.multiplayer_character), p->team, i);
    }
    const int32_t bots = Multi_bots_in_play < MULTI_MAX_BOTS ? Multi_bots_in_play : MULTI_MAX_BOTS;
    for (int32_t j = 0; j < bots; ++j) {
        multi_bot_slot& b = multi_bot_slots[j];
        const bot_persona& persona = b.persona_ptr ? *b.persona_ptr : b.persona;
        stats_summary summary;
        summarise(&b.level_stats, &b.stats, &summary);
        // Bots are numbered after the players: with two players, bot 0 is combatant 2.
        const bool won = S.team_game ? S.winner != WINNER_NONE && b.team == S.winner
                                     : S.winner == j + multi_settings.num_players;
        count_match(&b.stats, S.team_game, won);
        bot_persona saved;
        int32_t points = 0;
        // Only bots with a saved record earn points. The record is changed as a local copy and has
        // to be stored again to count.
        if (multi_bot_saved_record(j, &saved, &points)) {
            menu_game_stats_award_points(&b.stats, &saved, &points, b.team);
            multi_bot_store_saved_record(j, &saved, points);
        }
        // Local index -1 marks a column with nobody to save, so no star is drawn under it.
        add_column(b.custom ? b.custom->name : persona.name, b.stats, summary, bot_portrait(persona), b.team, -1);
    }
}

int32_t column_value(const game_stats_column& c, int32_t row)
{
    const multi_stats& s = c.stats;
    switch (row) {
    case GAME_STATS_ROW_KILLS: return s.kills;
    case GAME_STATS_ROW_DEATHS: return s.deaths;
    case GAME_STATS_ROW_SUICIDES: return s.suicides;
    case GAME_STATS_ROW_SCORE: return s.score;
    case GAME_STATS_ROW_CAPTURES: return s.captures;
    case GAME_STATS_ROW_RETURNS: return s.returns;
    case GAME_STATS_ROW_CARRIER_KILLS: return s.carrier_kills;
    case GAME_STATS_ROW_FLAG_DROPS: return s.flag_drops;
    case GAME_STATS_ROW_DEFENDS: return s.defends;
    // Possession ends up here because it is a float; row_value reads it directly.
    default: return 0;
    }
}

// Gives all rows one type, so that menu_game_stats_row_beaten can compare times and counts alike.
float row_value(const game_stats_column& c, int32_t row)
{
    return row == GAME_STATS_ROW_POSSESSION ? c.stats.possession_time : static_cast<float>(column_value(c, row));
}

bool lower_is_better(int32_t row)
{
    return row == GAME_STATS_ROW_DEATHS || row == GAME_STATS_ROW_SUICIDES || row == GAME_STATS_ROW_FLAG_DROPS;
}

void draw_value(int32_t centre, int32_t y, int32_t row, const game_stats_column& c)
{
    char text[24];
    if (row == GAME_STATS_ROW_POSSESSION)
        menu_game_stats_time_text(c.stats.possession_time, text, sizeof text);
    else
        std::snprintf(text, sizeof text, "%d", menu_game_stats_clamp(column_value(c, row), row == GAME_STATS_ROW_SCORE));
    // The colour is chosen from the raw value, the text from the clamped one. Of 12000 and 11000
    // kills both print 9999, but only the first is marked as best.
    menu_game_stats_set_row_color(row, row_value(c, row));
    menu_draw_text(centre - menu_text_width(text, -1) / 2, y, text, -1, GR_MODE_2D_BITMAP);
}

void draw_label(int32_t x, int32_t y, int32_t id, const char* text)
{
    menu_draw_text(x, y, menu_text(id, text), -1, GR_MODE_2D_BITMAP);
}

// The rows after the score: (text id, built-in text, row) by game type.
struct extra_row {
    int32_t id;
    const char* text;
    int32_t row;
};
// Returns how many rows it wrote; out needs room for five, the number capture the flag uses. The
// labels and the values both come from this list, which keeps their lines matched.
int32_t extra_rows(int32_t type, extra_row* out)
{
    if (type == MP_GAME_CTF) {
        const extra_row ctf[5] = {{97, "captures", GAME_STATS_ROW_CAPTURES},
                                  {98, "returns", GAME_STATS_ROW_RETURNS},
                                  {99, "carrier kls", GAME_STATS_ROW_CARRIER_KILLS},
                                  {100, "flag drops", GAME_STATS_ROW_FLAG_DROPS},
                                  {710, "carrier def", GAME_STATS_ROW_DEFENDS}};
        std::memcpy(out, ctf, sizeof ctf);
        return 5;
    }
    if (type == MP_GAME_BAGMAN || type == MP_GAME_TEAM_BAGMAN) {
        out[0] = {95, "possession", GAME_STATS_ROW_POSSESSION};
        return 1;
    }
    if (type == MP_GAME_REGIME) {
        // This type reuses the possession time under another label.
        out[0] = {96, "dictator", GAME_STATS_ROW_POSSESSION};
        return 1;
    }
    return 0;
}

// Arena types show no favorite gun, so their score moves up into that space.
int32_t score_row_y() { return is_arena(S.game_type) ? 176 : 208; }

// Runs once, when the slide-out is over and no popup is open. The stats player is set to local
// player 0 first, because the other local players are deleted below.
void act()
{
    menu_set_stats_player(Local_players[0]);
    Menu_pause_player = 0;
    if (S.action == GAME_STATS_ACTION_SETUP) {
        gamestate_set(GS_MULTI_SETTINGS, false);
        menu_release_split_players();
        menu_play_music();
        Menu_main.reset_selection = true;
    } else if (S.action == GAME_STATS_ACTION_MAIN_MENU) {
        gamestate_set(GS_MAIN_MENU, false);
        menu_release_split_players();
        Menu_main.reset_selection = true;
    } else {
        gameplay_close_level(1);
        menu_release_split_players();
        peg_unload(BACKEND_PACK, PEG_OWNER_CALLER);
        // Whatever isn't setup or main menu is a replay: the same game type, level and player
        // setups start again after the level is closed and this screen's pack is unloaded.
        multi_start_game(S.game_type, Level_file_name, multi_settings.num_players, multi_player_setups);
    }
}

// Only records the wish and starts the slide-out; act reads S.action when phase 4 is reached.
void choose(int32_t action)
{
    S.action = action;
    menu_play_sound(MENU_SND_SELECT);
    S.phase = 3;
}

void lost_data_prompt()
{
    const player_profile* pr = profile_of(0);
    char text[POPUP_TEXT_MAX + 1];
    std::snprintf(text, sizeof text, "%.*s%s", PROFILE_NAME_SIZE, pr ? pr->name : "",
                  menu_text(109, " has not saved.  All related player and bot stats will be lost.  Do you want to "
                                 "continue?"));
    popup_show_yes_no(menu_text(111, "LOST DATA"), text, menu_game_stats_lost_data_yes, menu_game_stats_lost_data_no,
                      Ctrl_menu_controller, POPUP_BACK_ANSWERS_NO, 1);
}

}  // namespace

// Keeps a number within four characters: a score of -1500 becomes -999, 12000 becomes 9999, and a
// count of -3 becomes 0.
int32_t menu_game_stats_clamp(int32_t value, bool score)
{
    const int32_t low = score ? -999 : 0;
    return value < low ? low : value > 9999 ? 9999 : value;
}

// Zero, negative, NaN and anything from 600000 seconds up show as 0:00, which also keeps the
// conversion in range and the minutes at four digits. 125.9 seconds gives 2 and 5, printed as
// 2:05.
void menu_game_stats_time_text(float seconds, char* out, int32_t size)
{
    const int32_t whole = seconds > 0 && seconds < 600000.0f ? static_cast<int32_t>(seconds) : 0;
    const int32_t m = whole / 60, s = whole % 60;
    std::snprintf(out, static_cast<size_t>(size), s < 10 ? "%d:0%d" : "%d:%d", m, s);
}

// Serves both profiles and bot records. Counters are summed, best_streak keeps the larger value,
// and streak is replaced by the latest match's.
void menu_game_stats_add_totals(const multi_stats* b, multi_stats* t)
{
    // A counter added to multi_stats must be named here too, or it won't accumulate.
    for (auto field : {&multi_stats::score, &multi_stats::kills, &multi_stats::suicides, &multi_stats::human_kills,
                       &multi_stats::team_kills, &multi_stats::deaths, &multi_stats::captures, &multi_stats::returns,
                       &multi_stats::carrier_kills, &multi_stats::defends, &multi_stats::flag_steals,
                       &multi_stats::flag_drops, &multi_stats::accuracy_numerator, &multi_stats::accuracy_denominator,
                       &multi_stats::bag_carrier_kills, &multi_stats::matches, &multi_stats::matches_won,
                       &multi_stats::team_matches, &multi_stats::team_matches_won})
        t->*field += b->*field;
    t->possession_time += b->possession_time;
    if (b->best_streak > t->best_streak) t->best_streak = b->best_streak;
    t->streak = b->streak;
}

int32_t menu_game_stats_match_award(const multi_stats* b, int32_t game_type, int32_t team_score)
{
    // Net kills: team kills and suicides are taken off, so k can be negative and is then counted
    // as 0 in the formulas below.
    const int32_t k = b->kills - b->team_kills - b->suicides;
    int32_t c = 0;
    switch (game_type) {
    case MP_GAME_DM:
    // Five points for six net kills, cut to a whole number: 7 gives 5. The factor is a little
    // above one sixth, so 12 gives 10.00002 and isn't cut down to 9.
    case MP_GAME_TDM: c = k > 0 ? static_cast<int32_t>(k * 0.166667 * 5.0) : 0; break;
    case MP_GAME_CTF:
        // Ten net kills, one capture and two returns make 2 + 5 + 4 = 11.
        c = (k > 0 ? static_cast<int32_t>(k * 0.2) : 0) + 5 * b->captures +
            2 * (b->returns + b->carrier_kills + b->flag_steals);
        break;
    case MP_GAME_BAGMAN:
    case MP_GAME_TEAM_BAGMAN:
    case MP_GAME_REGIME: {
        const int32_t bags = b->bag_carrier_kills;
        const float held = std::isfinite(b->possession_time) && b->possession_time > 0 ? b->possession_time : 0;
        // Carrier kills count two each, the remaining net kills one, and each full ten seconds of
        // holding one: 4 carrier kills, 10 net kills and 95 seconds give 8 + 6 + 9 = 23. The cap
        // on the time keeps the cast in range.
        c = 2 * bags + (k - bags > 0 ? k - bags : 0) + static_cast<int32_t>(std::floor(std::fmin(held, 1.0e6f) * 0.1));
        break;
    }
    case MP_GAME_ARENA: c = 2 * b->score + (k > 0 ? 2 * k : 0); break;
    // Uses the team's score where the free-for-all arena uses the combatant's own.
    case MP_GAME_TEAM_ARENA: c = (k > 0 ? 2 * k : 0) + 2 * team_score; break;
    default: break;
    }
    // The bonus depends on count_match having run on this block; it is given once even if both
    // counters are set.
    if (b->matches_won > 0 || b->team_matches_won > 0) c += 5;
    return c < 0 ? 0 : c > GAME_STATS_AWARD_MAX ? GAME_STATS_AWARD_MAX : c;
}

// Adds up what it would cost to bring each trait to its maximum, which is the most points the bot
// can use. Life runs to 150 and is shifted by 50 to fit the others' scale, so 120 is costed as 70;
// a trait at its maximum adds nothing.
int32_t menu_game_stats_trait_capacity(const bot_persona* bot)
{
    int32_t capacity = 0;
    if (bot->life < 150) capacity += trait_cost_to_max(bot->life - 50 < 0 ? 0 : bot->life - 50);
    for (int32_t v : {bot->reaction, bot->accuracy, bot->damage_multiplier})
        if (v < 100) capacity += trait_cost_to_max(v < 0 ? 0 : v);
    return capacity;
}

void menu_game_stats_award_points(const multi_stats* block, bot_persona* bot, int32_t* points, int32_t team)
{
    static_assert(sizeof bot->setup == sizeof(multi_stats));
    multi_stats totals;
    // The record keeps its stats as raw bytes in setup. Copying them out and back avoids reading
    // the bytes through a pointer of another type.
    std::memcpy(&totals, bot->setup, sizeof totals);
    menu_game_stats_add_totals(block, &totals);
    std::memcpy(bot->setup, &totals, sizeof totals);
    // Only the two team values may index team_totals; others count as a score of 0.
    const int32_t team_score = team == TEAM_RED || team == TEAM_BLUE ? multi_standings.team_totals[team] : 0;
    const int32_t c = menu_game_stats_match_award(block, multi_settings.game_type, team_score);
    const int32_t capacity = menu_game_stats_trait_capacity(bot);
    // Points fill up to the capacity and stop there. With capacity 30 and 25 points, an award of 3
    // gives 28 and one of 10 gives 30; a balance already above the capacity is left as it is.
    if (c <= capacity - *points)
        *points += c;
    else if (capacity > *points)
        *points = capacity;
}

void menu_game_stats_enter(int previous)
{
    S.single_local_player = false;
    // A return from the lost-controller state must skip this block: crediting again would add the
    // match to the totals twice.
    if (previous != GS_CONTROLLER_LOST) {
        menu_reset_input();
        S.phase = 0;
        reset_timers();
        Menu_main.frontend_hold = true;
        peg_load(BACKEND_PACK, nullptr, 0, PEG_OWNER_CALLER, 0, 0);
        credit_match();
        S.all_finished = false;
        for (int32_t i = 0; i < GAME_STATS_PLAYERS; ++i) {
            // Only a present player with a named profile is asked. The rest start finished and
            // saved, so the screen doesn't wait for them and a "no" to the lost-data question
            // doesn't reopen them.
            const bool asked = local_player(i) && has_named_profile(i);
            S.finish[i] = asked ? GAME_STATS_SAVE_CHOSEN : GAME_STATS_FINISHED;
            S.saved[i] = !asked;
        }
        S.saving_player = -1;
        S.action = GAME_STATS_ACTION_NONE;
        S.star_bitmap = bm_load("star_32_w.tga");
    }
    S.single_local_player = S.local_count == 1;
    if (Loading_screen.active) menu_loading_overlay();
    // Runs on each entry; the set of buttons shown follows all_finished, which survives a lost
    // controller.
    setup_buttons();
}

void menu_game_stats_frame(int)
{
    menu_fade_step();
    if (S.phase == 0) menu_set_backdrop_close(S.timers[0]);
    menu_draw_backdrop(-1);
    // Phases 2, 4 and 5 have no running timer; they end by a choice, by act, or by the state
    // change.
    if (S.phase != 2 && S.phase < 4) {
        float& timer = S.timers[S.phase];
        timer -= Frametime / PHASE_SECONDS[S.phase];
        if (timer <= 0) {
            timer = 0;
            if (S.phase == 0) menu_set_backdrop_close(0);
            ++S.phase;
        }
    }
    if (S.phase >= 1 && S.phase <= 3) {
        // x is 0 with the table in place and 1 with it fully slid out: phase 1 brings it from 1 to
        // 0, and phase 3 takes it back as its timer falls.
        const float x = S.phase == 1 ? S.timers[1] : S.phase == 2 ? 0.0f : 1.0f - S.timers[3];
        menu_game_stats_draw_table(x);
        menu_game_stats_draw_title(x);
    }
    saveloc_process();
    popup_process();
    if (S.phase == 2 && !popup_query(99)) {
        // After everyone has finished, the menu controller alone decides, acting as player 0.
        // Until then each local player answers with the controller from their own settings.
        if (S.all_finished) {
            menu_game_stats_input(Ctrl_menu_controller, 0);
        } else {
            for (int32_t i = 0; i < GAME_STATS_PLAYERS; ++i) {
                const player* p = local_player(i);
                if (p) menu_game_stats_input(p->settings.controls.controller, i);
            }
        }
    }
    // Checked after the input, so the last player's answer switches the buttons in the same frame.
    if (!S.all_finished) {
        bool all = true;
        for (int32_t f : S.finish) all = all && f == GAME_STATS_FINISHED;
        if (all) {
            S.all_finished = true;
            show_finish_buttons(true);
        }
    }
    if (S.phase == 4 && !popup_query(99)) {
        S.phase = 5;  // act once
        act();
    }
}

int32_t menu_game_stats_mouse()
{
    ui_hot_area* controls[GAME_STATS_BUTTONS];
    // Areas follow the button constants, so the index returned can be compared with them directly.
    for (int32_t i = 0; i < GAME_STATS_BUTTONS; ++i) controls[i] = &S.buttons[i];
    int32_t hovered = -1;
    return ui_dispatch_mouse(controls, GAME_STATS_BUTTONS, &hovered);
}

void menu_game_stats_input(int32_t c, int32_t p)
{
    if (popup_query(99) || saveloc_busy() || p < 0 || p >= GAME_STATS_PLAYERS) return;
    const int32_t clicked = menu_game_stats_mouse();
    // A click sets the choice and then goes on below as if accept had been pressed, so the
    // matching prompt opens at once.
    if (clicked == GAME_STATS_BUTTON_SAVE) S.finish[p] = GAME_STATS_SAVE_CHOSEN;
    if (clicked == GAME_STATS_BUTTON_DONE) S.finish[p] = GAME_STATS_DONE_CHOSEN;
    if (S.all_finished) {
        if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || clicked == GAME_STATS_BUTTON_SETUP)
            choose(GAME_STATS_ACTION_SETUP);
        else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == GAME_STATS_BUTTON_MAIN_MENU)
            choose(GAME_STATS_ACTION_MAIN_MENU);
        else if (ctrl_button_pressed(c, MENU_BUTTON_TAB, false) || clicked == GAME_STATS_BUTTON_REPLAY)
            choose(GAME_STATS_ACTION_REPLAY);
        return;
    }
    const bool back = ctrl_button_pressed(c, MENU_BUTTON_BACK, false);
    if (S.finish[p] == GAME_STATS_FINISHED) {
        // A finished player who hasn't saved can reopen the question with Back; the lost-data
        // prompt follows on a later press, not on this one.
        if (back && !S.saved[p]) S.finish[p] = GAME_STATS_DONE_CHOSEN;
        return;
    }
    const bool accept = ctrl_button_pressed(c, MENU_BUTTON_SELECT, false);
    if (!accept && !back && clicked != GAME_STATS_BUTTON_SAVE && clicked != GAME_STATS_BUTTON_DONE) return;
    if (S.finish[p] == GAME_STATS_SAVE_CHOSEN) {
        // The popup's callback takes no arguments, so the player is left here for
        // menu_game_stats_save to find.
        S.saving_player = p;
        popup_ask_save_stats(menu_text(86, "SAVE PROFILE"), menu_game_stats_save, nullptr, c, 0, !back);
    } else {
        lost_data_prompt();
    }
    menu_play_sound(MENU_SND_S_SELECT);
}

// Starts the save and returns; the result arrives in menu_game_stats_saved or
// menu_game_stats_save_failed.
void menu_game_stats_save()
{
    const int32_t p = S.saving_player;
    player_profile* pr = profile_of(p);
    if (p < 0 || !pr) return;
    const player* pl = local_player(p);
    const int32_t controller = pl ? pl->settings.controls.controller : Ctrl_menu_controller;
    // The controller field is swapped for the one in use before the profile becomes the working
    // one. Both result callbacks put the old value back, which relies on saving_player staying set
    // until then.
    S.saved_controller_field = pr->settings.controls.controller;
    pr->settings.controls.controller = controller;
    profile_set_working(pr);
    // The slot's own location is used if it has one, otherwise the current location.
    const int32_t location = p < PROFILE_SLOTS && Profile_slot_location[p] >= 0 ? Profile_slot_location[p]
                                                                               : Profile_current_location;
    S.finish[p] = GAME_STATS_FINISHED;
    saveloc_start(location, controller, menu_game_stats_saved, menu_game_stats_save_failed, pr->name, true);
}

void menu_game_stats_saved()
{
    const int32_t p = S.saving_player;
    if (p < 0 || p >= GAME_STATS_PLAYERS) return;
    S.finish[p] = GAME_STATS_FINISHED;
    S.saved[p] = true;
    if (player_profile* pr = profile_of(p)) pr->settings.controls.controller = S.saved_controller_field;
    S.saving_player = -1;
}

// Sends the player back to the save choice so they can try again; saved isn't touched.
void menu_game_stats_save_failed()
{
    const int32_t p = S.saving_player;
    if (p < 0 || p >= GAME_STATS_PLAYERS) return;
    S.finish[p] = GAME_STATS_SAVE_CHOSEN;
    if (player_profile* pr = profile_of(p)) pr->settings.controls.controller = S.saved_controller_field;
    S.saving_player = -1;
}

void menu_game_stats_lost_data_yes() { S.finish[0] = GAME_STATS_FINISHED; }

void menu_game_stats_lost_data_no()
{
    // Reopens the choice for those whose stats aren't saved; players without a named profile were
    // marked saved on entry and stay finished.
    for (int32_t i = 0; i < GAME_STATS_PLAYERS; ++i)
        if (!S.saved[i]) S.finish[i] = GAME_STATS_SAVE_CHOSEN;
    S.all_finished = false;
    show_finish_buttons(false);
}

// The comparison is strict, so a column doesn't beat itself and equal best values are all marked
// as best. For deaths, suicides and flag drops the lower value wins.
bool menu_game_stats_row_beaten(int32_t row, float value)
{
    for (int32_t i = 0; i < S.column_count && i < GAME_STATS_COLUMNS; ++i) {
        const float other = row_value(S.columns[i], row);
        if (lower_is_better(row) ? other < value : other > value) return true;
    }
    return false;
}

void menu_game_stats_set_row_color(int32_t row, float value)
{
    menu_set_faded_color(menu_game_stats_row_beaten(row, value) ? Text_unselected_color : Text_selected_color);
}

void menu_game_stats_draw_table(float x)
{
    // Labels move left by this amount and columns right, up to 256 units at x = 1.
    const int32_t shift = static_cast<int32_t>(256 * x);
    const int32_t lx = 20 - shift;
    menu_draw_anim_rect({18, 121, 100, 208}, {-100, 121, 100, 208}, Ghosting_color, x);
    menu_set_faded_color(Text_selected_color);
    draw_label(lx, 125, 89, "kills");
    draw_label(lx, 142, 90, "deaths");
    draw_label(lx, 159, 91, "suicides");
    if (!is_arena(S.game_type)) draw_label(lx, 184, 92, "favorite gun");
    if (S.game_type == MP_GAME_ARENA)
        draw_label(lx, score_row_y(), 94, "rounds won");
    else
        draw_label(lx, score_row_y(), 93, "score");
    extra_row extras[5];
    const int32_t n = extra_rows(S.game_type, extras);
    int32_t y = score_row_y();
    // Starts at the score row and steps by 17; menu_game_stats_draw_column must use the same start
    // and step, or values drift away from their labels.
    for (int32_t i = 0; i < n; ++i) draw_label(lx, y += 17, extras[i].id, extras[i].text);
    if (S.team_game) draw_label(lx, y += 17, 101, "team score");
    for (int32_t i = 0; i < S.column_count; ++i) {
        const int32_t m = CENTRES[i] + shift;
        const game_stats_column& c = S.columns[i];
        color fill = Ghosting_color;
        if (S.team_game) fill = c.team == TEAM_RED ? Team_red_ghost_color : Team_blue_ghost_color;
        menu_set_faded_color(fill);
        gr_rect(m - 29, 121, 58, 208, GR_MODE_2D_FLAT, true);
        color edge = Text_message_color_b;
        // The alpha is changed on a local copy, so the shared palette colour keeps its own.
        edge.a = 190;
        menu_set_faded_color(edge);
        gr_rect(m - 29, 121, 3, 208, GR_MODE_2D_FLAT, true);
        gr_rect(m + 29, 121, 3, 208, GR_MODE_2D_FLAT, true);
        menu_game_stats_draw_column(i, m);
    }
}

// m is the column's centre with the slide already added by the caller.
void menu_game_stats_draw_column(int32_t column, int32_t m)
{
    if (column < 0 || column >= S.column_count) return;
    const game_stats_column& c = S.columns[column];
    if (c.portrait >= 0) {
        int32_t w = 0, h = 0;
        bm_get_size(c.portrait, &w, &h);
        // A picture wider than its column is shrunk into it, or it would cover its neighbours.
        int32_t dw = w, dh = h;
        if (w > PORTRAIT_MAX || h > PORTRAIT_MAX) {
            // Scaling by the longer side keeps the proportions: a picture of 112 by 56 gets f =
            // 0.5 and is drawn at 56 by 28.
            const float f = static_cast<float>(PORTRAIT_MAX) / static_cast<float>(w > h ? w : h);
            dw = static_cast<int32_t>(w * f), dh = static_cast<int32_t>(h * f);
        }
        gr_set_color(160, 160, 160, static_cast<int32_t>(240 * menu_fade_alpha()));
        gr_bitmap_ex(c.portrait, m - dw / 2, 74 - dh / 2, dw, dh, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
    }
    char name[sizeof c.name];
    // Fitted on a copy, because multi_fit_text works on the buffer it is given and the column's
    // name is needed whole on the next frame.
    std::snprintf(name, sizeof name, "%s", c.name);
    multi_fit_text(name, -1, 44);
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(m - menu_text_width(name, -1) / 2, 105, name, -1, GR_MODE_2D_BITMAP);
    draw_value(m, 125, GAME_STATS_ROW_KILLS, c);
    draw_value(m, 142, GAME_STATS_ROW_DEATHS, c);
    draw_value(m, 159, GAME_STATS_ROW_SUICIDES, c);
    // Types past the select icons have none (weapon statistics rows may hold anything).
    const int32_t weapon = c.summary.favourite_weapon;
    // The weapon number is checked before the icon lookup, and a negative icon leaves the space
    // empty.
    if (!is_arena(S.game_type) && weapon_type_valid(weapon)) {
        const int32_t icon = weapon_get_select_icon(weapon);
        if (icon >= 0) {
            int32_t w = 0, h = 0;
            bm_get_size(icon, &w, &h);
            gr_set_color(255, 255, 255, menu_fade_alpha_byte());
            gr_bitmap_ex(icon, m - 24, 191 - h / 4, 48, h / 2, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
        }
    }
    draw_value(m, score_row_y(), GAME_STATS_ROW_SCORE, c);
    extra_row extras[5];
    const int32_t n = extra_rows(S.game_type, extras);
    int32_t y = score_row_y();
    for (int32_t i = 0; i < n; ++i) draw_value(m, y += 17, extras[i].row, c);
    if (S.team_game) {
        const int32_t own = c.team == TEAM_RED ? 0 : 1;
        char text[16];
        std::snprintf(text, sizeof text, "%d", menu_game_stats_clamp(S.team_scores[own], true));
        // Equal team scores are both drawn in the leading colour.
        menu_set_faded_color(S.team_scores[own] >= S.team_scores[1 - own] ? Text_selected_color : Text_unselected_color);
        menu_draw_text(m - menu_text_width(text, -1) / 2, y += 17, text, -1, GR_MODE_2D_BITMAP);
    }
    // The star marks a local player who has finished while others are still deciding; it goes away
    // once all have. The black copy, one unit lower and to the right, is drawn first as its
    // shadow.
    if (!S.all_finished && c.local_index >= 0 && c.local_index < GAME_STATS_PLAYERS &&
        S.finish[c.local_index] == GAME_STATS_FINISHED && S.star_bitmap >= 0) {
        gr_set_color(0, 0, 0, menu_fade_alpha_byte());
        gr_bitmap_ex(S.star_bitmap, m - 15, 337, 32, 32, 0, 0, 32, 32, false, false, GR_MODE_2D_BITMAP, true);
        menu_set_faded_color(Text_unselected_color);
        gr_bitmap_ex(S.star_bitmap, m - 16, 336, 32, 32, 0, 0, 32, 32, false, false, GR_MODE_2D_BITMAP, true);
    }
}

void menu_game_stats_draw_title(float x)
{
    const int32_t shift = static_cast<int32_t>(256 * x);
    menu_draw_title(18 - shift, 32, menu_text(102, "GAME STATS"), Gr_font_title, menu_fade_alpha(), false);
    for (int32_t i = 0; i < GAME_STATS_BUTTONS; ++i) {
        ui_text_button& b = S.buttons[i];
        // Disabled buttons are neither moved nor drawn, which lets the two sets share their
        // places.
        if (b.disabled) continue;
        const bool right = i == GAME_STATS_BUTTON_SETUP || i == GAME_STATS_BUTTON_MAIN_MENU;
        const int32_t y = i == GAME_STATS_BUTTON_DONE || i == GAME_STATS_BUTTON_MAIN_MENU ? 417 : 386;
        ui_text_button_place(&b, right ? 506 + shift : 6 - shift, y);
        b.render(false);
    }
}

void menu_set_stats_player(player* p) { menu_set_player(p); }

void menu_release_split_players()
{
    // Starts at 1 so that the first local player is kept for the menus; empty slots are passed
    // over.
    for (int32_t i = 1; i < MAX_LOCAL_PLAYERS; ++i) {
        player* p = Local_players[i];
        if (!p) continue;
        player_restore_after_load(p);
        player_delete(p);
    }
}
