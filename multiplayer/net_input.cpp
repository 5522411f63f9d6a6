// Client input sync: move records, prediction, input batches, the server's replay and the
// client's reconciliation.
#include "multiplayer/net_input.h"

#include "audio_input/bindings.h"
#include "audio_input/keyboard.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/netgame.h"
#include "objects/entity_move.h"
#include "objects/object_frame.h"
#include "player_weapons/controls.h"
#include "player_weapons/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// A move passes through this state in order: action_bits gather presses, current is the move being
// predicted, pending holds moves not yet sent, and batches keeps what was sent so that a
// correction can replay it.
net_input_state Net_input;
netgame_counters Netgame_counters;

namespace {

constexpr int CONSOLE_KEY = 41;

// The records of the batch being replayed (too many for the stack).
net_move Replay_records[NET_BATCH_MOVES];

// A capacity of zero means the ring has no storage yet. A failed allocation is tried again on the
// next call, and callers skip their ring work until it succeeds.
bool ensure_batch_ring()
{
    return Net_input.batches.capacity != 0 || ring_set_capacity(&Net_input.batches, NET_BATCH_RING);
}

entity* main_entity() { return Main_player != nullptr ? player_get_entity(Main_player) : nullptr; }

// Input is sampled, predicted and sent only for a joined local record whose main player has an
// entity out of its spawn phase.
bool input_ready()
{
    const net_player* r = netgame_local_record();
    if (r == nullptr || r->join_state != NETGAME_JOINED || (r->join_flags & NETGAME_JOIN_FLAG_JOINING)) return false;
    const entity* e = main_entity();
    return e != nullptr && !netgame_in_spawn_phase(e);
}

float body_yaw(const entity* e) { return e->body_angles.y; }
float eye_pitch(const entity* e) { return entity_motion_of(e)->eye_angles.x; }

// Tells whether two moves can be sent as one longer move. The header and last bits are masked out
// because they describe a place in a batch, not input. The view must match exactly, so moves made
// while turning stay apart.
bool same_input(const net_move& a, const net_move& b)
{
    constexpr uint16_t wire_bits = NET_MOVE_BATCH_HEADER | NET_MOVE_BATCH_LAST;
    return (a.flags & ~wire_bits) == (b.flags & ~wire_bits) && a.move.x == b.move.x && a.move.y == b.move.y &&
           a.move.z == b.move.z && a.view[0] == b.view[0] && a.view[1] == b.view[1];
}

// Builds the next batch from the pending moves: equal neighbours merge, at most one packet's
// worth of records; what does not fit stays pending for the next send.
int32_t build_batch(net_batch* b)
{
    b->count = 0;
    int32_t used = 0;
    for (; used < Net_input.pending_count; ++used) {
        const net_move& m = Net_input.pending[used];
        if (b->count > 0 && same_input(b->moves[b->count - 1], m)) {
            // Two equal moves of 0.016 s become one record of 0.032 s, so the total time of the
            // batch is unchanged.
            b->moves[b->count - 1].frame_time += m.frame_time;
            continue;
        }
        // The limit is tested after the merge, so a move equal to the last record is still taken
        // when the batch is full.
        if (b->count == NET_PACKET_MOVES) break;
        b->moves[b->count++] = m;
    }
    if (b->count == 0) return 0;
    // Old marks are cleared before new ones are set, since the first and last places are known
    // just now. A batch of one record carries both marks.
    for (int32_t i = 0; i < b->count; ++i) b->moves[i].flags &= ~(NET_MOVE_BATCH_HEADER | NET_MOVE_BATCH_LAST);
    b->moves[0].flags |= NET_MOVE_BATCH_HEADER;
    b->moves[b->count - 1].flags |= NET_MOVE_BATCH_LAST;
    // made_at is the level time at sampling and frame_time the length of that frame, so the
    // difference is when the first move began. With 10.00 and 0.02 the batch starts at 9.98 and
    // its stamp is 9980.
    b->start_time = Net_input.pending[0].made_at - Net_input.pending[0].frame_time;
    b->stamp = netgame_batch_stamp(b->start_time);
    // The result counts pending moves used up, not records written. Five equal moves give one
    // record and return 5, which is what drop_pending needs.
    return used;
}

void drop_pending(int32_t count)
{
    const int32_t left = Net_input.pending_count - count;
    // The two ranges can overlap, so this has to be memmove and not memcpy.
    if (left > 0) std::memmove(Net_input.pending, Net_input.pending + count, sizeof(net_move) * left);
    Net_input.pending_count = left > 0 ? left : 0;
}

// move.y is not tested because it is not sent; netgame_read_move sets it to zero.
bool all_finite(const net_move& m)
{
    return std::isfinite(m.frame_time) && std::isfinite(m.move.x) && std::isfinite(m.move.z) &&
           std::isfinite(m.view[0]) && std::isfinite(m.view[1]);
}

}  // namespace

