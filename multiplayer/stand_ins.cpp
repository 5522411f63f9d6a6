// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"

int32_t netgame_object_sync_flags(const game_object*) { return 0; }
bool netgame_object_has_network_id(const game_object*) { return false; }
void netgame_object_pre_move(game_object*) {}
int32_t netgame_object_post_move(game_object*) { return 0; }
void netgame_drive_entity(game_object*) {}

void multi_remote_player_update(player*) {}

void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}

// Until the bot-match set-up loads saved bots into slots, no slot plays one.
bool multi_bot_saved_record(int32_t, bot_persona*, int32_t*) { return false; }
void multi_bot_store_saved_record(int32_t, const bot_persona*, int32_t) {}
