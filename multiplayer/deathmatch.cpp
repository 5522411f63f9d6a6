// Deathmatch, team deathmatch and team bagman, and the kill bookkeeping every scoring rule
// shares.
#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "multiplayer/announcer.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/rules_local.h"
#include "player_weapons/player.h"

namespace {

// The lead as dm_frame last stored it; its announcements fire only when the lead moves from below
// a threshold to at or above it.
int32_t Last_leading_score;
// Red at index 0 and blue at 1. The team frame hooks rebuild both from the stats, and the
// game-over tests only read them.
int32_t Team_totals[2];

// The cap keeps the loops below within the MULTI_MAX_BOTS entries of multi_bot_slots.
int32_t bots_in_play() { return Multi_bots_in_play < MULTI_MAX_BOTS ? Multi_bots_in_play : MULTI_MAX_BOTS; }

// A team that is neither red nor blue adds to neither sum.
void add_to_team(int32_t team, int32_t score, int32_t* red, int32_t* blue)
{
    if (team == TEAM_RED) *red += score;
    else if (team == TEAM_BLUE) *blue += score;
}

bool limit_reached(int32_t red, int32_t blue, int32_t limit)
{
    return !Multi_no_score_limit && (red >= limit || blue >= limit);
}

// Scores are refreshed first because the totals add up the stored score fields.
void rebuild_team_totals()
{
    rules_recompute_scores();
    rules_team_totals(&Team_totals[0], &Team_totals[1]);
}

}  // namespace

// The victim's death is counted in every case; the killer then gets exactly one of a suicide, a
// team kill or a credited kill. A null killer counts as the victim, so it ends as a suicide.
// Without team_kills, a shared team makes no difference.
void rules_score_kill(entity* victim, entity* killer, bool team_kills)
{
    if (victim == nullptr) return;
    if (killer == nullptr) killer = victim;
    if (multi_stats* v = multi_stats_of_entity(victim)) multi_stats_add_death(v);
    multi_stats* k = multi_stats_of_entity(killer);
    if (killer == victim) {
        if (k != nullptr) multi_stats_add_suicide(k);
        return;
    }
    if (team_kills && killer->head.team == victim->head.team) {
        if (k != nullptr) multi_stats_add_team_kill(k);
        return;
    }
    const bool victim_is_local = player_from_entity_handle(victim->head.handle) != nullptr;
    multi_stats_credit_kill(k, player_from_entity_handle(killer->head.handle), victim_is_local);
}

void rules_recompute_scores()
{
    for (player* p : Local_players)
        if (p != nullptr) multi_player_score(&p->match_stats);
    for (int32_t j = 0; j < bots_in_play(); ++j) multi_player_score(&multi_bot_slots[j].stats);
}

void rules_team_totals(int32_t* red, int32_t* blue)
{
    *red = *blue = 0;
    for (player* p : Local_players)
        if (p != nullptr) add_to_team(p->team, p->match_stats.score, red, blue);
    for (int32_t j = 0; j < bots_in_play(); ++j)
        add_to_team(multi_bot_slots[j].team, multi_bot_slots[j].stats.score, red, blue);
}

void dm_init() {}

void dm_level_start() { Last_leading_score = 0; }

void dm_frame(bool frozen)
{
    multi_clock_step(frozen);
    rules_recompute_scores();
    if (Multi_no_score_limit) return;
    const int32_t limit = multi_settings.kill_limit;
    const int32_t lead = multi_leading_score();
    if (lead >= limit || lead == Last_leading_score) return;
    // Only the nearest threshold the jump crossed is spoken.
    const int32_t last = Last_leading_score;
    // Tested from the closest threshold outwards: with a limit of 20, a lead going from 8 to 16
    // passes 10 and 15, and only announcement 15 plays. With a limit of 5, a start from 0 is not
    // below limit - 5, so that threshold stays silent.
    if (last < limit - 1 && lead >= limit - 1) multi_announce(16, false, true);
    else if (last < limit - 5 && lead >= limit - 5) multi_announce(15, false, true);
    else if (last < limit - 10 && lead >= limit - 10) multi_announce(14, false, true);
    // A falling lead is stored too, so climbing past the same threshold again repeats its
    // announcement.
    Last_leading_score = lead;
}

bool dm_game_over()
{
    if (multi_clock_out()) return true;
    return !Multi_no_score_limit && multi_leading_score() >= multi_settings.kill_limit;
}

void dm_on_kill(entity* victim, entity* killer)
{
    // Kills after the match has ended leave the final stats unchanged.
    if (Multi_match_over) return;
    rules_score_kill(victim, killer, false);
}

void tdm_level_start() { Team_totals[0] = Team_totals[1] = 0; }

void tdm_frame(bool frozen)
{
    multi_clock_step(frozen);
    rebuild_team_totals();
}

bool tdm_game_over() { return multi_clock_out() || limit_reached(Team_totals[0], Team_totals[1], multi_settings.kill_limit); }

void tdm_on_kill(entity* victim, entity* killer)
{
    if (Multi_match_over) return;
    rules_score_kill(victim, killer, true);
}

void tbm_level_start()
{
    Team_totals[0] = Team_totals[1] = 0;
    bag_take_from_level(Bag_state.bag_type);
    bag_load_icons(false);
}

void tbm_frame(bool frozen)
{
    // Unlike tdm_frame, this returns before everything, so the totals and the bag stand still
    // along with the clock.
    if (frozen || gameplay_is_paused()) return;
    multi_clock_step(frozen);
    rebuild_team_totals();
    bag_follow_or_return(false, tbm_drop);
}

bool tbm_game_over()
{
    return multi_clock_out() || limit_reached(Team_totals[0], Team_totals[1], multi_settings.score_limit);
}

void tbm_on_kill(entity* victim, entity* killer) { bag_score_kill(victim, killer, true, tbm_drop); }

// Handed as the drop callback to both bag_score_kill and bag_follow_or_return, which keeps the
// release and its sound together.
void tbm_drop(entity* victim)
{
    bag_release(victim);
    Bag_sound.play(Bag_state.dropped_row);
}

void tbm_on_pickup(entity* e, int32_t)
{
    if (bag_take(e, true)) Bag_sound.play(Bag_state.stolen_row);
}
