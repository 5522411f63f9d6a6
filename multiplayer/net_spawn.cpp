// Network spawns, the join burst's entities, state lists and the per-frame update of remote players.
#include "multiplayer/net_spawn.h"

#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/multi_spawn.h"
#include "multiplayer/multi_table.h"
#include "multiplayer/net_input.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "multiplayer/respawn_points.h"
#include "objects/object.h"
#include "objects/object_frame.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/room.h"

#include <cmath>
#include <cstring>

// Entries 0 to count - 1 are in use, in order of arrival. netgame_handle_player_spawn appends and
// netgame_spawn_queue_step removes, closing the gap each time.
net_spawn_queue Net_spawn_queue;

namespace {

entity* entity_of(const net_player* r) { return r != nullptr && r->owner != nullptr ? player_get_entity(r->owner) : nullptr; }

// Floats off the wire can be NaN or infinite, and one such value would spread through positions
// and physics. The handlers test with this before they use a vector.
bool finite3(const vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite_matrix(const matrix3& m) { return finite3(m.right) && finite3(m.up) && finite3(m.forward); }

// Moved for no time with no input: contacts and room as at rest.
void settle(entity* e)
{
    // The mode must be on the stack before the move, because the object code reads its sync flags
    // from the top word.
    netgame_sync_scope mode(NETSYNC_MODE_FORWARD);
    netgame_reset_input(e);
    obj_move_for_time(&e->head, 0.0f, false, false);
}

// Both places are searched because a handle enters the id map only once its entity has been made.
// Until then the queue entry is the only trace of it.
bool spawn_known(uint32_t server_handle)
{
    if (netid_find(static_cast<int32_t>(server_handle)) != -1) return true;
    for (int32_t i = 0; i < Net_spawn_queue.count; ++i)
        if (Net_spawn_queue.entries[i].server_handle == server_handle) return true;
    return false;
}

// The fields add up to NET_STATE_RECORD_BYTES: handle 4, time 4, flags 2, position 12, velocity
// 12, direction 2, yaw 4 and pitch 4 make 44. Change the constant and read_state together with
// this. The flag words and timers are not sent.
bool write_state(net_packet* p, uint32_t handle, const net_state* s)
{
    packet_write_u32(p, handle);
    packet_write_float(p, s->time);
    packet_write_u16(p, s->flags);
    packet_write_vector(p, &s->position);
    packet_write_vector(p, &s->velocity);
    packet_write_scaled8(p, s->direction.x, 1.0f);
    packet_write_scaled8(p, s->direction.z, 1.0f);
    packet_write_float(p, s->yaw);
    return packet_write_float(p, s->pitch);
}

// Reads the fields in the order write_state puts them, after the caller has taken the handle. The
// record starts out cleared, so spare lacks NET_STATE_HAS_EXTRA and the missing flag words are not
// taken for real ones.
bool read_state(net_packet* p, net_state* s)
{
    *s = net_state{};
    s->time = packet_read_float(p);
    s->flags = packet_read_u16(p);
    packet_read_vector(p, &s->position);
    packet_read_vector(p, &s->velocity);
    s->direction.x = packet_read_scaled8(p, 1.0f);
    s->direction.z = packet_read_scaled8(p, 1.0f);
    s->yaw = packet_read_float(p);
    s->pitch = packet_read_float(p);
    return !packet_has_error(p);
}

// A joined player without an entity comes in at a respawn point, and every other game hears of it.
void respawn_player(net_player* r)
{
    player* pl = r->owner;
    // A request repeated while the entity exists does nothing, so a player cannot get two.
    if (player_get_entity(pl) != nullptr) return;
    vector3 at{};
    matrix3 orient{};
    multi_find_spawn_point(pl->team, &at, &orient, false);
    // The character number is used as an index, so one out of range falls back to 0, and the
    // correction is kept in the player's settings.
    if (pl->settings.multiplayer_character < 0 || pl->settings.multiplayer_character >= multi_character_count())
        pl->settings.multiplayer_character = 0;
    entity* e = netgame_spawn_entity(pl, multi_character_class(pl->settings.multiplayer_character), &at, &orient);
    if (e == nullptr) return;
    net_entity_sync* sync = netgame_sync_of(e);
    if (sync != nullptr) sync->flags |= NETSYNC_SPAWN_FIRST;
    // The order matters: settling finds the contacts and room that the snapshot then copies, and
    // the rings must be attached before a snapshot can be pushed into them.
    settle(e);
    netgame_attach_rings(e);
    net_snapshot snap{};
    netgame_snapshot_of(e, &snap);
    snap.move.frame_time = 0.0f;
    // Pushed as not extrapolated. It is the first entry of the history, and the server's
    // extrapolation and snapshot_to_send both start from there.
    netgame_history_push(e, &snap, false);
    net_packet out;
    if (packet_begin(&out, PKT_PLAYER_SPAWN) && netgame_write_player_spawn(e, &out))
        netgame_send_unreliable_all(&out, NETGAME_SEND_NOT_LOCAL);
}

}  // namespace

void netgame_request_respawn()
{
    net_player* r = netgame_local_record();
    if (r == nullptr || r->join_state != NETGAME_JOINED || Main_player == nullptr) return;
    // Only a player without an entity asks.
    if (player_get_entity(Main_player) != nullptr) return;
    // The host is its own server.
    if (netgame_is_server()) {
        // The host makes its entity directly, with no packet to itself.
        if (r->owner == Main_player) respawn_player(r);
        return;
    }
    if (!netgame_is_client()) return;
    net_packet p;
    if (packet_begin(&p, PKT_RESPAWN_REQUEST)) netgame_send_reliable(r, &p, 0);
}

entity* netgame_spawn_entity(player* p, int32_t entity_class, const vector3* position, const matrix3* orientation)
{
    if (p == nullptr) return nullptr;
    // The character is loaded before player_spawn makes an entity of its class.
    multi_load_character(entity_class);
    entity* e = player_spawn(p, entity_class, position, orientation);
    if (e == nullptr) return nullptr;
    if (Level_state.static_solid != nullptr)
        obj_set_room(&e->head, g_solid_find_room(Level_state.static_solid, nullptr, &e->head.position, &e->head.position));
    // Whatever weapons the class came with are removed, and the current gun is cleared so that it
    // cannot refer to one of them. The player then holds just the spawn weapon, which must be
    // given before the best weapon is selected.
    entity_free_weapons(e);
    e->current_gun = nullptr;
    player_give_gun(p, NET_SPAWN_WEAPON, NET_SPAWN_ROUNDS, 0);
    player_select_best_weapon(p);
    e->head.team = 3;
    return e;
}

void netgame_handle_respawn_request(net_packet*, const net_address& sender)
{
    if (!netgame_is_server()) return;
    // The player is found by the sender's address alone; nothing in the payload is read, so a
    // client can ask only for itself. The host's own record is turned away because
    // netgame_request_respawn serves it directly.
    net_player* r = netgame_find_player_by_address(sender);
    if (r == nullptr || r->local || r->join_state != NETGAME_JOINED || r->owner == nullptr) return;
    respawn_player(r);
}

// The order of the fields is the wire format and must match netgame_handle_player_spawn. Both a
// fresh respawn and the join burst use it.
bool netgame_write_player_spawn(const entity* e, net_packet* p)
{
    const player* owner = netgame_player_of_entity(&e->head);
    // An entity without an owning player is sent with id -1.
    packet_write_s8(p, static_cast<int8_t>(owner != nullptr ? owner->net_id : -1));
    packet_write_u8(p, static_cast<uint8_t>(e->class_index));
    packet_write_u32(p, static_cast<uint32_t>(e->head.handle));
    packet_write_u32(p, static_cast<uint32_t>(e->head.host));
    packet_write_vector(p, &e->head.position);
    packet_write_matrix(p, &e->head.orientation);
    // The time is that of writing, not of the entity's creation. In the join burst it therefore
    // belongs to the position sent with it.
    return packet_write_float(p, Level_time);
}

void netgame_handle_player_spawn(net_packet* p, const net_address&)
{
    const net_player* r = netgame_local_record();
    if (!netgame_is_client() || r == nullptr) return;
    net_spawn_entry in{};
    in.player_id = packet_read_s8(p);
    in.entity_class = packet_read_u8(p);
    in.server_handle = packet_read_u32(p);
    in.server_parent = packet_read_u32(p);
    packet_read_vector(p, &in.position);
    packet_read_matrix(p, &in.orientation);
    const float time = packet_read_float(p);
    // All fields are read first and checked once, before anything is queued; a short packet or a
    // non-finite value drops the whole spawn.
    if (packet_has_error(p) || !finite3(in.position) || !finite_matrix(in.orientation) || !std::isfinite(time)) return;
    // The class is an index into the class table. It was read as an unsigned byte, so only the
    // upper bound needs a test.
    if (in.entity_class >= Entity_class_count) return;
    // A duplicated datagram must not make a second entity.
    if (spawn_known(in.server_handle) || Net_spawn_queue.count >= NET_SPAWN_QUEUE_SIZE) return;
    const bool own = Main_player != nullptr && in.player_id == Main_player->net_id;
    in.time = own ? time : time - r->push_latency;
    Net_spawn_queue.entries[Net_spawn_queue.count++] = in;
}

void netgame_spawn_queue_step()
{
    net_spawn_queue& q = Net_spawn_queue;
    // The index moves on only past entries that are not yet due. After a removal the next entry
    // slides into place i and is looked at in the same pass.
    for (int32_t i = 0; i < q.count;) {
        if (q.entries[i].time > Level_time) {
            ++i;
            continue;
        }
        // Copied first, because the memmove overwrites the slot. With 3 entries and i = 1, one
        // entry moves down; for the last entry the size is 0.
        const net_spawn_entry in = q.entries[i];
        std::memmove(&q.entries[i], &q.entries[i + 1], sizeof(net_spawn_entry) * (q.count - i - 1));
        --q.count;
        player* pl = netgame_player_by_id(in.player_id);
        // The entry has already left the queue, so a spawn whose player or entity is lacking is
        // dropped and not tried again.
        if (pl == nullptr) continue;
        entity* e = netgame_spawn_entity(pl, in.entity_class, &in.position, &in.orientation);
        if (e == nullptr) continue;
        settle(e);
        {
            netgame_sync_scope mode(NETSYNC_MODE_CLIENT_SPAWN);
            netgame_reset_input(e);
            // Catches up the time since the spawn: an entry timed 12.00 and taken at 12.03 moves
            // for 0.03 s. The due test above keeps this from being negative.
            obj_move_for_time(&e->head, Level_time - in.time, false, false);
        }
        const bool main = pl == Main_player;
        if (main) {
            // The local player's input starts afresh with the new entity.
            netgame_input_reset();
            net_player* r = netgame_local_record();
            if (r != nullptr && r->settings != nullptr) r->settings->level_time = Level_time;
        }
        // From here on state lists can find the entity by the server's handle, and spawn_known
        // refuses a repeat of the spawn.
        netid_add(e, static_cast<int32_t>(in.server_handle));
        e->head.flags |= OF_LOCAL_SIM;
        if (net_entity_sync* sync = netgame_sync_of(e)) sync->flags |= NETSYNC_SPAWN_FIRST;
        // Other players' entities are driven from state records and need a ring to hold them. The
        // player's own entity gets none here.
        if (!main) netgame_attach_rings(e);
    }
}

// One reliable packet per entity that belongs to a player; other entities in the ring are passed
// over.
void netgame_send_entities(net_player* to)
{
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (netgame_player_of_entity(&e->head) == nullptr) continue;
        net_packet p;
        if (packet_begin(&p, PKT_PLAYER_SPAWN) && netgame_write_player_spawn(e, &p)) netgame_send_reliable(to, &p, 0);
    }
}

