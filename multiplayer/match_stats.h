// The statistics of every combatant of a match (local players and bots), the one score formula,
// killing streaks, the sorted standings with the team totals, and the in-game scoreboard, score
// corners and team-mate names the HUD draws. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Kept inside the player record and at the start of a bot slot: 18 fields, then the match
// counts that the statistics screen adds at a match's end (0 during play). The same 22 words,
// summed over matches, are a profile's and a saved bot's multiplayer totals.
struct multi_stats {
    int32_t score;  // arena: round wins
    int32_t kills;
    int32_t suicides;
    int32_t human_kills;  // victims that were local players, also counted in kills
    int32_t team_kills;
    int32_t deaths;
    int32_t captures;
    int32_t returns;
    int32_t carrier_kills;
    int32_t defends;
    int32_t flag_steals;
    int32_t flag_drops;
    int32_t best_streak;
    int32_t streak;
    int32_t accuracy_numerator;
    int32_t accuracy_denominator;
    int32_t bag_carrier_kills;
    float possession_time;  // seconds holding the bag or hat
    int32_t matches;
    int32_t matches_won;
    int32_t team_matches;
    int32_t team_matches_won;
};
static_assert(sizeof(multi_stats) == 88);
static_assert(offsetof(multi_stats, possession_time) == 68 && offsetof(multi_stats, matches) == 72);

struct multi_standing {
    char name[32];  // at most 10 characters
    int32_t team;
    int32_t score;
    int32_t best_streak;
    float accuracy;
    int32_t kills;
    int32_t human_kills;
    int32_t deaths;
    int32_t combatant;  // local player number, or num_players + bot slot number
};
constexpr int32_t MULTI_MAX_STANDINGS = 6;
constexpr int32_t MULTI_STANDING_NAME_CHARS = 10;
struct multi_standings_table {
    multi_standing entries[MULTI_MAX_STANDINGS];
    int32_t count;
    int32_t team_totals[2];  // red, blue
};
extern multi_standings_table multi_standings;
// Team arena: the teams' round wins, which the team totals then are (the arena rules write them).
extern int32_t Multi_team_round_wins[2];
// Whether the running match has no score limit (the match core sets it at level start).
extern uint8_t Multi_no_score_limit;
// Seconds left of the match (the match core counts it down).
extern float Multi_time_left;

// Text ids of this module.
enum : int32_t {
    MULTI_TEXT_KILLS = 89,
    MULTI_TEXT_DEATHS = 90,
    MULTI_TEXT_SCORE = 93,
    MULTI_TEXT_TIME_LEFT_PAD = 399,
    MULTI_TEXT_TIME_LEFT = 400,
    MULTI_TEXT_KILLS_UNLIMITED = 401,
    MULTI_TEXT_KILLS_LEFT = 402,
    MULTI_TEXT_TEAM_ROUNDS = 403,
    MULTI_TEXT_BEST_OF = 404,
    MULTI_TEXT_MIN_ROUNDS = 405,
    MULTI_TEXT_STREAK_4 = 675,
    MULTI_TEXT_STREAK_8 = 676,
    MULTI_TEXT_STREAK_20 = 677,
};

struct player;
struct entity;

// A localised format of the string table, used only when it converts the same arguments in the
// same order as the built-in one (a table's text never decides what printf reads); else the
// built-in format.
const char* multi_text_format(int32_t id, const char* builtin);

void multi_reset_player_stats(multi_stats* s);
void multi_stats_add_death(multi_stats* s);
void multi_stats_add_suicide(multi_stats* s);
// With a player, the streaks of 4, 8 and 20 are announced to that player.
void multi_stats_add_kill(multi_stats* s, player* to_message);
void multi_stats_add_human_kill(multi_stats* s, player* to_message);
void multi_stats_add_team_kill(multi_stats* s);
void multi_stats_add_capture(multi_stats* s);
void multi_stats_add_return(multi_stats* s);
void multi_stats_add_carrier_kill(multi_stats* s);
void multi_stats_add_defend(multi_stats* s);
void multi_stats_add_flag_drop(multi_stats* s);
void multi_stats_add_bag_carrier_kill(multi_stats* s);
void multi_stats_add_possession(multi_stats* s, float seconds);
void multi_stats_add_round_win(multi_stats* s);
// The kill credit every game type shares: a local player killer is messaged, a bot killer is
// not, any other killer scores nothing. killer_stats is null for such a killer.
void multi_stats_credit_kill(multi_stats* killer_stats, player* killer_player, bool victim_is_local_player);

// The record of a combatant: a local player's, or a bot slot's (null outside the combatants).
multi_stats* multi_stats_of_player(player* p);
multi_stats* multi_stats_of_bot(int32_t slot);
// The record of an entity's combatant (a local player's entity or a bot's), null for others.
multi_stats* multi_stats_of_entity(const entity* e);

void multi_player_score(multi_stats* s);
int32_t multi_leading_score();
void multi_record_match_stats(bool sort);
int32_t multi_standing_of_player(const player* p);
int32_t multi_stats_score_of(const player* p);

// The scoreboard of a local player: press, hold (the objectives control and a dead player call
// them each frame), the per-frame update that fades and draws it, and the drawing itself.
void multi_press_scoreboard(player* p);
void multi_hold_scoreboard(player* p);
void multi_update_scoreboard(player* p);
void multi_draw_scoreboard(float alpha);
// The footer line of the scoreboard for the running match, into out.
void multi_scoreboard_footer(char* out, int32_t size);
// The alpha the update last drew with, -1 when it drew nothing (tests).
extern float Multi_scoreboard_last_alpha;

void multi_draw_own_score(player* p);
void multi_draw_team_score(player* p);
// The own and other team totals of the player's side and whether the own side is first.
void multi_team_score_of(const player* p, int32_t* own, int32_t* other, bool* first);
void multi_draw_player_markers(player* p);
void multi_load_hud_bitmaps();
void multi_load_standing_bitmaps();
// The bitmap a standing position shows ("dm_score01.tga" .. "dm_score06.tga").
int32_t multi_standing_bitmap(int32_t position);

// Shortens text in place to its longest prefix no wider than width pixels in the font.
void multi_fit_text(char* text, int32_t font, int32_t width);
// Fits the name into the width that the format leaves with an empty name.
void multi_fit_name_in_message(char* name, int32_t font, const char* format, int32_t width);
