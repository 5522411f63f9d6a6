// The sync-mode stack, the per-object flags it gives, and the object code's hooks into the
// replicated state: the pre-move and post-move hooks, driving an entity and the idle deceleration.
#include "multiplayer/net_sync.h"

#include "core/timer.h"
#include "entities/entity.h"
#include "multiplayer/netgame.h"
#include "objects/object.h"
#include "player_weapons/player.h"

#include <cmath>

namespace {

// Words 0 to depth - 1 are in use and the last of them is the current mode. Scopes nest, and the
// outer mode returns when the inner one is popped.
struct sync_stack {
    uint32_t words[NETSYNC_STACK_SIZE];
    int32_t depth;
};

// Emptied by its static initialiser; every push is paired with a pop.
sync_stack Stack = {};

// One half of a mode word: `base` is where its four plain bits start (0x2 local, 0x20 others);
// the rest of its bits are listed per result bit.
struct mode_half {
    uint32_t plain_base;
    uint32_t stepping;       // result 0x010, only while `driven` is clear
    uint32_t driven;         // result 0x020
    uint32_t bits[3];        // results 0x040, 0x080, 0x100
    uint32_t extra;          // result 0x200
};

// For example, NETSYNC_MODE_SERVER_OBJECT_FRAME (0x8060) gives another player's entity 0x001,
// 0x002 and 0x020, that is 0x023, and the local player's entity 0. Bit 0 of a mode word belongs to
// neither half.
constexpr mode_half Local_half = {0x2, 0x200, 0x400, {0x800, 0x1000, 0x2000}, 0x80000};
constexpr mode_half Other_half = {0x20, 0x4000, 0x8000, {0x10000, 0x20000, 0x40000}, 0x100000};

int32_t flags_from(uint32_t mode, const mode_half& h)
{
    int32_t out = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (mode & (h.plain_base << i)) out |= 1 << i;
    if ((mode & h.stepping) && !(mode & h.driven)) out |= 0x010;
    if (mode & h.driven) out |= 0x020;
    for (int32_t i = 0; i < 3; ++i)
        if (mode & h.bits[i]) out |= 0x040 << i;
    if (mode & h.extra) out |= 0x200;
    return out;
}

// Compared by handle. With no Main_player every object counts as another's and gets the Other_half
// flags.
bool is_local_players_entity(const game_object* obj)
{
    return Main_player != nullptr && obj->handle == player_entity_handle(Main_player);
}

// The cast relies on the object header standing at the start of an entity, so the type must be
// checked first.
entity* networked_entity(game_object* obj)
{
    if (!netgame_is_networked() || obj == nullptr || obj->type != OBJ_ENTITY) return nullptr;
    return reinterpret_cast<entity*>(obj);
}

// Both bits are needed. NETSYNC_MODE_EXTRAPOLATE gives other players' entities 0x091, which has
// NETSYNC_FROM_RING but not NETSYNC_DRIVEN, so the hooks leave them to the simulation.
bool ring_driven(const game_object* obj)
{
    const int32_t f = netgame_object_sync_flags(obj);
    return (f & NETSYNC_FROM_RING) && (f & NETSYNC_DRIVEN);
}

}  // namespace

void netgame_push_sync_mode(uint32_t word)
{
    if (Stack.depth >= NETSYNC_STACK_SIZE) return;
    // Bit 0 marks a real entry: an empty stack reads as 0, and netgame_object_sync_flags gives no
    // flags without it.
    Stack.words[Stack.depth++] = word | 1u;
}

void netgame_pop_sync_mode()
{
    if (Stack.depth > 0) --Stack.depth;
}

uint32_t netgame_current_sync_mode() { return Stack.depth > 0 ? Stack.words[Stack.depth - 1] : 0; }

int32_t netgame_sync_mode_depth() { return Stack.depth; }

int32_t netgame_object_sync_flags(const game_object* obj)
{
    const uint32_t mode = netgame_current_sync_mode();
    if (!netgame_is_networked() || !(mode & 1u) || obj == nullptr) return 0;
    return flags_from(mode, is_local_players_entity(obj) ? Local_half : Other_half);
}

float netgame_display_time(const game_object* obj, float time)
{
    if (obj != nullptr && is_local_players_entity(obj)) return time;
    const net_player* local = netgame_local_record();
    // With no local record or a latency that is not finite, the time passes through unchanged.
    // Otherwise time 5.0 with a push latency of 0.1 gives 4.9.
    if (local == nullptr || !std::isfinite(local->push_latency)) return time;
    return time - local->push_latency;
}

