// The server's replication steps: remote players carried forward from their newest snapshot,
// every player's snapshot recorded, state records derived for the others to see, the object frame
// run after drawing, and the remote players put back to the present at the end of the frame.
#include "multiplayer/net_sync.h"

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "multiplayer/netgame.h"
#include "objects/entity_move.h"
#include "objects/object_frame.h"
#include "player_weapons/player.h"

#include <cmath>

namespace {

// Null unless the record is joined, has an owner and that owner's handle resolves to an entity, so
// the steps built on for_each_joined need no null checks of their own.
entity* joined_entity(const net_player* r)
{
    if (r == nullptr || r->join_state != NETGAME_JOINED || r->owner == nullptr) return nullptr;
    return entity_from_handle(player_entity_handle(r->owner));
}

// The callback returns true to go on to the next player and false to end the walk. Players without
// an entity are passed over and do not end it.
template <typename F>
void for_each_joined(F f)
{
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        net_player* r = netgame_player_at(i);
        if (entity* e = joined_entity(r); e != nullptr && !f(r, e)) return;
    }
}

bool input_is_zero(const vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

int32_t mode_index(const movemode* m) { return m != nullptr ? m->index : -1; }

// The snapshot a derived record comes from: the newest, or for an idle walker whose newest
// snapshots were only extrapolated, a re-run with no input from the last one made by input.
net_snapshot snapshot_to_send(entity* e)
{
    // The caller must make sure the history is not empty, since the newest index is count - 1.
    // netgame_derive_state returns early on a count of 0.
    const int32_t count = netgame_history_count(e);
    const net_snapshot newest = *netgame_history_at(e, count - 1);
    if (entity_movemode(e) != MM_RUN || !input_is_zero(e->move_input)) return newest;
    // Walks back from the newest snapshot. An idle one that was not extrapolated means the player
    // really stood still, so the newest is right. Idle extrapolated ones are skipped until one
    // with movement input is found. For example, with {moving, extrapolated idle, extrapolated
    // idle} the entity is re-run from the first one up to the time of the last.
    for (int32_t i = count - 1; i >= 0; --i) {
        const net_snapshot* s = netgame_history_at(e, i);
        if (input_is_zero(s->move.move)) {
            if (!(s->flags & NET_SNAPSHOT_EXTRAPOLATED)) return newest;
            continue;
        }
        net_snapshot out;
        const net_snapshot from = *s;
        netgame_simulate_from(e, &from, newest.time, NETSYNC_MODE_IDLE_RESIM, &out);
        return out;
    }
    return newest;
}

}  // namespace

void netgame_server_extrapolate()
{
    if (!netgame_is_server()) return;
    // The local prediction comes first; the loop below then leaves the local player alone.
    netgame_predict_step();
    for_each_joined([](net_player* r, entity* e) {
        if (r->local) return true;
        net_entity_sync* s = netgame_sync_of(e);
        s->flags &= ~NETSYNC_REPLAYED;
        const int32_t count = netgame_history_count(e);
        if (count == 0) return true;
        const net_snapshot newest = *netgame_history_at(e, count - 1);
        netgame_restore_snapshot(e, &newest);
        // Reset after the restore, so that no input brought back with the snapshot drives the
        // extrapolated move.
        netgame_reset_input(e);
        netgame_sync_scope scope(NETSYNC_MODE_EXTRAPOLATE);
        // Only the time since the newest snapshot is simulated: with a snapshot at 10.00 and
        // Level_time at 10.05 the entity moves for 0.05 s. A span of zero or less leaves it at the
        // snapshot.
        const float span = Level_time - newest.time;
        if (span > 0.0f) Netgame_move_for_time(&e->head, span, false, false);
        return true;
    });
}

