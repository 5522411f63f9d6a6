// How players come into a network game and what the server tells its clients of the others: a
// dead client asks for a respawn, the server makes the entity and announces it, every client
// queues the announcement and makes the same entity in its own display time; a joining client
// gets the entities that exist; each client gets, at its update interval, the newest state
// records of the other players' entities. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "multiplayer/net/hxnet.h"

#include <cstdint>

struct entity;
struct net_packet;
struct net_player;
struct player;

constexpr int32_t NET_SPAWN_QUEUE_SIZE = 20;
constexpr int32_t NET_SPAWN_WEAPON = 6;   // the grenade launcher
constexpr int32_t NET_SPAWN_ROUNDS = 1000;
// One record of a state list on the wire, with its handle.
constexpr int32_t NET_STATE_RECORD_BYTES = 44;

struct net_spawn_entry {
    vector3 position;
    matrix3 orientation;
    int32_t player_id;
    int32_t entity_class;
    uint32_t server_handle;
    uint32_t server_parent;
    float time;
};

struct net_spawn_queue {
    int32_t count;
    net_spawn_entry entries[NET_SPAWN_QUEUE_SIZE];
};

extern net_spawn_queue Net_spawn_queue;

void netgame_request_respawn();
entity* netgame_spawn_entity(player* p, int32_t entity_class, const vector3* position, const matrix3* orientation);
void netgame_spawn_queue_step();
void netgame_send_entities(net_player* to);
void netgame_send_state_lists();
bool netgame_write_player_spawn(const entity* e, net_packet* p);
void netgame_update_remote_player(player* p);

void netgame_handle_respawn_request(net_packet* p, const net_address& sender);
void netgame_handle_player_spawn(net_packet* p, const net_address& sender);
void netgame_handle_entity_state_list(net_packet* p, const net_address& sender);
// The input, correction, spawn and state-list handlers into the dispatcher.
void netgame_register_sync_handlers();