void netgame_object_pre_move(game_object* obj)
{
    entity* e = networked_entity(obj);
    if (e == nullptr || !ring_driven(obj)) return;
    net_state record;
    if (!netgame_state_lookup(e, netgame_display_time(obj, Level_time), &record)) return;
    // Pushed only after the ring test and the lookup. Under this mode the flags are
    // NETSYNC_APPLY_EXTRA alone, so ring_driven would be false, while the record's flag words and
    // timers may now be applied.
    netgame_sync_scope scope(NETSYNC_MODE_APPLY_STATE);
    netgame_apply_state(e, &record);
}

int32_t netgame_object_post_move(game_object* obj)
{
    entity* e = networked_entity(obj);
    if (e == nullptr || !ring_driven(obj)) return 0;
    net_entity_sync* s = netgame_sync_of(e);
    const int32_t count = ring_count(&s->states);
    // The tolerance lets a record that lies a rounding error after the display time count as
    // reached.
    const float at = netgame_display_time(obj, Level_time) + NETSYNC_TIME_TOLERANCE;
    int32_t first = 0;
    // Finds the last record reached, as the ring runs from oldest to newest. With records at 1.0,
    // 1.1 and 1.2 and a time of 1.15, first is 1; if none is reached it stays 0.
    for (int32_t i = 0; i < count; ++i)
        if (ring_at(&s->states, i)->time <= at) first = i;
    // The record in force and all later ones take the entity's present flag words and timers.
    // Records off the wire carry none, so without this the next pre-move would have no current
    // values to put back.
    for (int32_t i = first; i < count; ++i) {
        net_state* r = ring_at(&s->states, i);
        r->extra[0] = e->entity_flags;
        r->extra[1] = e->entity_flags2;
        r->timers[0] = e->stance_timer;
        r->timers[1] = e->pain_timer;
        r->spare |= NET_STATE_HAS_EXTRA;
    }
    return 0;
}

void netgame_drive_entity(game_object* obj)
{
    entity* e = networked_entity(obj);
    if (e == nullptr) return;
    net_state record;
    // Interpolates between records, where the pre-move hook holds the last one. With no usable
    // record the entity stays where it is.
    if (netgame_state_interpolate(e, netgame_display_time(obj, Level_time), &record)) netgame_apply_state(e, &record);
}

bool netgame_object_has_network_id(const game_object* obj)
{
    if (!netgame_is_networked() || obj == nullptr || obj->type != OBJ_ENTITY) return false;
    return netgame_sync_of(reinterpret_cast<const entity*>(obj))->server_handle != -1;
}

bool netgame_control_velocity(const entity* e, float frame_time, vector3* out)
{
    if (e == nullptr || out == nullptr || !netgame_is_networked()) return false;
    if (!(netgame_object_sync_flags(&e->head) & NETSYNC_IDLE_DECELERATE)) return false;
    if (e->move_input.x != 0.0f || e->move_input.y != 0.0f || e->move_input.z != 0.0f) return false;
    float span = 0.0f;
    if (e->owner != nullptr) {
        if (const net_player* r = netgame_player_at(e->owner->net_id); r != nullptr) {
            const float lag = std::isfinite(r->lag) ? r->lag : 0.0f;
            // The interval is in milliseconds, the lag in seconds. An interval of 100 and a lag of
            // 0.1 give 1.75 * 0.2 = 0.35 s, the time in which an entity at top speed comes to
            // rest.
            span = 1.75f * (static_cast<float>(r->update_interval) * 0.001f + lag);
        }
    }
    const vector3 v = e->head.physics.velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    float kept = 0.0f;
    // Takes a fixed amount off the speed each frame: a top speed of 7, a frame of 0.05 s and a
    // span of 0.35 s take off 1. With no usable span the target is a full stop.
    if (span > 0.0001f) kept = std::fmax(0.0f, speed - e->max_speed * frame_time / span);
    // Scaling all three components keeps the direction; the test avoids dividing by zero for an
    // entity already at rest.
    const float k = speed > 0.0f ? kept / speed : 0.0f;
    *out = {v.x * k, v.y * k, v.z * k};
    return true;
}
