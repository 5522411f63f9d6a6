// What the free-for-all, team and bag rules share: the kill bookkeeping, the per-frame scores and
// team totals, and the one bag (or hat) that bagman, regime and team bagman hunt. Only the rule
// files include this; the match core reaches them through game_rules.h.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct entity;
struct item_object;

// The victim's death and the killer's credit: a suicide when killer is the victim, a team kill
// (when team_kills is set) for equal entity teams, else a kill or human kill.
void rules_score_kill(entity* victim, entity* killer, bool team_kills);
// Every local player's and bot's score from its statistics.
void rules_recompute_scores();
// Red and blue sums of the scores; team values other than red and blue add to neither.
void rules_team_totals(int32_t* red, int32_t* blue);

// The bag of the three bag games.
struct bag_state {
    int32_t bag_type, hat_type;  // item types, -1 none
    int32_t stolen_row, dropped_row, boo_row, cheer_row;
    int32_t crowd_instance;  // the crowd sound last started, -1 none
    vector3 home;
    float drop_timer;  // seconds lying free
    int32_t bag_icon, hat_icon;
};
extern bag_state Bag_state;

// The sounds the bag rules play (tests record them): a random sound of a foley row, and a stop.
struct bag_sound_calls {
    int32_t (*play)(int32_t row);
    void (*stop)(int32_t instance);
};
extern bag_sound_calls Bag_sound;

constexpr float BAG_LIFT = 1.25f;
constexpr float BAG_RETURN_HEIGHT = -50.0f;
constexpr float BAG_RETURN_SECONDS = 10.0f;

// The level's last item of the type becomes the bag at its home, carried by nobody.
void bag_take_from_level(int32_t type);
// One frame of a running bag game, not frozen and not paused: the bag follows its carrier (on
// the "Head" tag when on_head) and the carrier holds it, or it lies free and returns home.
// A carrier that no longer resolves drops the bag where it is, through drop.
void bag_follow_or_return(bool on_head, void (*drop)(entity* victim));
// The carrier let go: the bag falls with the velocity (zero for none) and is free again.
void bag_release(const entity* victim);
// The entity takes the free bag; with disarm_bagman it loses its guns, its inventory and, unless
// keep_grenades, its grenades. False when the bag was not free or there is none.
bool bag_take(entity* e, bool keep_grenades);
// The bag's icons (the hat's too when asked): level start.
void bag_load_icons(bool hat);
// A kill in a bag game, ignored once the match is over: scored as rules_score_kill, then a
// carrier's death drops the bag through drop and earns its killer (itself after a suicide) a
// bag-carrier kill.
void bag_score_kill(entity* victim, entity* killer, bool team_kills, void (*drop)(entity* victim));
// The bag item, null when the level has none.
item_object* bag_item();
