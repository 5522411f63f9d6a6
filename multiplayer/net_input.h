// A networked player's own input: each frame the controls become a move record that moves the
// player's entity at once (prediction) and is kept; at the update rate the kept moves go to the
// server as one batch; the server replays a batch from the time it began and answers with the
// position it reached, and the client replays what it sent or kept since from there. The host's
// own player uses the same records, applied directly. Main thread only.
#pragma once

#include "multiplayer/net/hxnet.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/ring.h"

#include <cstdint>

struct entity;
struct move_controls;
struct net_packet;
struct player;

constexpr int32_t NET_MAX_PENDING_MOVES = 100;
constexpr int32_t NET_BATCH_MOVES = 100;
constexpr int32_t NET_BATCH_RING = 100;   // batches kept (one slot more in the ring)
// Records one input packet holds: the first carries the batch header.
constexpr int32_t NET_PACKET_MOVES = 31;

struct net_batch {
    uint16_t stamp;
    float start_time;
    int32_t count;
    net_move moves[NET_BATCH_MOVES];
};

struct net_input_state {
    uint16_t action_bits;
    net_move current;
    int32_t pending_count;
    net_move pending[NET_MAX_PENDING_MOVES];
    net_ring<net_batch> batches;
    float last_send_time;
};

extern net_input_state Net_input;

// Empties the input state; the batch ring is made on first use.
void netgame_input_reset();
// The batch stamp of a time: milliseconds, rounded, low 16 bits.
uint16_t netgame_batch_stamp(float seconds);
// A stamp read back as the time nearest the given level time.
float netgame_stamp_to_time(uint16_t stamp, float level_time);
// The level time the next batch is due at, from the rate, the settings time and the last send.
float netgame_next_send_time(int32_t rate, float settings_time, float last_send_time);

// One input record on the wire; the header fields only with flag 0x400.
bool netgame_write_move(net_packet* p, const net_move* move, uint16_t stamp, float start_time);
// False when the record is cut short or carries a value that is not finite.
bool netgame_read_move(net_packet* p, net_move* move, uint16_t* stamp, float* start_time);

// The controls' seams: the action hook (true: the action became a move bit, or was swallowed)
// and the per-frame move of the main local player.
bool netgame_action_hook(player* p, int32_t action);
void netgame_sample_move(const move_controls* record);
void netgame_apply_move(player* p, const net_move* move, bool absolute);
void netgame_send_batch_step();

void netgame_handle_player_input(net_packet* p, const net_address& sender);
void netgame_handle_state_correction(net_packet* p, const net_address& sender);

// What this machine sent and was answered: batches sent, corrections applied, state lists
// taken, input batches replayed (the server's side).
struct netgame_counters {
    int32_t batches_sent;
    int32_t corrections;
    int32_t state_lists;
    int32_t batches_replayed;
};
extern netgame_counters Netgame_counters;