void netgame_input_reset()
{
    Net_input.action_bits = 0;
    Net_input.current = net_move{};
    Net_input.pending_count = 0;
    Net_input.last_send_time = 0.0f;
    if (ensure_batch_ring()) ring_clear(&Net_input.batches);
}

uint16_t netgame_batch_stamp(float seconds)
{
    // The low 16 bits wrap every 65.536 s: 70.0 s is 70000 ms, which becomes 4464.
    return static_cast<uint16_t>(std::llround(static_cast<double>(seconds) * 1000.0) & 0xFFFF);
}

float netgame_stamp_to_time(uint16_t stamp, float level_time)
{
    const int64_t now = std::llround(static_cast<double>(level_time) * 1000.0);
    // The stamp is put into the current 65536 ms span, then the spans on both sides are tried and
    // the nearest to now wins. At level time 65.6 s a stamp of 65500 first gives 131036; one span
    // less gives 65500, so the result is 65.5 s. This holds for times less than about 32.7 s away.
    const int64_t base = (now & ~int64_t{0xFFFF}) | stamp;
    int64_t best = base;
    for (const int64_t c : {base + 0x10000, base - 0x10000})
        if (std::llabs(c - now) < std::llabs(best - now)) best = c;
    return static_cast<float>(static_cast<double>(best) * 0.001);
}

float netgame_next_send_time(int32_t rate, float settings_time, float last_send_time)
{
    // The clamp to 5..60 keeps the period between 1/60 s and 0.2 s and rules out a division by
    // zero.
    const double period = 1.0 / (rate < 5 ? 5 : rate > 60 ? 60 : rate);
    // Sends fall on a grid that starts at the settings time, so a late frame does not push later
    // sends back. At rate 20 from 0, a last send at 0.12 gives 0.15 as the next one.
    const double base = settings_time;
    // Small slack so a send that landed on a grid point counts as that point.
    double next = base + period * std::ceil((last_send_time - base) / period - 1e-6);
    // A last send right on a grid point would otherwise be due again at once: 0.15 at rate 20
    // moves on to 0.20.
    if (static_cast<double>(last_send_time) >= next - 1e-6) next += period;
    return static_cast<float>(next);
}

bool netgame_write_move(net_packet* p, const net_move* m, uint16_t stamp, float start_time)
{
    // A plain record takes 2 bytes of flags, 4 of time, 2 of movement and 8 of view, 16 in all;
    // the header adds a 2-byte stamp and a 4-byte start. Testing the room first means a record is
    // never half written.
    const int32_t size = (m->flags & NET_MOVE_BATCH_HEADER) ? 22 : 16;
    if (packet_room(p) < size) return false;
    packet_write_u16(p, m->flags);
    if (m->flags & NET_MOVE_BATCH_HEADER) {
        packet_write_u16(p, stamp);
        packet_write_float(p, start_time);
    }
    packet_write_float(p, m->frame_time);
    packet_write_scaled8(p, m->move.x, 1.0f);
    packet_write_scaled8(p, m->move.z, 1.0f);
    packet_write_float(p, m->view[0]);
    return packet_write_float(p, m->view[1]);
}

bool netgame_read_move(net_packet* p, net_move* m, uint16_t* stamp, float* start_time)
{
    m->flags = packet_read_u16(p);
    // Without the header flag, stamp and start_time are left as they were, so a caller looping
    // over a batch keeps the values from its first record.
    if (m->flags & NET_MOVE_BATCH_HEADER) {
        *stamp = packet_read_u16(p);
        *start_time = packet_read_float(p);
    }
    m->frame_time = packet_read_float(p);
    m->move.x = packet_read_scaled8(p, 1.0f);
    m->move.y = 0.0f;
    m->move.z = packet_read_scaled8(p, 1.0f);
    m->view[0] = packet_read_float(p);
    m->view[1] = packet_read_float(p);
    // The start time is tested just for a header record, because otherwise this call did not read
    // it.
    if (packet_has_error(p) || !all_finite(*m)) return false;
    return !(m->flags & NET_MOVE_BATCH_HEADER) || std::isfinite(*start_time);
}

