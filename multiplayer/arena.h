// Arena and team arena rounds: the round state, the kill hook that turns the dead into
// observers, the frame that decides a round and starts the next one after the intermission,
// the round start that cleans the level and spawns everybody again, and the texts the HUD shows.
// The match core reaches the rules through game_rules.h. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "multiplayer/match_settings.h"

constexpr int32_t ARENA_INTERMISSION_MS = 5000;
constexpr int32_t ARENA_FIGHT_MS = 2000;

struct arena_round_state {
    timestamp intermission;  // valid while the intermission lasts
    timestamp fight;         // "FIGHT!" while it runs
    uint8_t first_round;
    int32_t round_wins[MULTI_MAX_PARTICIPANTS];  // by combatant number
    int32_t places[MULTI_MAX_PARTICIPANTS];      // 1 while alive
    int32_t place_counter;
    int32_t alive, last_alive;
    int32_t red_alive, blue_alive;
    int32_t red_suicides, blue_suicides;
};
extern arena_round_state Arena;

// Text ids.
enum : int32_t {
    ARENA_TEXT_RED_LEADS = 377,
    ARENA_TEXT_BLUE_LEADS = 378,
    ARENA_TEXT_TIED = 379,
    ARENA_TEXT_NEXT_ROUND_5 = 537,
    ARENA_TEXT_NEXT_ROUND = 538,
    ARENA_TEXT_FIVE = 539,
    ARENA_TEXT_COUNT = 540,
    ARENA_TEXT_SECONDS = 541,
    ARENA_TEXT_FIGHT = 542,
    ARENA_TEXT_LEADS = 655,
    ARENA_TEXT_OBSERVER = 656,
    ARENA_TEXT_WINS_ROUND = 673,
};

void arena_restart_round();

// The texts of arena_draw_hud this frame: the intermission lines (the round winner above in
// arena, the next-round count, the standing below) and "FIGHT!". Empty texts are not drawn.
struct arena_hud_texts {
    bool band;  // the intermission band
    int32_t band_lines;
    char above[64];
    char next_round[64];
    char below[64];
    char fight[16];
};
void arena_hud_text(arena_hud_texts* out);

struct player;
void arena_draw_observer(player* p);
