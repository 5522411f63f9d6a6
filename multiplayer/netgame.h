// The network session: one role for this machine (none, client, server), the network player
// records (a server's list of up to 128 in join order, the host's own first; a client's one
// record for its server), the per-frame step, and the join handshake that makes a client a
// player of a server. Started only by the console's `net_host` and `net_join`. Main thread only.
#pragma once

#include "core/timer.h"
#include "multiplayer/net/hxnet.h"

#include <cstdint>

struct net_packet;
struct player;
struct game_object;

constexpr int32_t NETGAME_MAX_PLAYERS = 128;
constexpr int32_t NETGAME_NAME_SIZE = 32;
constexpr int32_t NETGAME_STATUS_SIZE = 512;
constexpr int NETGAME_DEFAULT_PORT = 7755;
constexpr int32_t NETGAME_FAILURE_SHOW_MS = 2000;

enum : int32_t {
    NETGAME_ROLE_NONE = -1,
    NETGAME_ROLE_CLIENT = 0,
    NETGAME_ROLE_SERVER = 1,
    NETGAME_ROLE_DEDICATED = 2,
};

enum : int32_t {
    NETGAME_JOINED = 1,
    NETGAME_SENDING_REQUESTS = 2,
    NETGAME_ACCEPTED = 3,
    NETGAME_WAITING_WELCOME = 4,   // on a server: connected, waiting for the player's name
    NETGAME_WELCOMED = 5,
    NETGAME_FAILED = 6,
};

constexpr uint32_t NETGAME_JOIN_FLAG_JOINING = 1;

struct net_settings {
    float level_time;
    int32_t rate;
    float last_input_time;
};

struct net_player {
    uint8_t local;
    player* owner;   // the game player this record stands for
    net_address address;
    uint32_t join_flags;
    int32_t join_state;
    int32_t socket;   // reliable socket id, -1 none
    uint8_t player_id;
    int32_t update_interval;
    timestamp timer;
    float lag;
    float push_latency;
    net_settings* settings;
    char name[NETGAME_NAME_SIZE];
    int32_t rate;
    uint32_t settings_time_ms;   // timer_get(1000) when the client sent its settings
};

struct netgame_server_state {
    net_address local_address;
    int32_t player_count;
    net_player* players[NETGAME_MAX_PLAYERS];
    int32_t accepted_count;
    net_address accepted[NETGAME_MAX_PLAYERS];
};

struct netgame_session {
    int32_t role;
    net_player* client;
    netgame_server_state* server;
};

extern netgame_session Netgame_session;
extern net_address Netgame_server_address;
extern net_address Netgame_connect_address;
extern char Netgame_status_text[NETGAME_STATUS_SIZE];

bool netgame_is_networked();
bool netgame_is_client();
bool netgame_is_server();
bool netgame_is_dedicated_server();
bool netgame_is_started();
net_player* netgame_local_record();

// The port the next start-up binds (the console commands set it; 7755 otherwise).
void netgame_set_port(int port);
void netgame_startup();
void netgame_start_client(const net_address& server);
void netgame_start_server();
void netgame_set_role(int32_t role);
void netgame_shutdown();
void netgame_frame();
void netgame_client_frame();
void netgame_server_frame();

int32_t netgame_player_count();
net_player* netgame_player_at(int32_t index);   // null outside the list
net_player* netgame_find_player_by_address(const net_address& address);
net_player* netgame_find_record_by_id(int32_t id);
bool netgame_accepts_sender(const net_address& address);
player* netgame_player_of_entity(const game_object* entity);
player* netgame_player_by_id(int32_t id);
// Appends a zeroed record (socket -1); null when the list is full or there is no server state.
net_player* netgame_add_record();
// Removes list entry index: its reliable socket closed without a close message, its game player
// and that player's entity deleted, later entries moved up.
void netgame_remove_record(int32_t index);
net_player* netgame_new_record();
void netgame_free_record(net_player* record);

// "a.b.c.d" (each 0..255) or "localhost" as an address in host order; false for anything else.
bool netgame_parse_address(const char* text, uint32_t* ip);

// The game's version numbers that join requests carry and the server compares; the spine
// installs the version file's reader (null: 0.0).
extern void (*Netgame_version_source)(int32_t* major, int32_t* minor, int32_t* build);
void netgame_version(int32_t* major, int32_t* minor);

// The join handshake.
struct netgame_join_tunables {
    int32_t attempts;
    int32_t delay_ms;
    int32_t welcome_timeout_ms;
    int32_t push_latency_ms;
};
netgame_join_tunables netgame_read_join_tunables();
void netgame_connect(const net_address& server);
void netgame_join_step();
const char* netgame_join_failed_text(int32_t kind);
void netgame_join_failed(int32_t kind, const char* extra);
struct netgame_join_request {
    uint32_t major, minor;
    uint32_t words[4];
    char text[256];
};
bool netgame_validate_join(const netgame_join_request& request, const net_address& sender, uint32_t* reason);
void netgame_accept_connections();
void netgame_handle_new_connection(int32_t socket, const net_address& address);
void netgame_make_unique_name(char* name);
// The lowest player id no list entry and no game player holds.
int32_t netgame_free_player_id();
// True for a level name a peer may name: plain, at most 31 characters, no path parts.
bool netgame_is_plain_level_name(const char* name);
void netgame_send_player_list(net_player* to);
void netgame_register_join_handlers();
// Forget the server's refused re-join time and join requests left (session start).
void netgame_join_reset();
// Requests the client has left to send (tests).
int32_t netgame_join_requests_left();

void netgame_handle_join_request(net_packet* p, const net_address& sender);
void netgame_handle_join_reply(net_packet* p, const net_address& sender);
void netgame_handle_welcome(net_packet* p, const net_address& sender);
void netgame_handle_client_settings(net_packet* p, const net_address& sender);
void netgame_handle_server_settings(net_packet* p, const net_address& sender);
void netgame_handle_name_request(net_packet* p, const net_address& sender);
void netgame_handle_player_name(net_packet* p, const net_address& sender);
void netgame_handle_new_player(net_packet* p, const net_address& sender);
void netgame_handle_name_confirmed(net_packet* p, const net_address& sender);
void netgame_handle_player_list(net_packet* p, const net_address& sender);
