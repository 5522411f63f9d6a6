// One railgun shot down a line of rooms: the level pass, the walk over every room the 500-unit
// sweep enters and the test of each character in them, for 16, 64 and 256 rooms with 0, 8 and
// 32 characters a room, as many as the entity pool's 128 allow (also 1 and 7 a room), of
// box-tested classes. (Classes hit through a static mesh need a graphics device to build their
// mesh, which the benchmarks do not open.)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.cpp"
#include "tests/objects/scene.h"
#include "weapons/railgun.h"

namespace {

struct rail_line {
    obj_scene scene;
    entity_class cls{};
    entity* shooter = nullptr;

    rail_line(int rooms, int per_room)
    {
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.box_min = {0.5f, 0.0f, 0.5f};
        cls.box_max = {0.5f, 2.0f, 0.5f};
        // The rooms fill the 480 units ahead; half of each room's characters stand on the line
        // of fire, half beside it. Nobody dies, so every shot does the same work.
        const float length = 480.0f / static_cast<float>(rooms);
        for (int r = 0; r < rooms; ++r) {
            const float z0 = 10.0f + length * static_cast<float>(r);
            g_room* room = scene.box_room({-20, -5, z0}, {20, 5, z0 + length});
            for (int i = 0; i < per_room; ++i) {
                const float x = i % 2 == 0 ? 0.0f : 2.0f + static_cast<float>(i % 16);
                entity* e = add(room, {x, -4.0f, z0 + length * (static_cast<float>(i) + 0.5f) / per_room});
                if (e == nullptr) return;
            }
        }
        g_room* first = scene.box_room({-20, -5, 0}, {20, 5, 10});
        shooter = add(first, {0, -4, 2});
        shooter->entity_flags |= EF_NEVER_MISSES;
    }
    entity* add(g_room* room, const vector3& at)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 0.0f, room));
        if (e == nullptr) return nullptr;
        e->cls = &cls;
        e->head.team = 1;
        e->head.life = 1e30f;
        e->max_life[0] = 1e30f;
        return e;
    }
};

void BM_RailTrace(benchmark::State& state)
{
    // The entity pool holds 128 characters, the shooter among them.
    if (state.range(0) * state.range(1) > OBJ_ENTITY_POOL_SIZE - 1) {
        state.SkipWithError("more characters than the entity pool holds");
        return;
    }
    rail_line line(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    matrix3 ahead;
    matrix_identity(&ahead);
    const vector3 start{0, -3, 2};
    const float damage = 500.0f;
    const int32_t ammo = AT_SLUGS;
    const shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
    for (auto _ : state) benchmark::DoNotOptimize(railgun_trace(nullptr, &start, &ahead, line.shooter, &info));
    state.counters["rooms"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_RailTrace)
    ->ArgNames({"rooms", "per_room"})
    ->ArgsProduct({{16, 64, 256}, {0, 1, 7, 32}})
    ->Unit(benchmark::kMicrosecond);
