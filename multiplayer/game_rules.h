// The rules of each game type as the match core calls them: deathmatch and team deathmatch,
// capture the flag, bagman and regime, team bagman, arena and team arena, and the powerups'
// start-up. Each frame hook takes the frozen flag and leaves its timers alone while it is set.
#pragma once

#include <cstdint>

struct entity;
struct item_object;
struct player;

void multi_init_powerups();
// The icons of the powerups running on the other combatants in the player's view (HUD).
void multi_draw_powerup_icons(player* p);

// The match clock every game type's frame runs down: not while frozen or paused. Out once the
// time left is below 0.
void multi_clock_step(bool frozen);
bool multi_clock_out();

void dm_init();
void dm_level_start();
void dm_frame(bool frozen);
bool dm_game_over();
void dm_on_kill(entity* victim, entity* killer);

void tdm_level_start();
void tdm_frame(bool frozen);
bool tdm_game_over();
void tdm_on_kill(entity* victim, entity* killer);

void ctf_init();
void ctf_level_start();
void ctf_frame(bool frozen);
bool ctf_game_over();
void ctf_on_kill(entity* victim, entity* killer);
void ctf_on_pickup(entity* e, int32_t team);
// The item of the team's flag (-1 none) and the entity carrying it (null none).
int32_t ctf_get_own_flag(int32_t team);
entity* ctf_get_flag_carrier(int32_t team);

void bagman_init();
void bagman_level_start();
void bagman_frame(bool frozen);
bool bagman_game_over();
void bagman_on_kill(entity* victim, entity* killer);
void bagman_on_pickup(entity* e, int32_t team);
void bagman_drop(entity* victim);
// The level's bag is the hat in regime; every other type is placed as it is.
int32_t bagman_level_item_type(int32_t type, int32_t game_type);
// Home again: free, at rest where the level placed it, and on the bots' path graph.
void bagman_return_bag(item_object* item);
// The bag's marker and distance, or the carrier's own line (the HUD health display calls it).
void bagman_draw_hud(player* p);

void tbm_level_start();
void tbm_frame(bool frozen);
bool tbm_game_over();
void tbm_on_kill(entity* victim, entity* killer);
void tbm_on_pickup(entity* e, int32_t team);
void tbm_drop(entity* victim);

void arena_level_start();
void arena_frame(bool frozen);
bool arena_game_over();
void arena_on_kill(entity* victim, entity* killer);
void arena_draw_hud();
