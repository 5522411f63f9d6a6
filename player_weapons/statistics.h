// Shooting and combat statistics per weapon type: a block per level (in each player record and
// each bot slot), lifetime totals in the profile, and the summary the statistics screens show.
#pragma once

#include <cstdint>

#include "objects/object.h"

constexpr int32_t STATS_WEAPON_ROWS = 28;
constexpr int32_t STATS_COUNTERS = 9;

enum : int32_t {
    STATS_SHOTS = 0,
    STATS_HEAD_HITS = 1,
    STATS_BODY_HITS = 2,
    STATS_LIMB_HITS = 3,
    STATS_HEAD_KILLS = 4,
    STATS_ENEMY_KILLS = 5,
    STATS_OTHER_KILLS = 6,
    STATS_HOLES = 7,
    STATS_BRUSHES = 8,
};

struct weapon_stats {
    int32_t counters[STATS_WEAPON_ROWS][STATS_COUNTERS];
    float damage_dealt;
    int32_t health_kits_used;
    float time_played;
    // Resolved on every count: the owner may be destroyed while its projectiles still count.
    object_handle owner;
    int32_t last_weapon;
};

struct stats_summary {
    int32_t favourite_weapon;  // -1 none
    int32_t enemy_kills_by_weapon[STATS_WEAPON_ROWS];
    float accuracy;
    int32_t total_shots;
    int32_t total_hits;
    int32_t head_hits;
    int32_t body_hits;
    int32_t limb_hits;
    float head_percent;
    float body_percent;
    float limb_percent;
    int32_t holes_blasted;
    int32_t head_kills;
    int32_t enemy_kills;
    int32_t other_kills;
    float damage_dealt;
    int32_t health_kits_used;
    float time_played;
};

struct entity;
// Zeroes the counters, damage, kits and time; a given owner replaces the old one.
void stats_init(weapon_stats* block, entity* owner);
// The owner's current weapon type, else the row used last; remembered as the row used last.
int32_t stats_weapon_index(weapon_stats* block);
void stats_count_shot(weapon_stats* block);
void stats_count_head_hit(weapon_stats* block);
void stats_count_body_hit(weapon_stats* block);
void stats_count_limb_hit(weapon_stats* block);
void stats_count_head_kill(weapon_stats* block);
void stats_count_enemy_kill(weapon_stats* block);
void stats_count_other_kill(weapon_stats* block);
void stats_count_hole(weapon_stats* block);
void stats_count_brush(weapon_stats* block);
void stats_add_damage(weapon_stats* block, float amount);
void stats_count_health_kit(weapon_stats* block);

void stats_reset(stats_summary* summary);
void stats_add(const weapon_stats* block, stats_summary* summary);
struct player_profile;
struct player;
// The profile's lifetime block plus, with a player, its level block.
void stats_combine(const player_profile* profile, const player* p, stats_summary* summary);
void stats_add_totals(weapon_stats* totals, const weapon_stats* block);
