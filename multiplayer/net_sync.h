// Replication of entities in a network session: the sync-mode stack that tells the object code
// which parts of an object's simulation run here and which come from the network; per player
// entity a server history of full snapshots (rewind and replay) and a ring of state records that
// others are interpolated from; the map from the server's entity handles to ours; the server's
// per-step extrapolation, recording and state derivation. Every hook does nothing while no
// session exists. Main thread only.
#pragma once

#include "core/timer.h"
#include "core/vector.h"
#include "entities/entity_state.h"
#include "multiplayer/ring.h"

#include <cstdint>

struct entity;
struct game_object;
struct net_player;

// Sync-mode words (a pushed word is stored with bit 0 set).
constexpr int32_t NETSYNC_STACK_SIZE = 128;
enum : uint32_t {
    NETSYNC_MODE_SERVER_OBJECT_FRAME = 0x8060,
    NETSYNC_MODE_FORWARD = 0x4222,        // forward from a snapshot, settling, server catch-up
    NETSYNC_MODE_CLIENT_SPAWN = 0x4226,   // creating and advancing a spawned entity on a client
    NETSYNC_MODE_EXTRAPOLATE = 0x24020,   // server: remote players from their newest snapshot
    NETSYNC_MODE_IDLE_RESIM = 0x46222,    // re-simulating an idle entity for the state to send
    NETSYNC_MODE_APPLY_STATE = 0x180000,  // applying a state record in the pre-move hook
    NETSYNC_MODE_REPLAY = 0x41A0,         // server replay of a client's input records
    NETSYNC_MODE_PREDICT_SERVER = 0x21E,
    NETSYNC_MODE_PREDICT_CLIENT = 0x216,
    NETSYNC_MODE_RECONCILE = 0x202,
};

// Result bits of netgame_object_sync_flags that this module reads; the object, entity and player
// code read the others (0x002 simulated here, ...).
enum : int32_t {
    NETSYNC_FROM_RING = 0x001,       // with NETSYNC_DRIVEN: driven by its state ring
    NETSYNC_SIMULATED = 0x002,
    NETSYNC_DRIVEN = 0x020,          // the movement code calls netgame_drive_entity instead
    NETSYNC_IDLE_DECELERATE = 0x100,
    NETSYNC_APPLY_EXTRA = 0x200,     // a state record's flag words and timers are applied
};

void netgame_push_sync_mode(uint32_t word);
void netgame_pop_sync_mode();
uint32_t netgame_current_sync_mode();
int32_t netgame_sync_mode_depth();
// 0 with no session or an empty stack; else the flags of the current mode for this object.
int32_t netgame_object_sync_flags(const game_object* obj);

// Pushes on construction, pops on destruction: a step left early still pops.
struct netgame_sync_scope {
    explicit netgame_sync_scope(uint32_t word) { netgame_push_sync_mode(word); }
    ~netgame_sync_scope() { netgame_pop_sync_mode(); }
    netgame_sync_scope(const netgame_sync_scope&) = delete;
    netgame_sync_scope& operator=(const netgame_sync_scope&) = delete;
};

// Move record flags.
enum : uint16_t {
    NET_MOVE_CROUCH = 0x1,
    NET_MOVE_JUMP = 0x2,        // the jump action, or the entity is jumping or falling
    NET_MOVE_PRIMARY = 0x4,
    NET_MOVE_SECONDARY = 0x8,
    NET_MOVE_BATCH_HEADER = 0x400,  // on the wire only
    NET_MOVE_BATCH_LAST = 0x800,    // on the wire only
};

// A client's input for one frame and the entity's movement state before it.
struct net_move {
    uint16_t flags;
    float frame_time;
    vector3 move;       // each component -1..1
    float turn[2];      // body-yaw and eye-pitch changes
    float view[2];      // absolute body yaw and eye pitch after the turn
    float made_at;      // level time
    entity_move_state state;
};

enum : uint32_t {
    NET_SNAPSHOT_EXTRAPOLATED = 0x1,  // made by the server, not by client input
};

struct net_snapshot {
    float time;
    uint32_t flags;
    net_move move;
};

// State record flags.
enum : uint16_t {
    NET_STATE_CROUCHING = 0x1,
    NET_STATE_AIRBORNE = 0x2,     // the movement-mode test (jumping or falling)
};
// The spare word: set when extra and timers hold the entity's own values (records read off the
// wire carry none, and applying their zeros would wipe the entity's flag words).
enum : uint16_t {
    NET_STATE_HAS_EXTRA = 0x1,
};

constexpr int32_t NET_STATE_SENT_WORDS = 2;   // 128 bits: one per player list index

struct net_state {
    float time;
    uint16_t flags;
    uint16_t spare;
    vector3 position;
    vector3 velocity;
    vector3 direction;  // horizontal direction of the velocity, normalised (y 0)
    float yaw;
    float pitch;
    uint32_t extra[2];      // the entity's two flag words
    timestamp timers[2];    // the entity's stance and pain timers
    uint64_t sent_to[NET_STATE_SENT_WORDS];
};

bool net_state_sent_to(const net_state* s, int32_t list_index);
void net_state_mark_sent(net_state* s, int32_t list_index);

