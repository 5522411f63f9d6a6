// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/multi.h"

int32_t netgame_object_sync_flags(const game_object*) { return 0; }
bool netgame_object_has_network_id(const game_object*) { return false; }
void netgame_object_pre_move(game_object*) {}
int32_t netgame_object_post_move(game_object*) { return 0; }
void netgame_drive_entity(game_object*) {}

float multi_powerup_duration(int32_t) { return 30.0f; }
void multi_remote_player_update(player*) {}

void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}

// What the items ask of a match.
bool multi_item_carried_by_viewer(int32_t) { return false; }
bool multi_bag_carrier_blocks_pickup(int32_t) { return false; }
int32_t multi_powerup_sound(int32_t) { return -1; }

// The game-type rules until their issues land: the match clock runs down on the game frame
// time and the match ends when it has run out; no kill, pickup or level-start rule yet.
#include "multiplayer/game_rules.h"
#include "multiplayer/match_stats.h"


void multi_init_powerups() {}

void dm_init() {}
void dm_level_start() {}
void dm_frame(bool frozen) { multi_clock_step(frozen); }
bool dm_game_over() { return multi_clock_out(); }
void dm_on_kill(entity*, entity*) {}

void tdm_level_start() {}
void tdm_frame(bool frozen) { multi_clock_step(frozen); }
bool tdm_game_over() { return multi_clock_out(); }
void tdm_on_kill(entity*, entity*) {}

void bagman_init() {}
void bagman_level_start() {}
void bagman_frame(bool frozen) { multi_clock_step(frozen); }
bool bagman_game_over() { return multi_clock_out(); }
void bagman_on_kill(entity*, entity*) {}
void bagman_on_pickup(entity*, int32_t) {}

void tbm_level_start() {}
void tbm_frame(bool frozen) { multi_clock_step(frozen); }
bool tbm_game_over() { return multi_clock_out(); }
void tbm_on_kill(entity*, entity*) {}
void tbm_on_pickup(entity*, int32_t) {}

