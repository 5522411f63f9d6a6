// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"

#include "multiplayer/net_sync.h"

// The local prediction step comes with the client input sync.
void netgame_predict_step() {}

void multi_remote_player_update(player*) {}

void netgame_request_respawn() {}
bool netgame_client_buttons(player*, int32_t) { return false; }
void netgame_send_controls(const move_controls*) {}
