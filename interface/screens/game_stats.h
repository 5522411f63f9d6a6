// The game statistics screen (state 35), after every bot or split-screen match: on entry it
// credits the match to every participant (profile totals, match counts, a saved bot's trait
// points), then shows a column per participant (six at most), lets each local player with a
// named profile save it or go on without, and offers set-up, main menu or a replay.
// Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "multiplayer/match_stats.h"
#include "player_weapons/statistics.h"

#include <cstdint>

struct bot_persona;
struct player;

constexpr int32_t GAME_STATS_PHASES = 5;
constexpr int32_t GAME_STATS_COLUMNS = 6;
constexpr int32_t GAME_STATS_PLAYERS = 4;
constexpr int32_t GAME_STATS_AWARD_MAX = 30;

enum : int32_t {
    GAME_STATS_SAVE_CHOSEN = 0,
    GAME_STATS_DONE_CHOSEN = 1,
    GAME_STATS_FINISHED = 3,
};
enum : int32_t {
    GAME_STATS_ACTION_NONE = -1,
    GAME_STATS_ACTION_SETUP = 0,
    GAME_STATS_ACTION_MAIN_MENU = 1,
    GAME_STATS_ACTION_REPLAY = 2,
};
// The table's rows, for the highlight.
enum : int32_t {
    GAME_STATS_ROW_KILLS,
    GAME_STATS_ROW_DEATHS,
    GAME_STATS_ROW_SUICIDES,
    GAME_STATS_ROW_SCORE,
    GAME_STATS_ROW_CAPTURES,
    GAME_STATS_ROW_RETURNS,
    GAME_STATS_ROW_CARRIER_KILLS,
    GAME_STATS_ROW_FLAG_DROPS,
    GAME_STATS_ROW_DEFENDS,
    GAME_STATS_ROW_POSSESSION,
};
// The buttons: SAVE, DONE, Replay Level, Return to Game Setup, Return to Main Menu.
enum : int32_t {
    GAME_STATS_BUTTON_SAVE,
    GAME_STATS_BUTTON_DONE,
    GAME_STATS_BUTTON_REPLAY,
    GAME_STATS_BUTTON_SETUP,
    GAME_STATS_BUTTON_MAIN_MENU,
    GAME_STATS_BUTTONS,
};

struct game_stats_column {
    char name[32];
    multi_stats stats;
    stats_summary summary;
    int32_t portrait;  // -1 none
    int32_t team;
    int32_t local_index;  // -1 for a bot
};

struct game_stats_state {
    int32_t phase;
    float timers[GAME_STATS_PHASES];
    int32_t game_type;
    bool team_game;
    int32_t winner;       // participant index, or the winning team in a team game; -1 none
    int32_t team_scores[2];
    game_stats_column columns[GAME_STATS_COLUMNS];
    int32_t column_count;  // drawn; every participant is credited
    int32_t local_count;
    int32_t finish[GAME_STATS_PLAYERS];
    bool saved[GAME_STATS_PLAYERS];
    bool all_finished;
    int32_t saving_player;  // -1 none
    int32_t saved_controller_field;
    int32_t action;
    bool single_local_player;
    int32_t star_bitmap;
    ui_text_button buttons[GAME_STATS_BUTTONS];
};
extern game_stats_state Game_stats;

void menu_game_stats_enter(int previous);
void menu_game_stats_frame(int argument);
void menu_game_stats_input(int32_t controller, int32_t local_player);
// The mouse dispatch over the five buttons: the button clicked, -1 none.
int32_t menu_game_stats_mouse();
void menu_game_stats_draw_table(float x);
void menu_game_stats_draw_column(int32_t column, int32_t centre);
void menu_game_stats_set_row_color(int32_t row, float value);
// Whether a drawn participant beats the value in the row (ties do not).
bool menu_game_stats_row_beaten(int32_t row, float value);
void menu_game_stats_draw_title(float x);

// Counters and possession added, the best streak the larger, the current streak copied.
void menu_game_stats_add_totals(const multi_stats* block, multi_stats* totals);
// The points one match earns a bot (before the capacity test), 0..30.
int32_t menu_game_stats_match_award(const multi_stats* block, int32_t game_type, int32_t team_score);
// What the bot's costed traits can still absorb.
int32_t menu_game_stats_trait_capacity(const bot_persona* bot);
// Adds the block to the bot's totals (its persona's 22 words) and grows its points by the award.
void menu_game_stats_award_points(const multi_stats* block, bot_persona* bot, int32_t* points, int32_t team);

// The popup answers.
void menu_game_stats_save();
void menu_game_stats_saved();
void menu_game_stats_save_failed();
void menu_game_stats_lost_data_yes();
void menu_game_stats_lost_data_no();

// The value text of a cell: other values clamped to 0..9999, the score to -999..9999.
int32_t menu_game_stats_clamp(int32_t value, bool score);
// Possession as minutes and seconds ("%d:%d", "%d:0%d" below ten seconds).
void menu_game_stats_time_text(float seconds, char* out, int32_t size);

void menu_set_stats_player(player* p);
void menu_release_split_players();
