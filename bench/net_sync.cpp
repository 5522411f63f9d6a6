// Replication hot paths, all linear scans from the oldest record: a history find and a state at
// 0.1 s back on a full 6001-snapshot history (the move itself is a stand-in that only carries the
// body along, so the figure is the scan and the copies), interpolating 32 entities on full
// 2001-record state rings, and the memory one player entity's rings take on a server.
#include <benchmark/benchmark.h>

#include "entities/entity.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "objects/object_frame.h"

#include <memory>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 60.0f;

int32_t carry_along(game_object* obj, float time, bool, bool)
{
    obj->position.x += obj->physics.velocity.x * time;
    return 0;
}

struct session {
    std::vector<std::unique_ptr<entity>> bodies;
    explicit session(int32_t count)
    {
        netgame_set_role(NETGAME_ROLE_SERVER);
        Netgame_move_for_time = carry_along;
        for (int32_t i = 0; i < count; ++i) {
            auto e = std::make_unique<entity>();
            e->head.handle = 0x10000 | (i + 1);
            e->head.type = OBJ_ENTITY;
            netgame_attach_rings(e.get());
            bodies.push_back(std::move(e));
        }
    }
    ~session()
    {
        netgame_shutdown();
        Netgame_move_for_time = obj_move_for_time;
    }
    float fill_history(entity* e)
    {
        net_snapshot s{};
        s.move.state.velocity = {1, 0, 0};
        for (int32_t i = 0; i < NETSYNC_HISTORY_SLOTS - 1; ++i) {
            s.time = static_cast<float>(i) * STEP;
            netgame_history_push(e, &s, false);
        }
        return s.time;
    }
    float fill_states(entity* e)
    {
        net_state r{};
        for (int32_t i = 0; i < NETSYNC_STATE_SLOTS - 1; ++i) {
            r.time = static_cast<float>(i) * 0.05f;
            r.position = {r.time, 0, 0};
            netgame_state_push(e, &r);
        }
        return r.time;
    }
};

void BM_HistoryFindFullRing(benchmark::State& state)
{
    session s(1);
    entity* e = s.bodies[0].get();
    const float newest = s.fill_history(e);
    for (auto _ : state) benchmark::DoNotOptimize(netgame_history_find(e, newest - 0.1f));
}
BENCHMARK(BM_HistoryFindFullRing);

void BM_StateAtTenthOfASecondBack(benchmark::State& state)
{
    session s(1);
    entity* e = s.bodies[0].get();
    // Between two snapshots, so every call re-runs the body from the one before.
    const float at = s.fill_history(e) - 0.1f - STEP * 0.5f;
    net_snapshot out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(netgame_state_at(e, at, &out));
        benchmark::DoNotOptimize(out.move.state.position.x);
    }
}
BENCHMARK(BM_StateAtTenthOfASecondBack);

void BM_InterpolateThirtyTwoEntities(benchmark::State& state)
{
    session s(32);
    float newest = 0.0f;
    for (auto& e : s.bodies) newest = s.fill_states(e.get());
    const float at = newest - 0.1f + 0.01f;
    net_state out;
    for (auto _ : state) {
        for (auto& e : s.bodies) {
            netgame_state_interpolate(e.get(), at, &out);
            benchmark::DoNotOptimize(out.position.x);
        }
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_InterpolateThirtyTwoEntities);

void BM_BytesPerPlayerEntity(benchmark::State& state)
{
    session s(1);
    const net_entity_sync* rec = netgame_sync_of(s.bodies[0].get());
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = static_cast<int64_t>(sizeof(net_entity_sync)) +
                static_cast<int64_t>(sizeof(net_snapshot)) * rec->history.capacity +
                static_cast<int64_t>(sizeof(net_state)) * rec->states.capacity;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["snapshot_bytes"] = static_cast<double>(sizeof(net_snapshot));
    state.counters["state_bytes"] = static_cast<double>(sizeof(net_state));
}
BENCHMARK(BM_BytesPerPlayerEntity);

}  // namespace
