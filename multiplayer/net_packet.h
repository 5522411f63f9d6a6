// Game packets: a 3-byte header (type, big-endian total length) and a big-endian payload, read
// and written through a cursor that never passes the packet's end. The direction table and the
// gate decide which side takes which type from whom; the send helpers route a packet over the
// datagram channel, a reliable socket, or straight into the dispatcher for the host's own
// player. A packet is at most 511 bytes long. Main thread only.
#pragma once

#include "core/vector.h"
#include "core/matrix.h"
#include "multiplayer/net/hxnet.h"

#include <cstdint>

constexpr int32_t PACKET_BUFFER_SIZE = 512;
constexpr int32_t PACKET_MAX_LENGTH = PACKET_BUFFER_SIZE - 1;   // readers refuse 512
constexpr int32_t PACKET_HEADER_SIZE = 3;
constexpr int32_t NETGAME_RECEIVE_BUFFER = 16384;

enum packet_type : uint8_t {
    PKT_JOIN_REQUEST = 1,
    PKT_JOIN_REPLY = 2,
    PKT_WELCOME = 3,
    PKT_CLIENT_SETTINGS = 4,
    PKT_SERVER_SETTINGS = 5,
    PKT_PLAYER_LIST = 6,
    PKT_NAME_REQUEST = 7,
    PKT_PLAYER_NAME = 8,
    PKT_NEW_PLAYER = 9,
    PKT_NAME_CONFIRMED = 10,
    PKT_RESPAWN_REQUEST = 11,
    PKT_PLAYER_SPAWN = 12,
    PKT_PLAYER_INPUT = 13,
    PKT_STATE_CORRECTION = 14,
    PKT_ENTITY_STATE_LIST = 15,
    PKT_CHAT = 16,
    PKT_CHAT_BROADCAST = 17,
    PKT_TYPE_COUNT = 18,
};

// Who may receive a type.
enum : uint8_t {
    PACKET_TO_NOBODY = 0,
    PACKET_TO_SERVER = 1,
    PACKET_TO_CLIENT = 2,
    PACKET_TO_BOTH = 3,
};

enum : uint8_t {
    PACKET_EMPTY = 0,
    PACKET_READING = 1,   // attached, or finished
    PACKET_WRITING = 2,
};

// Send flags.
enum : uint32_t {
    NETGAME_SEND_JOINED_ONLY = 1,   // skip an entry that is not joined
    NETGAME_SEND_NOT_LOCAL = 2,     // skip the host's own player
};

struct net_packet {
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    uint8_t* cursor = nullptr;
    uint8_t error = 0;
    uint8_t type = 0;
    uint8_t mode = PACKET_EMPTY;
    bool owned = false;
    net_packet() = default;
    ~net_packet();
    net_packet(const net_packet&) = delete;
    net_packet& operator=(const net_packet&) = delete;
};

void packet_construct(net_packet* p);
void packet_destroy(net_packet* p);
void packet_reset(net_packet* p);
bool packet_begin(net_packet* p, uint8_t type);
void packet_finish(net_packet* p);
void packet_attach(net_packet* p, const uint8_t* bytes);
void packet_seek(net_packet* p, int32_t offset, int32_t whence);

uint8_t packet_read_u8(net_packet* p);
int8_t packet_read_s8(net_packet* p);
bool packet_read_bool(net_packet* p);
uint16_t packet_read_u16(net_packet* p);
uint32_t packet_read_u32(net_packet* p);
float packet_read_float(net_packet* p);
float packet_read_scaled16(net_packet* p, float scale);
float packet_read_scaled8(net_packet* p, float scale);
void packet_read_string(net_packet* p, char* buffer, int32_t size);
int32_t packet_read_bytes(net_packet* p, void* buffer, int32_t count);
bool packet_read_vector(net_packet* p, vector3* v);
bool packet_read_vector16(net_packet* p, vector3* v, float scale);
bool packet_read_vector8(net_packet* p, vector3* v, float scale);
bool packet_read_matrix(net_packet* p, matrix3* m);
bool packet_read_matrix16(net_packet* p, matrix3* m, float scale);
bool packet_read_matrix8(net_packet* p, matrix3* m, float scale);

bool packet_write_u8(net_packet* p, uint8_t value);
bool packet_write_s8(net_packet* p, int8_t value);
bool packet_write_s8_checked(net_packet* p, int32_t value);
bool packet_write_bool(net_packet* p, int32_t value);
bool packet_write_u16(net_packet* p, uint16_t value);
bool packet_write_u32(net_packet* p, uint32_t value);
bool packet_write_s32(net_packet* p, int32_t value);
bool packet_write_float(net_packet* p, float value);
bool packet_write_bytes(net_packet* p, const void* bytes, int32_t count);
bool packet_write_string(net_packet* p, const char* text);
bool packet_write_scaled16(net_packet* p, float value, float scale);
bool packet_write_scaled8(net_packet* p, float value, float scale);
bool packet_write_vector(net_packet* p, const vector3* v);
bool packet_write_vector16(net_packet* p, const vector3* v, float scale);
bool packet_write_vector8(net_packet* p, const vector3* v, float scale);
bool packet_write_matrix(net_packet* p, const matrix3* m);
bool packet_write_matrix16(net_packet* p, const matrix3* m, float scale);
bool packet_write_matrix8(net_packet* p, const matrix3* m, float scale);

bool packet_at_end(const net_packet* p);
bool packet_has_error(const net_packet* p);
void packet_set_error(net_packet* p);
uint8_t packet_get_type(const net_packet* p);
const uint8_t* packet_data(const net_packet* p);
int32_t packet_total_length(const net_packet* p);
// Room a writer has left (0 unless writing).
int32_t packet_room(const net_packet* p);

// The direction table, filled at network start-up.
void packet_fill_directions();
uint8_t packet_direction(int32_t type);

struct net_player;
using packet_handler = void (*)(net_packet* p, const net_address& sender);
// The handler of a type (null: the type is dropped after the gate).
void packet_set_handler(int32_t type, packet_handler handler);

void netgame_receive_all();
int32_t netgame_split_datagram(const uint8_t* bytes, int32_t length, const net_address& sender);
void packet_dispatch(net_packet* p, const net_address& sender);

void netgame_send_unreliable(net_player* player, net_packet* p, uint32_t flags);
void netgame_send_reliable(net_player* player, net_packet* p, uint32_t flags);
void netgame_send_unreliable_all(net_packet* p, uint32_t flags);
void netgame_send_reliable_all(net_packet* p, uint32_t flags);
// One unreliable packet to an address that has no record (join replies, join requests).
void netgame_send_to_address(const net_address& address, net_packet* p);