void netgame_server_record()
{
    if (!netgame_is_server()) return;
    for_each_joined([](net_player* r, entity* e) {
        const bool remote = !r->local;
        // The phase advances once per call. The local player gets no snapshot while in it; a
        // remote player is recorded all the same, so its history has no gap.
        if (netgame_in_spawn_phase(e)) {
            netgame_advance_spawn_phase(e);
            if (!remote) return true;
        }
        net_snapshot s;
        netgame_snapshot_of(e, &s);
        netgame_history_push(e, &s, remote);
        return true;
    });
}

bool netgame_derive_state(entity* e)
{
    const int32_t count = netgame_history_count(e);
    if (count == 0) return false;
    const net_state* previous = netgame_state_newest(e);
    // A record with the newest snapshot's time already exists, so a frame without a new snapshot
    // adds nothing.
    if (previous != nullptr && previous->time == netgame_history_at(e, count - 1)->time) return false;
    const net_snapshot snap = snapshot_to_send(e);
    const entity_move_state& st = snap.move.state;
    net_state r = {};
    r.time = snap.time;
    r.position = st.position;
    r.velocity = st.velocity;
    const float h = std::sqrt(st.velocity.x * st.velocity.x + st.velocity.z * st.velocity.z);
    // The height is left out: velocity (3, -2, 4) gives h = 5 and direction (0.6, 0, 0.8). With no
    // horizontal speed the direction is zero, which avoids a division by zero.
    r.direction = h > 0.0f ? vector3{st.velocity.x / h, 0.0f, st.velocity.z / h} : vector3{0, 0, 0};
    r.yaw = st.body_angles.y;
    r.pitch = st.eye_angles.x;
    if (st.entity_flags & EF_CROUCHING) r.flags |= NET_STATE_CROUCHING;
    const int32_t mode = mode_index(st.mode);
    if (mode == MM_FALL || mode == MM_SUB_FALL) r.flags |= NET_STATE_AIRBORNE;
    r.extra[0] = st.entity_flags;
    r.extra[1] = st.entity_flags2;
    r.timers[0] = st.stance_timer;
    r.timers[1] = st.pain_timer;
    // Marks the flag words and timers above as the entity's own values, so applying this record
    // may use them.
    r.spare = NET_STATE_HAS_EXTRA;
    if (previous != nullptr && mode == MM_RUN) {
        // A walker covers at most its top speed between two records.
        const float dx = r.position.x - previous->position.x;
        const float dz = r.position.z - previous->position.z;
        const float step = std::sqrt(dx * dx + dz * dz);
        // With records 0.1 s apart and a top speed of 8 the limit is 0.8. A step of 1.6 is then
        // halved along the same line; height, velocity and direction stay as they were.
        const float limit = std::fmax(0.0f, (r.time - previous->time) * e->max_speed);
        if (step > limit && step > 0.0f) {
            r.position.x = previous->position.x + dx * (limit / step);
            r.position.z = previous->position.z + dz * (limit / step);
        }
    }
    return netgame_state_push(e, &r);
}

void netgame_server_derive_states()
{
    if (!netgame_is_server()) return;
    for_each_joined([](net_player*, entity* e) {
        // Dead and just spawned entities get no new records, so the state lists have nothing new
        // to tell of them.
        if (!entity_is_dead(e) && !netgame_in_spawn_phase(e)) netgame_derive_state(e);
        return true;
    });
}

void netgame_server_object_frame()
{
    if (!netgame_is_server() || Main_player == nullptr) return;
    // The object frame runs between simulation steps and may change the clock, so Level_time is
    // put back for the code that follows.
    const float saved = Level_time;
    {
        netgame_sync_scope scope(NETSYNC_MODE_SERVER_OBJECT_FRAME);
        obj_do_frame();
    }
    Level_time = saved;
}

// Remote players are rebuilt from their history at Level_time, which undoes where the object frame
// left them. The local player is simulated here and keeps its position.
void netgame_server_resync()
{
    if (!netgame_is_server()) return;
    for_each_joined([](net_player* r, entity* e) {
        if (r->local) return true;
        net_snapshot s;
        if (!netgame_state_at(e, Level_time, &s)) return false;
        netgame_restore_snapshot(e, &s);
        return true;
    });
}
