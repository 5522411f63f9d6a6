// Per-entity replication records: the snapshot history a server rewinds, the state ring others
// are shown from, and applying a state record to an entity.
#include "multiplayer/net_sync.h"

#include "core/matrix.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "multiplayer/netgame.h"
#include "objects/entity_move.h"
#include "objects/object.h"
#include "objects/object_frame.h"
#include "objects/physics.h"
#include "player_weapons/controls.h"
#include "player_weapons/player.h"

#include <cmath>

// Keeps one record per object slot, each with two time-ordered rings: snapshots of an entity on
// the server, and state records. netgame_sync_of claims a slot's record for an entity and resets
// what an earlier holder left, while find_record only looks, so queries never take a record over.
// netgame_attach_rings must give the rings room before pushes have an effect. netgame_state_at
// rebuilds a past moment by running the entity forward from a stored snapshot;
// netgame_state_interpolate blends two state records, and netgame_apply_state writes one onto an
// entity.
int32_t (*Netgame_move_for_time)(game_object*, float, bool, bool) = obj_move_for_time;

namespace {

net_entity_sync Records[OBJ_MAX_OBJECTS];
bool Records_ready;

void free_rings(net_entity_sync* s)
{
    ring_destroy(&s->history);
    ring_destroy(&s->states);
}

void reset_record(net_entity_sync* s, int32_t handle)
{
    // The rings go with the old holder, so the new one has none until netgame_attach_rings runs.
    free_rings(s);
    s->handle = handle;
    s->server_handle = -1;
    s->flags = 0;
    s->input_frame_time = 0.0f;
}

void ensure_ready()
{
    if (Records_ready) return;
    // Static storage starts at zero, and zero would pass for a handle; -1 marks a record that
    // nobody holds.
    for (net_entity_sync& s : Records) {
        s.handle = -1;
        s.server_handle = -1;
    }
    Records_ready = true;
}

// The low 16 bits pick the slot: 0x00030005 and 0x00040005 both give slot 5, and comparing the
// whole handle tells the two holders apart.
int32_t slot_of(int32_t handle) { return handle & 0xFFFF; }

// The record of the entity's object slot, whoever holds it; null for no entity or a bad handle.
net_entity_sync* slot_record(const entity* e)
{
    if (e == nullptr) return nullptr;
    ensure_ready();
    const int32_t slot = slot_of(e->head.handle);
    // The sign is tested on the handle itself, since the mask has already turned a negative one
    // into a positive slot.
    if (e->head.handle < 0 || slot >= OBJ_MAX_OBJECTS) return nullptr;
    return &Records[slot];
}

// The entity's record only when it already belongs to it.
net_entity_sync* find_record(const entity* e)
{
    net_entity_sync* s = slot_record(e);
    return s != nullptr && s->handle == e->head.handle ? s : nullptr;
}

bool finite3(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool state_is_finite(const net_state* r)
{
    return std::isfinite(r->time) && finite3(r->position) && finite3(r->velocity) && finite3(r->direction) &&
           std::isfinite(r->yaw) && std::isfinite(r->pitch);
}

float lerp(float a, float b, float f) { return a + f * (b - a); }

vector3 lerp3(const vector3& a, const vector3& b, float f)
{
    return {lerp(a.x, b.x, f), lerp(a.y, b.y, f), lerp(a.z, b.z, f)};
}

float length_sq(const vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The records just before and after a time (oldest first, 0.001 s either way).
void find_pair(const net_ring<net_state>* ring, float time, const net_state** earlier, const net_state** later)
{
    *earlier = nullptr;
    *later = nullptr;
    // For records at 1.0, 1.1 and 1.2, time 1.15 gives 1.1 and 1.2, while time 1.1 gives the
    // record at 1.1 as both. With no match on a side, that pointer stays null.
    const int32_t count = ring_count(ring);
    for (int32_t i = 0; i < count; ++i) {
        const net_state* r = ring_at(ring, i);
        // Overwritten on each match, so it ends at the last fitting record, whereas later keeps
        // the first. The early break relies on the ring being sorted by time.
        if (r->time <= time + NETSYNC_TIME_TOLERANCE) *earlier = r;
        if (*later == nullptr && r->time >= time - NETSYNC_TIME_TOLERANCE) *later = r;
        if (r->time > time + NETSYNC_TIME_TOLERANCE) break;
    }
}

}  // namespace

net_entity_sync* netgame_sync_of(const entity* e)
{
    net_entity_sync* s = slot_record(e);
    // Claiming throws away the previous holder's rings, flags and server handle, so nothing of an
    // old entity shows on a new one in the same slot.
    if (s != nullptr && s->handle != e->head.handle) reset_record(s, e->head.handle);
    return s;
}

bool netgame_in_spawn_phase(const entity* e)
{
    const net_entity_sync* s = find_record(e);
    return s != nullptr && (s->flags & NETSYNC_SPAWN_PHASE) != 0;
}

void netgame_advance_spawn_phase(entity* e)
{
    net_entity_sync* s = find_record(e);
    if (s == nullptr) return;
    // Read before the clear below: a record in the first phase moves on to the second, and any
    // other is left with no phase.
    const bool first = (s->flags & NETSYNC_SPAWN_FIRST) != 0;
    s->flags &= ~NETSYNC_SPAWN_PHASE;
    if (first) s->flags |= NETSYNC_SPAWN_SECOND;
}

bool net_state_sent_to(const net_state* s, int32_t list_index)
{
    if (list_index < 0 || list_index >= NET_STATE_SENT_WORDS * 64) return false;
    // Each word holds 64 list entries: index 70 is bit 6 of word 1. An index out of range counts
    // as not sent.
    return (s->sent_to[list_index / 64] >> (list_index % 64)) & 1u;
}

void net_state_mark_sent(net_state* s, int32_t list_index)
{
    if (list_index < 0 || list_index >= NET_STATE_SENT_WORDS * 64) return;
    // The one must be 64 bits wide, since shifting a plain int by 32 or more is undefined.
    s->sent_to[list_index / 64] |= uint64_t{1} << (list_index % 64);
}

bool netgame_attach_rings(entity* e)
{
    net_entity_sync* s = netgame_sync_of(e);
    if (s == nullptr) return false;
    // Attaching again starts empty; whatever the rings held is lost.
    free_rings(s);
    bool ok = ring_set_capacity(&s->states, NETSYNC_STATE_SLOTS - 1);
    // The call stands before "&& ok" so that it runs even when the states ring failed. Only a
    // server gets a history, and netgame_history_push does nothing where its capacity is 0.
    if (netgame_is_server()) ok = ring_set_capacity(&s->history, NETSYNC_HISTORY_SLOTS - 1) && ok;
    return ok;
}

void netgame_detach_rings(entity* e)
{
    if (net_entity_sync* s = find_record(e); s != nullptr) free_rings(s);
}

void netgame_entity_destroyed(entity* e)
{
    // If another entity already holds the slot, nothing is found and its record stays untouched.
    net_entity_sync* s = find_record(e);
    if (s == nullptr) return;
    netid_forget_local(e->head.handle);
    reset_record(s, -1);
}

void netgame_sync_reset()
{
    ensure_ready();
    // Frees the rings of entities that are still alive too; they need netgame_attach_rings again
    // before anything can be stored.
    for (net_entity_sync& s : Records) reset_record(&s, -1);
    netid_clear();
    while (netgame_sync_mode_depth() > 0) netgame_pop_sync_mode();
}

void netgame_reset_input(entity* e)
{
    if (e == nullptr) return;
    e->move_input = {0, 0, 0};
    e->turn_input = {0, 0, 0};
    if (net_entity_sync* s = netgame_sync_of(e); s != nullptr) s->input_frame_time = Frametime;
}

void netgame_snapshot_of(const entity* e, net_snapshot* out)
{
    *out = net_snapshot{};
    if (e == nullptr) return;
    out->time = Level_time;
    out->flags = 0;
    net_move& m = out->move;
    m.frame_time = Frametime;
    m.move = e->move_input;
    // Index 0 is yaw and index 1 is pitch, in both turn and view. View pitch comes from the eye
    // angles because the body angles carry only the yaw.
    m.turn[0] = e->turn_input.y;
    m.turn[1] = e->turn_input.x;
    m.view[0] = e->body_angles.y;
    m.view[1] = entity_motion_of(e)->eye_angles.x;
    m.made_at = Level_time;
    entity_state_save(e, &m.state);
}

void netgame_restore_snapshot(entity* e, const net_snapshot* snapshot)
{
    if (e == nullptr || snapshot == nullptr) return;
    entity_state_restore(e, &snapshot->move.state);
    // Without this the step from the old place to the restored one would look like movement.
    e->head.previous_position = e->head.position;
}

void netgame_history_push(entity* e, const net_snapshot* snapshot, bool extrapolated)
{
    net_entity_sync* s = netgame_sync_of(e);
    if (s == nullptr || s->history.capacity == 0 || snapshot == nullptr || !std::isfinite(snapshot->time)) return;
    // A snapshot must be more than the tolerance newer than the last to be added. With the newest
    // at 2.000, one for 2.0005 is dropped if extrapolated and otherwise takes the newest one's
    // place. Only that one entry is replaced, so going further back needs
    // netgame_history_drop_from first to keep the order.
    if (const net_snapshot* newest = ring_newest(&s->history);
        newest != nullptr && !(newest->time + NETSYNC_TIME_TOLERANCE < snapshot->time)) {
        if (extrapolated) return;
        ring_truncate(&s->history, ring_count(&s->history) - 1);
    }
    net_snapshot* pushed = ring_push(&s->history, *snapshot);
    // The argument decides the flag, whatever the copied snapshot had set.
    pushed->flags = (pushed->flags & ~NET_SNAPSHOT_EXTRAPOLATED) | (extrapolated ? NET_SNAPSHOT_EXTRAPOLATED : 0u);
}

void netgame_history_drop_from(entity* e, float time)
{
    net_entity_sync* s = find_record(e);
    if (s == nullptr) return;
    // A snapshot exactly at the time is dropped too, without tolerance: 1.0, 1.1 and 1.2 cut from
    // 1.1 leave only 1.0.
    const int32_t count = ring_count(&s->history);
    int32_t keep = 0;
    while (keep < count && ring_at(&s->history, keep)->time < time) ++keep;
    ring_truncate(&s->history, keep);
}

int32_t netgame_history_find(const entity* e, float time)
{
    const net_entity_sync* s = find_record(e);
    if (s == nullptr) return -1;
    const int32_t count = ring_count(&s->history);
    int32_t found = -1;
    // Finds the last snapshot not later than the time, give or take the tolerance; -1 means that
    // all are later or there are none.
    for (int32_t i = 0; i < count; ++i) {
        if (ring_at(&s->history, i)->time > time + NETSYNC_TIME_TOLERANCE) break;
        found = i;
    }
    return found;
}

net_snapshot* netgame_history_at(const entity* e, int32_t index)
{
    const net_entity_sync* s = find_record(e);
    // The pointer leads into the ring, so copy the snapshot before anything pushes or truncates.
    return s != nullptr ? ring_at(&s->history, index) : nullptr;
}

int32_t netgame_history_count(const entity* e)
{
    const net_entity_sync* s = find_record(e);
    return s != nullptr ? ring_count(&s->history) : 0;
}

void netgame_simulate_from(entity* e, const net_snapshot* from, float to_time, uint32_t mode, net_snapshot* out)
{
    entity_move_state saved;
    // The simulation moves the live entity itself, so its state is saved here and put back at the
    // end. The entity must have a valid handle, as its record is used without a null test.
    entity_state_save(e, &saved);
    net_entity_sync* s = netgame_sync_of(e);
    const float saved_input_time = s->input_frame_time;
    netgame_reset_input(e);
    netgame_restore_snapshot(e, from);
    // Cleared again after the restore, so the move starts from zero input whatever the restore
    // wrote.
    netgame_reset_input(e);
    {
        // The mode holds only inside this block and is gone before the result is read.
        netgame_sync_scope scope(mode);
        const float span = to_time - from->time;
        if (span > 0.0f) Netgame_move_for_time(&e->head, span, false, false);
    }
    // The result must be taken before the restore below, which wipes it from the entity.
    netgame_snapshot_of(e, out);
    entity_state_restore(e, &saved);
    // netgame_reset_input changed this in the record, which the entity's saved state does not
    // cover.
    s->input_frame_time = saved_input_time;
    // The snapshot was stamped with the current level time; it stands for the requested one.
    out->time = to_time;
}

bool netgame_state_at(entity* e, float time, net_snapshot* out)
{
    const int32_t index = netgame_history_find(e, time);
    if (index < 0) return false;
    // A copy, so the result does not depend on the ring's storage during the simulation.
    const net_snapshot from = *netgame_history_at(e, index);
    // A snapshot at the time, or later within the tolerance, is returned as stored and keeps its
    // own time.
    if (!(from.time < time)) {
        *out = from;
        return true;
    }
    netgame_simulate_from(e, &from, time, NETSYNC_MODE_FORWARD, out);
    // The velocity is the stored snapshot's, not the one the simulated move ended with.
    out->move.state.velocity = from.move.state.velocity;
    return true;
}

bool netgame_state_push(entity* e, const net_state* record)
{
    net_entity_sync* s = netgame_sync_of(e);
    // A non-finite time would also stop every later record (nothing compares newer than NaN).
    if (s == nullptr || s->states.capacity == 0 || record == nullptr || !state_is_finite(record)) return false;
    // Equal and older times are refused, which keeps the ring in the strictly rising order that
    // find_pair needs.
    if (const net_state* newest = ring_newest(&s->states); newest != nullptr && !(record->time > newest->time))
        return false;
    ring_push(&s->states, *record);
    return true;
}

net_state* netgame_state_newest(const entity* e)
{
    const net_entity_sync* s = find_record(e);
    return s != nullptr ? ring_newest(&s->states) : nullptr;
}

// The entity's records around a time; false when there is none at or before it.
static bool records_around(const entity* e, float time, const net_state** earlier, const net_state** later)
{
    const net_entity_sync* s = find_record(e);
    if (s == nullptr) return false;
    find_pair(&s->states, time, earlier, later);
    // True can still come with a null later record, when the time lies past the newest one.
    return *earlier != nullptr;
}

bool netgame_state_lookup(const entity* e, float time, net_state* out)
{
    const net_state *earlier, *later;
    if (!records_around(e, time, &earlier, &later)) return false;
    *out = *earlier;
    return true;
}

bool netgame_state_interpolate(const entity* e, float time, net_state* out)
{
    const net_state *a, *b;
    if (!records_around(e, time, &a, &b)) return false;
    // With nothing later to blend towards, the earlier record is held as it is, its own time
    // included; nothing is extrapolated.
    if (b == nullptr || a == b || !(b->time > a->time)) {
        *out = *a;
        return true;
    }
    // Here a lies before the time and b after it, both by more than the tolerance, so f stays
    // between 0 and 1: 1.05 between 1.0 and 1.2 gives 0.25.
    const float f = (time - a->time) / (b->time - a->time);
    net_state r = {};
    r.time = time;
    // Flag bits cannot be blended, so they come from the earlier record and change only when the
    // next one is reached.
    r.flags = a->flags;
    r.spare = a->spare;
    r.extra[0] = a->extra[0];
    r.extra[1] = a->extra[1];
    r.position = lerp3(a->position, b->position, f);
    r.velocity = lerp3(a->velocity, b->velocity, f);
    r.yaw = lerp(a->yaw, b->yaw, f);
    r.pitch = lerp(a->pitch, b->pitch, f);
    // The longer direction wins, so between a walking record and a standing one the entity keeps
    // its walking input; a tie takes the later record.
    r.direction = length_sq(a->direction) > length_sq(b->direction) ? a->direction : b->direction;
    *out = r;
    return true;
}

bool netgame_apply_state(entity* e, const net_state* record)
{
    // Checked before the first write, so a refused record leaves the entity unchanged.
    if (e == nullptr || record == nullptr || !state_is_finite(record)) return false;
    game_object& o = e->head;
    obj_set_position(&o, &record->position);
    o.previous_position = record->position;
    o.physics.velocity = record->velocity;
    entity_motion* m = entity_motion_of(e);
    e->body_angles = {0.0f, record->yaw, 0.0f};
    m->eye_angles = {record->pitch, 0.0f, 0.0f};
    e->move_input = record->direction;
    // Both sides must agree: the object has to take extra values and the record has to carry them.
    if ((netgame_object_sync_flags(&o) & NETSYNC_APPLY_EXTRA) && (record->spare & NET_STATE_HAS_EXTRA)) {
        e->entity_flags = record->extra[0];
        e->entity_flags2 = record->extra[1];
        e->stance_timer = record->timers[0];
        e->pain_timer = record->timers[1];
    }
    matrix_from_pitch_yaw(&o.orientation, &e->body_angles);
    // Physics keeps its own copy of the orientation, which must match the object's.
    o.physics.orientation = o.orientation;
    matrix_from_angles(&e->eye_orientation, e->body_angles.x + m->eye_angles.x, e->body_angles.z + m->eye_angles.z,
                       e->body_angles.y + m->eye_angles.y);
    player* p = e->owner;
    // The state is applied by now, so this is success; what follows concerns only players.
    if (p == nullptr || !entity_is_player(e)) return true;
    const bool crouch = (record->flags & NET_STATE_CROUCHING) != 0;
    // Acts only on a change, so repeated records do not start the crouch or its end again.
    if (crouch != entity_is_crouching(e)) {
        if (crouch) player_crouch(p);
        else player_uncrouch(p);
    }
    if (!(record->flags & NET_STATE_AIRBORNE)) {
        // Clearing the flag on the ground is what lets the next airborne record start a jump;
        // while it is set, the branch below skips entity_jump.
        e->entity_flags &= ~EF_JUMPED;
        if (netgame_is_client()) {
            if (entity_is_crouching(e)) entity_crouch(e);
            else entity_reset_movemode(e);
        }
    } else if (player_can_act(p) && !entity_is_falling(e) && !(e->entity_flags & EF_JUMPED)) {
        // Once per jump: a record of an entity already in the air must not jump it again.
        entity_jump(e, nullptr);
    }
    return true;
}