void netgame_send_state_lists()
{
    if (!netgame_is_server()) return;
    for (int32_t i = 0; i < netgame_player_count(); ++i) {
        net_player* to = netgame_player_at(i);
        const entity* own = entity_of(to);
        if (to->local || to->join_state != NETGAME_JOINED || own == nullptr || entity_is_dead(own)) continue;
        // A timer that was never set counts as due, so the first list goes out at once.
        if (timestamp_valid(to->timer) && !timestamp_elapsed(to->timer)) continue;
        // Set before any record is looked for, so a pass that finds nothing new also waits a full
        // interval.
        timestamp_set(to->timer, to->update_interval);
        net_packet p;
        if (!packet_begin(&p, PKT_ENTITY_STATE_LIST)) return;
        int32_t written = 0;
        for (int32_t k = 0; k < netgame_player_count(); ++k) {
            net_player* other = netgame_player_at(k);
            entity* e = entity_of(other);
            if (other == to || other->join_state != NETGAME_JOINED || e == nullptr) continue;
            net_state* s = netgame_state_newest(e);
            // The sent marks are indexed by the recipient's place i in the player list, not by the
            // place k of the player described. Each record goes to a recipient at most once; if it
            // is lost, a newer one takes its place.
            if (s == nullptr || net_state_sent_to(s, i)) continue;
            // Whole records only, with room for the closing word; the rest wait for the next list.
            if (packet_room(&p) < NET_STATE_RECORD_BYTES + 4) break;
            // A 511-byte packet less its header leaves 508 bytes. Eleven records take 484, and the
            // 24 left fail the test for 48, so a list holds at most eleven.
            write_state(&p, static_cast<uint32_t>(e->head.handle), s);
            net_state_mark_sent(s, i);
            ++written;
        }
        if (written == 0) continue;
        // A zero handle closes the list; the reader stops there.
        packet_write_u32(&p, 0);
        netgame_send_unreliable(to, &p, NETGAME_SEND_JOINED_ONLY);
    }
}