constexpr int32_t NETSYNC_HISTORY_SLOTS = 6001;
constexpr int32_t NETSYNC_STATE_SLOTS = 2001;
constexpr float NETSYNC_TIME_TOLERANCE = 0.001f;

// Network words of an entity (its own flag words are not touched).
enum : uint32_t {
    NETSYNC_REPLAYED = 0x8000,       // moved by replayed input this step; cleared by extrapolation
    NETSYNC_SPAWN_FIRST = 0x20000000,
    NETSYNC_SPAWN_SECOND = 0x40000000,
    NETSYNC_SPAWN_PHASE = NETSYNC_SPAWN_FIRST | NETSYNC_SPAWN_SECOND,
};

// What the session keeps of one entity, one per object slot; belongs to the entity whose handle
// it holds, and is emptied when another entity takes the slot.
struct net_entity_sync {
    int32_t handle;          // the owner; -1 unused
    int32_t server_handle;   // the server's handle for it, -1 none
    uint32_t flags;          // NETSYNC_REPLAYED, spawn phase
    float input_frame_time;  // frame time of the entity's movement input
    net_ring<net_snapshot> history;  // servers only
    net_ring<net_state> states;
};

// The entity's record (created empty for a new owner); null for a null entity.
net_entity_sync* netgame_sync_of(const entity* e);
// Spawn phase: true while either spawn flag is set; advance turns the first into the second and
// clears the second.
bool netgame_in_spawn_phase(const entity* e);
void netgame_advance_spawn_phase(entity* e);

// Frees old rings; the state ring always, the history ring only on a server; both empty.
bool netgame_attach_rings(entity* e);
void netgame_detach_rings(entity* e);
// Every slot's rings and the id map freed (session end).
void netgame_sync_reset();
// The entity's rings freed and its pairs taken out of the id map (its destruction).
void netgame_entity_destroyed(entity* e);

// Movement input reset: no movement, no turn, the current frame time.
void netgame_reset_input(entity* e);
void netgame_snapshot_of(const entity* e, net_snapshot* out);
void netgame_restore_snapshot(entity* e, const net_snapshot* snapshot);

void netgame_history_push(entity* e, const net_snapshot* snapshot, bool extrapolated);
void netgame_history_drop_from(entity* e, float time);
// Index (oldest first) of the last snapshot at most time + 0.001; -1 none.
int32_t netgame_history_find(const entity* e, float time);
net_snapshot* netgame_history_at(const entity* e, int32_t index);
int32_t netgame_history_count(const entity* e);
// The object code's move of one object for a time (obj_move_for_time); tests put a predictable
// move in its place.
extern int32_t (*Netgame_move_for_time)(game_object* obj, float time, bool skip_type_frame, bool skip_physics);
// The entity's state at a past time, re-simulated from the snapshot before it; false when the
// history has nothing at or before it. The entity is left as it was.
bool netgame_state_at(entity* e, float time, net_snapshot* out);
// The entity moved from a snapshot with no input to a later time under a sync mode; the result in
// out (timed to_time), the entity left as it was.
void netgame_simulate_from(entity* e, const net_snapshot* from, float to_time, uint32_t mode, net_snapshot* out);

// Appended only to an empty ring or when newer than the newest, and only with finite floats;
// false when not appended.
bool netgame_state_push(entity* e, const net_state* record);
net_state* netgame_state_newest(const entity* e);
// Hold: the last record at or before the time; false when none.
bool netgame_state_lookup(const entity* e, float time, net_state* out);
bool netgame_state_interpolate(const entity* e, float time, net_state* out);
// Drives the entity from a record; a record with a non-finite float is refused (false).
bool netgame_apply_state(entity* e, const net_state* record);
// The time itself for the local player's entity, else time minus the local push latency.
float netgame_display_time(const game_object* obj, float time);

// Object hooks, for objects whose flags hold NETSYNC_FROM_RING and NETSYNC_DRIVEN.
void netgame_object_pre_move(game_object* obj);
int32_t netgame_object_post_move(game_object* obj);
void netgame_drive_entity(game_object* obj);
bool netgame_object_has_network_id(const game_object* obj);
// Idle deceleration for the walking step: true (and the velocity to aim for in out) when the
// entity's flags hold NETSYNC_IDLE_DECELERATE and it has no movement input.
bool netgame_control_velocity(const entity* e, float frame_time, vector3* out);

// The server's steps: extrapolate and record in each simulation step, derive states each frame,
// the object frame after drawing (with a local player) and the resync at the end of the frame.
void netgame_server_extrapolate();
void netgame_server_record();
void netgame_server_derive_states();
void netgame_server_object_frame();
void netgame_server_resync();
// One derivation for one entity (what netgame_server_derive_states does per player).
bool netgame_derive_state(entity* e);

// The local prediction step (client input sync); the server's extrapolation begins with it.
void netgame_predict_step();

// Network id map: at most 1024 pairs {local handle, server handle}.
constexpr int32_t NETID_MAP_SIZE = 1024;
void netid_add(entity* e, int32_t server_handle);
int32_t netid_find(int32_t server_handle);   // local handle or -1
void netid_remove(int32_t server_handle);
// Every pair of a local handle (the entity is gone).
void netid_forget_local(int32_t local_handle);
int32_t netid_count();
void netid_clear();
