// One hit-scan shot through a room of 127 entities: past all of them to the far wall (the
// stepped level pass and every entity's box test), and onto the one standing in the line.
#include <benchmark/benchmark.h>

#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "player_weapons/hitscan.h"
#include "tests/objects/scene.cpp"
#include "tests/objects/scene.h"

namespace {

struct shot_room {
    obj_scene scene;
    entity_class cls{};
    entity* shooter = nullptr;
    entity* in_line = nullptr;

    shot_room()
    {
        g_room* room = scene.box_room({-100, -10, -100}, {100, 10, 100});
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.box_min = {0.5f, 0.0f, 0.5f};
        cls.box_max = {0.5f, 2.0f, 0.5f};
        // 125 guards in rows either side of the line of fire, and one on it at the far end.
        for (int i = 0; i < 125; ++i) {
            const float side = (i % 2 == 0 ? 1.0f : -1.0f) * (3.0f + static_cast<float>(i % 6));
            add(room, {side, 0, -90.0f + static_cast<float>(i / 6) * 8.0f});
        }
        in_line = add(room, {0, 0, 80});
        shooter = add(room, {0, 0, -95});
        in_line->head.flags |= OF_HIDDEN;
    }
    entity* add(g_room* room, const vector3& at)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 0.0f, room));
        e->cls = &cls;
        e->head.team = 1;
        return e;
    }
};

void shoot(benchmark::State& state, bool hit)
{
    shot_room r;
    r.in_line->head.flags = hit ? r.in_line->head.flags & ~OF_HIDDEN : r.in_line->head.flags | OF_HIDDEN;
    matrix3 ahead;
    matrix_identity(&ahead);
    const vector3 start{0, 1, -95};
    for (auto _ : state) {
        collide_hit h;
        g_solid* solid = nullptr;
        vector3 end;
        gun_trace_shot(nullptr, r.shooter, &start, &ahead, &h, &solid, &end, SHOT_RANGE, OBJ_HANDLE_NONE);
        benchmark::DoNotOptimize(end);
        if ((h.object == r.in_line->head.handle) != hit) state.SkipWithError("the shot ended elsewhere");
    }
}

void BM_ShotPast127Entities(benchmark::State& state) { shoot(state, false); }
void BM_ShotOntoTheLastOf127Entities(benchmark::State& state) { shoot(state, true); }

}  // namespace

BENCHMARK(BM_ShotPast127Entities);
BENCHMARK(BM_ShotOntoTheLastOf127Entities);