// Turns an action of the main player into a bit for the next sampled move instead of carrying it
// out here; netgame_apply_move acts on it later. False leaves the action to the caller.
bool netgame_action_hook(player* p, int32_t action)
{
    if (!netgame_is_networked() || p != Main_player || main_entity() == nullptr) return false;
    uint16_t bit = 0;
    switch (action) {
    case CONTROL_FIRE_PRIMARY: bit = NET_MOVE_PRIMARY; break;
    case CONTROL_FIRE_SECONDARY: bit = NET_MOVE_SECONDARY; break;
    case CONTROL_JUMP: bit = NET_MOVE_JUMP; break;
    case CONTROL_CROUCH: bit = NET_MOVE_CROUCH; break;
    default: return false;
    }
    // While the console key is down no bit is set, yet the result is still true, so the action is
    // swallowed.
    if (!key_is_down(CONSOLE_KEY)) Net_input.action_bits |= bit;
    return true;
}

void netgame_sample_move(const move_controls* rec)
{
    if (!netgame_is_networked() || rec == nullptr || !input_ready()) return;
    entity* e = main_entity();
    net_move m{};
    m.flags = Net_input.action_bits;
    m.frame_time = Frametime;
    m.move = rec->movement;
    m.made_at = Level_time;
    // The jump bit is also set while the entity has jumped or is falling, and the crouch bit
    // follows the player's present stance, not just the key actions gathered since the last move.
    if ((e->entity_flags & EF_JUMPED) || entity_is_falling(e)) m.flags |= NET_MOVE_JUMP;
    if (Main_player->crouched) m.flags |= NET_MOVE_CROUCH;
    // The move keeps exactly what the server will read.
    net_packet scratch;
    // Movement goes over the wire as scaled bytes and loses precision. Writing and reading it back
    // here makes the prediction use the same rounded values as the server's replay; without this
    // the two would drift apart. The view is still zero at this point, so it is not copied back.
    if (packet_begin(&scratch, PKT_PLAYER_INPUT) && netgame_write_move(&scratch, &m, 0, 0.0f)) {
        packet_finish(&scratch);
        uint16_t stamp = 0;
        float start = 0.0f;
        net_move back = m;
        if (netgame_read_move(&scratch, &back, &stamp, &start)) {
            m.move = back.move;
            m.frame_time = back.frame_time;
        }
    }
    m.turn[0] = rec->look_accumulators[0];
    m.turn[1] = rec->look_accumulators[1];
    // The state is saved before this move is applied, so it describes the start of the move.
    // netgame_handle_state_correction relies on that when it restores the state and replays from
    // here.
    entity_state_save(e, &m.state);
    Net_input.current = m;
    if (Net_input.pending_count < NET_MAX_PENDING_MOVES) Net_input.pending[Net_input.pending_count++] = m;
    // Clearing the bits makes an action count for one move; the hook must set it again for the
    // next.
    Net_input.action_bits = 0;
}

// Runs after netgame_sample_move, as it completes the newest pending move with its view and then
// applies it to the local entity without waiting for the server.
void netgame_predict_step()
{
    if (!netgame_is_networked() || !input_ready() || Net_input.pending_count == 0) return;
    entity* e = main_entity();
    net_move& newest = Net_input.pending[Net_input.pending_count - 1];
    // The indexes cross: view[0] is yaw and takes turn[1], view[1] is pitch and takes turn[0]. The
    // sums are made before the move is applied, while the entity still has its starting angles, so
    // the view is the one the move should end with.
    newest.view[0] = body_yaw(e) + newest.turn[1];
    newest.view[1] = eye_pitch(e) + newest.turn[0];
    Net_input.current.view[0] = newest.view[0];
    Net_input.current.view[1] = newest.view[1];
    const bool server = netgame_is_server();
    {
        netgame_sync_scope mode(server ? NETSYNC_MODE_PREDICT_SERVER : NETSYNC_MODE_PREDICT_CLIENT);
        netgame_apply_move(Main_player, &Net_input.current, false);
    }
    // A host sends nothing: its moves are the authority already.
    if (server) Net_input.pending_count = 0;
}

