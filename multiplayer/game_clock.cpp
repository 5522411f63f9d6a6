/*
 * Counts Multi_time_left down in seconds; a time of exactly zero is not yet out.
 */
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_stats.h"

void multi_clock_step(bool frozen)
{
    if (!frozen && !gameplay_is_paused()) Multi_time_left -= Frametime;
}

bool multi_clock_out() { return Multi_time_left < 0.0f; }
