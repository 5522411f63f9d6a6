// The profile statistics screen (state 46): a profile's single-player page and its multiplayer
// page with a cross-fade between them, or a bot's multiplayer page alone. The pushing screen
// sets the view and the records first; the screen keeps copies. Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "player_weapons/profile.h"
#include "player_weapons/statistics.h"

#include <cstdint>

enum : int32_t {
    PROFILE_STATS_SINGLE = 0,
    PROFILE_STATS_MULTI = 1,
    PROFILE_STATS_BOT = 2,
};
constexpr int32_t PROFILE_STATS_PHASES = 6;
constexpr int32_t PROFILE_STATS_MP_WORDS = 22;
constexpr float PROFILE_STATS_KARMA_MAX = 8500.0f;

// The multiplayer totals of a profile or a bot, in the order of their 22-word block.
enum : int32_t {
    MPS_KILLS = 0, MPS_DEATHS, MPS_SUICIDES, MPS_TEAM_KILLS, MPS_HUMAN_KILLS, MPS_FLAG_CARRIER_KILLS,
    MPS_BAGMAN_KILLS, MPS_LONGEST_STREAK, MPS_CURRENT_STREAK, MPS_FLAG_CAPTURES, MPS_FLAG_RETURNS,
    MPS_FLAG_PICKUPS, MPS_FLAG_DROPS, MPS_FLAG_DEFENSES, MPS_FLAG_STEALS, MPS_BAG_SECONDS, MPS_SHOTS_HIT,
    MPS_SHOTS_TAKEN, MPS_MATCHES, MPS_MATCHES_WON, MPS_TEAM_MATCHES, MPS_TEAM_MATCHES_WON,
};
struct profile_stats_mp {
    int32_t words[PROFILE_STATS_MP_WORDS];
};

struct profile_stats_state {
    int32_t view;
    bool switch_allowed;
    player_profile profile;
    profile_stats_mp multi;
    char bot_name[13];
    stats_summary summary;
    bool regime;
    float karma;  // 0..1 of the bar
    int32_t phase;
    float timers[PROFILE_STATS_PHASES];
    ui_text_button page_switch, back;
    int32_t alias_bitmap, padlock_bitmap;
};
extern profile_stats_state Profile_stats;

// The page's words from a block of match totals (a profile's or a saved bot's); the
// possession time in whole seconds.
void menu_profile_stats_words(const multi_stats* totals, profile_stats_mp* out);

// Set by the pushing screen: the view, the profile (views 0, 1) and the bot (view 2: its
// multiplayer totals and name).
void menu_profile_stats_set(int32_t view, const player_profile* profile, const profile_stats_mp* bot,
                            const char* bot_name = nullptr);
void menu_profile_stats_enter(int previous);
void menu_profile_stats_frame();

// The karma bar's fraction for a profile (half when no level was played) and its colour.
float menu_profile_stats_karma(const player_profile* profile);
color menu_profile_stats_karma_color(float fraction);
// "%3.2f%%" of the hit fraction; the multiplayer "Hit %:" with its guard; the bag time.
void menu_profile_stats_hit_text(float fraction, char* out, int32_t size);
void menu_profile_stats_mp_hit_text(int32_t hit, int32_t taken, char* out, int32_t size);
void menu_profile_stats_time_text(int32_t seconds, char* out, int32_t size);
// Whether the profile has reached the regime level ("l05s6.zql").
bool menu_profile_stats_regime(const player_profile* profile);