// The one path by which prediction, the server's replay and the client's reconciliation move a
// player, so the same record is handled in the same way in each. A change here affects both ends
// of the connection.
void netgame_apply_move(player* p, const net_move* m, bool absolute)
{
    entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    // Written as a negation so that a NaN time is refused along with zero and negative ones. Such
    // a record has no effect at all, not even a jump or a shot.
    if (e == nullptr || !(m->frame_time > 0.0f)) return;
    netgame_reset_input(e);
    entity_motion* motion = entity_motion_of(e);
    if (absolute) {
        // An absolute view is turned into the difference from the present angle: a yaw of 1.5 on a
        // body at 1.2 gives a turn of 0.3. A replay thus aims for the recorded view even if the
        // entity starts from another angle.
        motion->pending_turn.x = m->view[1] - eye_pitch(e);
        motion->pending_turn.y = m->view[0] - body_yaw(e);
    } else {
        motion->pending_turn.x = m->turn[0];
        motion->pending_turn.y = m->turn[1];
    }
    e->move_input = m->move;
    if ((m->flags & NET_MOVE_JUMP) && player_can_act(p)) entity_jump(e, nullptr);
    if (m->flags & NET_MOVE_CROUCH) player_crouch(p);
    else player_uncrouch(p);
    // Both fire slots are handled on each move, with false when the bit is missing, so the weapon
    // code is told about a release as well as a press.
    player_handle_fire(p, 0, (m->flags & NET_MOVE_PRIMARY) != 0);
    player_handle_fire(p, 1, (m->flags & NET_MOVE_SECONDARY) != 0);
    // The entity moves for the record's own time, not the current frame's, because a merged or
    // replayed move can span another length.
    obj_move_for_time(&e->head, m->frame_time, false, false);
}

void netgame_send_batch_step()
{
    net_player* r = netgame_local_record();
    if (!netgame_is_client() || r == nullptr || r->local) return;
    entity* e = main_entity();
    // In the spawn phase this step advances that phase instead of sending; input_ready refuses
    // moves until it is over.
    if (e != nullptr && netgame_in_spawn_phase(e)) {
        netgame_advance_spawn_phase(e);
        return;
    }
    if (!input_ready() || Net_input.pending_count == 0 || !ensure_batch_ring()) return;
    // With no batch kept yet the first one goes out at once; later ones wait for their grid point.
    if (ring_count(&Net_input.batches) > 0) {
        const float settings_time = r->settings != nullptr ? r->settings->level_time : 0.0f;
        if (netgame_next_send_time(r->rate, settings_time, Net_input.last_send_time) > Level_time) return;
    }
    // The batch is built in its ring slot and stays there after the send, so that a correction can
    // find it by stamp and replay what followed it.
    net_batch* b = ring_push(&Net_input.batches, net_batch{});
    const int32_t used = build_batch(b);
    Net_input.last_send_time = Level_time;
    net_packet p;
    if (packet_begin(&p, PKT_PLAYER_INPUT)) {
        for (int32_t i = 0; i < b->count; ++i) netgame_write_move(&p, &b->moves[i], b->stamp, b->start_time);
        netgame_send_unreliable(r, &p, 0);
        ++Netgame_counters.batches_sent;
    }
    // Moves that did not fit in the packet stay at the front of the list and begin the next batch.
    drop_pending(used);
}