void netgame_handle_entity_state_list(net_packet* p, const net_address&)
{
    if (!netgame_is_client()) return;
    ++Netgame_counters.state_lists;
    while (!packet_at_end(p)) {
        const uint32_t handle = packet_read_u32(p);
        // Stops at the closing zero or at a failed read, since the cursor can no longer be relied
        // on after an error.
        if (handle == 0 || packet_has_error(p)) return;
        net_state s;
        if (!read_state(p, &s)) return;
        // Only this record is skipped: the cursor already stands at the next one, so the rest of
        // the list can still be read.
        if (!std::isfinite(s.time) || !finite3(s.position) || !finite3(s.velocity)) continue;
        // A handle not in the id map, such as that of a spawn still queued, gives no entity and
        // its record is dropped.
        entity* e = entity_from_handle(netid_find(static_cast<int32_t>(handle)));
        if (e != nullptr) netgame_state_push(e, &s);
    }
}

void netgame_update_remote_player(player* p)
{
    if (!netgame_is_networked() || p == nullptr) return;
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    if (e->head.character != nullptr) entity_update_stance_spheres(e);
    player_switch_progress(p);
    // An elapsed timer is invalidated, so it reads as unset from then on.
    if (timestamp_valid(p->emp_time) && timestamp_elapsed(p->emp_time)) timestamp_invalidate(p->emp_time);
    // The player's setting is copied into the physics flags at each update, so a change made on
    // the entity alone does not last.
    if (p->world_collision) e->head.physics.flags |= PF_COLLIDE_WORLD;
    else e->head.physics.flags &= ~PF_COLLIDE_WORLD;
}

void netgame_register_sync_handlers()
{
    packet_set_handler(PKT_RESPAWN_REQUEST, netgame_handle_respawn_request);
    packet_set_handler(PKT_PLAYER_SPAWN, netgame_handle_player_spawn);
    packet_set_handler(PKT_PLAYER_INPUT, netgame_handle_player_input);
    packet_set_handler(PKT_STATE_CORRECTION, netgame_handle_state_correction);
    packet_set_handler(PKT_ENTITY_STATE_LIST, netgame_handle_entity_state_list);
}
