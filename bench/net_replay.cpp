// The server's answer to one input batch of 31 records (a whole packet): the rewind to the
// batch's start, the replay of every record through the movement code, the correction and the
// catch-up, for one walker in a box room (per batch).
#include <benchmark/benchmark.h>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/net_input.h"
#include "multiplayer/net_packet.h"
#include "multiplayer/net_spawn.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "world/room.h"

#include <vector>

namespace {

// start is the level time at which the batch begins. Every record is written with this same start
// and the stamp made from it.
std::vector<uint8_t> batch_packet(float start)
{
    net_packet p;
    packet_begin(&p, PKT_PLAYER_INPUT);
    for (int i = 0; i < NET_PACKET_MOVES; ++i) {
        // Value-initialised, so flags is 0 before the bits below are added.
        net_move m{};
        m.frame_time = 0.016f;
        // Odd records add a sideways 0.5 to the forward 1, so the input changes from one record to
        // the next.
        m.move = {i % 2 ? 0.5f : 0.0f, 0, 1};
        m.view[0] = 0.01f * static_cast<float>(i);
        // The first record alone carries the header flag and the last alone the end flag.
        if (i == 0) m.flags |= NET_MOVE_BATCH_HEADER;
        if (i + 1 == NET_PACKET_MOVES) m.flags |= NET_MOVE_BATCH_LAST;
        netgame_write_move(&p, &m, netgame_batch_stamp(start), start);
    }
    packet_finish(&p);
    // The bytes are copied out because the packet is a local.
    return std::vector<uint8_t>(packet_data(&p), packet_data(&p) + packet_total_length(&p));
}

void BM_NetReplayWholeBatch(benchmark::State& state)
{
    timestamp_reset_clocks();
    obj_scene scene;
    g_room* room = scene.box_room({-500, -10, -500}, {500, 10, 500});
    // The entity keeps a pointer to this local, so it has to stay in place while batches are
    // replayed.
    entity_class cls{};
    cls.flags = ECF_WALK | ECF_HUMANOID;
    packet_fill_directions();
    netgame_register_sync_handlers();
    netgame_set_role(NETGAME_ROLE_SERVER);
    net_player* r = netgame_add_record();
    r->address = {0x7F000001u, 4999};
    r->join_state = NETGAME_JOINED;
    r->settings = new net_settings{0.0f, 20, 0.0f};
    r->owner = player_create(false);
    auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {0, 0.5f, 0}, 0.4f, PF_COLLIDE, 80.0f, room));
    e->cls = &cls;
    e->head.life = 100.0f;
    // The link runs both ways: the player holds the entity's handle, the entity holds the player's
    // pointer.
    r->owner->entity_handle = e->head.handle;
    e->owner = r->owner;
    // The rings come before netgame_history_push, which stores into them.
    netgame_attach_rings(e);
    Level_time = 10.0f;
    Frametime = 0.016f;
    // One snapshot taken at level time 10 gives the first batch, which starts at 10.004, an
    // earlier state to rewind to.
    net_snapshot s{};
    netgame_snapshot_of(e, &s);
    netgame_history_push(e, &s, false);
    for (auto _ : state) {
        // 31 records of 0.016 s make 0.496 s, so each batch ends at the current level time. The
        // first covers 10.004 to 10.5, and the next starts 0.004 s after that.
        Level_time += 0.5f;
        const std::vector<uint8_t> bytes = batch_packet(Level_time - 0.496f);
        netgame_split_datagram(bytes.data(), static_cast<int32_t>(bytes.size()), r->address);
    }
    state.counters["replayed"] = static_cast<double>(Netgame_counters.batches_replayed);
    netgame_detach_rings(e);
    netgame_shutdown();
}
BENCHMARK(BM_NetReplayWholeBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