// Replays a remote player's batch in the server's past: rewind to the batch's start, apply its
// moves, answer with the position reached, then carry the entity forward to the present.
void netgame_handle_player_input(net_packet* p, const net_address& sender)
{
    if (!netgame_is_server()) return;
    net_player* r = netgame_find_player_by_address(sender);
    if (r == nullptr || r->local || r->settings == nullptr || r->owner == nullptr) return;
    entity* e = player_get_entity(r->owner);
    if (e == nullptr) return;
    net_move* records = Replay_records;
    int32_t count = 0;
    uint16_t stamp = 0;
    float start = 0.0f;
    while (!packet_at_end(p)) {
        net_move m{};
        // A cut record or a value that is not a number spoils the batch.
        if (!netgame_read_move(p, &m, &stamp, &start)) return;
        // The first record must bring the stamp and start time, since nothing after this can be
        // placed in time without them.
        if (count == 0 && !(m.flags & NET_MOVE_BATCH_HEADER)) return;
        // Records beyond the array's size are read but not kept, so a long packet cannot write
        // past Replay_records.
        if (count < NET_BATCH_MOVES) records[count++] = m;
        if (m.flags & NET_MOVE_BATCH_LAST) break;
    }
    if (count == 0) return;
    const float stamp_time = netgame_stamp_to_time(stamp, Level_time);
    // By its stamp, a batch must be later than the last accepted start and no later than the
    // server's present. Batches that arrive late or out of order are dropped here.
    if (!(stamp_time > r->settings->last_input_time) || stamp_time > Level_time) return;
    const float t0 = start > Level_time ? Level_time : start;
    r->settings->last_input_time = t0;
    r->lag = Level_time - t0;
    net_snapshot snap{};
    // The old state has to be fetched before the history from t0 on is dropped. It then goes back
    // in as the base on which the replayed states are stacked.
    if (!netgame_state_at(e, t0, &snap)) return;
    netgame_restore_snapshot(e, &snap);
    netgame_history_drop_from(e, t0);
    netgame_history_push(e, &snap, false);
    float summed = 0.0f, last_time = t0;
    for (int32_t i = 0; i < count; ++i) {
        net_move m = records[i];
        float end = t0 + summed + m.frame_time;
        // The replay may not run past the present. With t0 at 10.00, now at 10.05 and moves of
        // 0.03 s, the first ends at 10.03 and the second is cut to 0.02. A third gets zero time
        // and netgame_apply_move ignores it. Entries at the present are dropped first, so repeated
        // ends at that time do not pile up.
        if (end >= Level_time) {
            netgame_history_drop_from(e, Level_time);
            m.frame_time = Level_time - t0 - summed;
            end = Level_time;
        }
        // A move without positive time adds nothing, in line with netgame_apply_move, which skips
        // it.
        summed += m.frame_time > 0.0f ? m.frame_time : 0.0f;
        {
            netgame_sync_scope mode(NETSYNC_MODE_REPLAY);
            netgame_apply_move(r->owner, &m, true);
        }
        netgame_snapshot_of(e, &snap);
        // Level_time stands still during the replay, so the snapshot gets the replayed time by
        // hand.
        snap.time = end;
        netgame_history_push(e, &snap, false);
        last_time = end;
    }
    ++Netgame_counters.batches_replayed;
    net_packet answer;
    if (packet_begin(&answer, PKT_STATE_CORRECTION)) {
        // The answer goes out before the forward step below: the client compares it with the end
        // of that batch, not with where the server guesses the player is now. The stamp tells it
        // which batch is meant.
        packet_write_u16(&answer, stamp);
        packet_write_vector(&answer, &e->head.position);
        netgame_send_unreliable(r, &answer, 0);
    }
    // The time the batch did not cover is filled by moving on with the input reset. A batch ending
    // at 10.03 with the present at 10.05 leaves 0.02 s.
    if (Level_time > last_time) {
        netgame_sync_scope mode(NETSYNC_MODE_FORWARD);
        netgame_reset_input(e);
        obj_move_for_time(&e->head, Level_time - last_time, false, false);
    }
    netgame_snapshot_of(e, &snap);
    snap.time = Level_time;
    netgame_history_push(e, &snap, true);
}

void netgame_handle_state_correction(net_packet* p, const net_address&)
{
    if (!netgame_is_client()) return;
    const uint16_t stamp = packet_read_u16(p);
    vector3 position{};
    packet_read_vector(p, &position);
    if (packet_has_error(p) || !std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return;
    const net_player* r = netgame_local_record();
    entity* e = main_entity();
    if (r == nullptr || r->join_state != NETGAME_JOINED || e == nullptr || entity_is_dead(e)) return;
    const int32_t count = ring_count(&Net_input.batches);
    int32_t found = -1;
    // The search runs from the newest batch back because stamps repeat after 65.536 s. An answer
    // to a batch no longer kept is ignored.
    for (int32_t i = count - 1; i >= 0 && found < 0; --i)
        if (ring_at(&Net_input.batches, i)->stamp == stamp) found = i;
    if (found < 0) return;
    ++Netgame_counters.corrections;
    // The mode holds to the end of the function, so it covers the position change and the whole
    // replay.
    netgame_sync_scope mode(NETSYNC_MODE_RECONCILE);
    obj_set_position(&e->head, &position);
    obj_move_for_time(&e->head, 0.0f, false, false);
    // The first move made after the answered batch holds the client's state at the moment the
    // server's position belongs to. It comes from the next batch, or else from the pending moves;
    // with neither there is nothing to restore or replay.
    const net_move* next = found + 1 < count ? &ring_at(&Net_input.batches, found + 1)->moves[0]
                           : Net_input.pending_count > 0 ? &Net_input.pending[0]
                                                         : nullptr;
    if (next != nullptr) {
        entity_state_restore(e, &next->state);
        // The position is set again after the restore, so the server's value stands whatever the
        // saved state holds. The previous position follows it, so the correction does not look
        // like movement.
        obj_set_position(&e->head, &position);
        e->head.previous_position = position;
    }
    for (int32_t i = found + 1; i < count; ++i) {
        const net_batch* b = ring_at(&Net_input.batches, i);
        for (int32_t k = 0; k < b->count; ++k) netgame_apply_move(Main_player, &b->moves[k], true);
    }
    // Pending moves are newer than any batch, so they come last. They are replayed but not
    // removed, as they still have to be sent.
    for (int32_t k = 0; k < Net_input.pending_count; ++k) netgame_apply_move(Main_player, &Net_input.pending[k], true);
}
