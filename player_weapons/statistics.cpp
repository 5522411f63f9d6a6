// Statistics counters, summaries and totals.
#include "player_weapons/statistics.h"

#include <cstring>

#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "player_weapons/weapon.h"

// Counts shots, hits, kills and destruction per weapon in a weapon_stats block and turns blocks
// into summaries. An event goes through count, which asks stats_weapon_index for the row of the
// owner's present gun. stats_add sums a block into a summary and works out the ratios again, so
// several blocks can be added in turn after one stats_reset. stats_add_totals instead adds one
// block to another, counter by counter. stats_init clears the counts but keeps the old owner when
// given null.
void stats_init(weapon_stats* block, entity* owner)
{
    std::memset(block->counters, 0, sizeof block->counters);
    block->damage_dealt = 0.0f;
    block->health_kits_used = 0;
    block->time_played = 0.0f;
    if (owner != nullptr) block->owner = owner->head.handle;
}

int32_t stats_weapon_index(weapon_stats* block)
{
    const entity* owner = entity_from_handle(block->owner);
    if (owner != nullptr && owner->current_gun != nullptr) {
        const int32_t type = gun_weapon_type(owner->current_gun);
        if (type >= 0) block->last_weapon = type;
    }
    // With no owner, no gun in hand or a negative type, the last known weapon is used, so a hit
    // that lands after the gun is gone still counts for it.
    return block->last_weapon;
}

namespace {
void count(weapon_stats* block, int32_t counter)
{
    const int32_t row = stats_weapon_index(block);
    // A row outside the table is dropped without a count, which also covers a negative
    // last_weapon.
    if (row >= 0 && row < STATS_WEAPON_ROWS) block->counters[row][counter] += 1;
}
}  // namespace

void stats_count_shot(weapon_stats* block) { count(block, STATS_SHOTS); }
void stats_count_head_hit(weapon_stats* block) { count(block, STATS_HEAD_HITS); }
void stats_count_body_hit(weapon_stats* block) { count(block, STATS_BODY_HITS); }
void stats_count_limb_hit(weapon_stats* block) { count(block, STATS_LIMB_HITS); }
void stats_count_head_kill(weapon_stats* block) { count(block, STATS_HEAD_KILLS); }
void stats_count_enemy_kill(weapon_stats* block) { count(block, STATS_ENEMY_KILLS); }
void stats_count_other_kill(weapon_stats* block) { count(block, STATS_OTHER_KILLS); }
void stats_count_hole(weapon_stats* block) { count(block, STATS_HOLES); }
void stats_count_brush(weapon_stats* block) { count(block, STATS_BRUSHES); }
void stats_add_damage(weapon_stats* block, float amount) { block->damage_dealt += amount; }

// A destroyed brush counts for the source entity's player, or for a bot in its own block.
void stats_count_brush_destroyed(int32_t source)
{
    entity* e = entity_from_handle(source);
    if (e == nullptr) return;
    // The player is tried first, and a bot's block is used when the entity has no player. An
    // entity with neither counts nothing.
    if (player* p = obj_get_player(&e->head)) stats_count_brush(&p->level_stats);
    else if (e->bot != nullptr)
        if (weapon_stats* s = bot_stats(e)) stats_count_brush(s);
}
void stats_count_health_kit(weapon_stats* block) { block->health_kits_used += 1; }

void stats_reset(stats_summary* summary)
{
    std::memset(summary, 0, sizeof *summary);
    // These values last until stats_add replaces them. stats_combine with neither a lifetime block
    // nor a player therefore returns an accuracy of 1.
    summary->accuracy = 1.0f;
    summary->head_percent = summary->body_percent = summary->limb_percent = 1.0f;
}

namespace {
// Types 26 and 27 carry no display name, so they never become the favourite.
constexpr int32_t STATS_NAMED_TYPES = 26;
}  // namespace

void stats_add(const weapon_stats* block, stats_summary* summary)
{
    int32_t best = -1;
    int32_t best_kills = 0;
    for (int32_t row = 0; row < STATS_WEAPON_ROWS; ++row) {
        const int32_t* c = block->counters[row];
        summary->enemy_kills_by_weapon[row] += c[STATS_ENEMY_KILLS];
        // Compares the summary's running sum, not this block alone: 5 lifetime kills and 2 in the
        // level count as 7. The strict comparison gives a tie to the lower row, and best stays -1
        // when no named weapon has a kill.
        if (row < STATS_NAMED_TYPES && summary->enemy_kills_by_weapon[row] > best_kills) {
            best = row;
            best_kills = summary->enemy_kills_by_weapon[row];
        }
        summary->head_hits += c[STATS_HEAD_HITS];
        summary->body_hits += c[STATS_BODY_HITS];
        summary->limb_hits += c[STATS_LIMB_HITS];
        summary->total_hits += c[STATS_HEAD_HITS] + c[STATS_BODY_HITS] + c[STATS_LIMB_HITS];
        summary->total_shots += c[STATS_SHOTS];
        summary->holes_blasted += c[STATS_HOLES];
        summary->head_kills += c[STATS_HEAD_KILLS];
        summary->enemy_kills += c[STATS_ENEMY_KILLS];
        summary->other_kills += c[STATS_OTHER_KILLS];
    }
    summary->favourite_weapon = best;
    float accuracy = 0.0f;
    if (summary->total_shots > 0) {
        accuracy = static_cast<float>(summary->total_hits) / static_cast<float>(summary->total_shots);
        // One shot can score several hits, so 12 hits from 8 shots would give 1.5; the result is
        // held to 1.
        if (accuracy > 1.0f) accuracy = 1.0f;
        if (accuracy < 0.0f) accuracy = 0.0f;
    }
    summary->accuracy = accuracy;
    // Guards the division. With no hits the percentages keep their earlier values; otherwise 3
    // head hits out of 12 give 25.
    if (summary->total_hits > 0) {
        const float total = static_cast<float>(summary->total_hits);
        summary->head_percent = static_cast<float>(summary->head_hits) / total * 100.0f;
        summary->body_percent = static_cast<float>(summary->body_hits) / total * 100.0f;
        summary->limb_percent = static_cast<float>(summary->limb_hits) / total * 100.0f;
    }
    summary->damage_dealt += block->damage_dealt;
    summary->health_kits_used += block->health_kits_used;
    summary->time_played += block->time_played;
}

void stats_combine(const player_profile* profile, const player* p, stats_summary* summary)
{
    stats_reset(summary);
    // The profile may have no lifetime block, in which case the level's figures stand alone.
    // Neither source block is changed.
    if (const weapon_stats* lifetime = profile_lifetime_stats(profile)) stats_add(lifetime, summary);
    if (p != nullptr) stats_add(&p->level_stats, summary);
}

void stats_add_totals(weapon_stats* totals, const weapon_stats* block)
{
    // Adds the full table, including the brush counter that stats_add leaves out. The owner and
    // last weapon of totals are untouched, and passing the same block twice counts it twice.
    for (int32_t row = 0; row < STATS_WEAPON_ROWS; ++row)
        for (int32_t i = 0; i < STATS_COUNTERS; ++i) totals->counters[row][i] += block->counters[row][i];
    totals->damage_dealt += block->damage_dealt;
    totals->health_kits_used += block->health_kits_used;
    totals->time_played += block->time_played;
}
