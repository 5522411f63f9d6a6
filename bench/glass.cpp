// Breakable glass: a 4 x 4 pane cut into its 225 shards (the grid's cap), with the pane put back
// each time; and the flight of 225 shards, one frame step over all of them flying.
#include <benchmark/benchmark.h>

#include "core/matrix.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/glass_shards.h"
#include "effects/glass_shatter.h"
#include "objects/physics.h"
#include "tools/kit/solid_builder.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

struct glass_level {
    g_solid* solid = g_solid_alloc();
    g_room* hall;
    g_room* pane;
    g_face* front = nullptr;

    glass_level()
    {
        Level_state.static_solid = solid;
        const vector3 lo = {-10, 0, -10}, hi = {10, 10, 10};
        hall = g_room_alloc_box(solid, &lo, &hi);
        const vector3 c = {0, 5, 0};
        const vector3 room_quads[6][4] = {
            {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {{-10, 10, -10}, {-10, 10, 10}, {10, 10, 10}, {10, 10, -10}},
            {{-10, 0, -10}, {-10, 0, 10}, {-10, 10, 10}, {-10, 10, -10}}, {{10, 0, -10}, {10, 10, -10}, {10, 10, 10}, {10, 0, 10}},
            {{-10, 0, -10}, {-10, 10, -10}, {10, 10, -10}, {10, 0, -10}}, {{-10, 0, 10}, {10, 0, 10}, {10, 10, 10}, {-10, 10, 10}},
        };
        for (const auto& q : room_quads) kit_solid_face(solid, hall, q, 4, &c);
        g_solid_update_box(solid);
        g_room_build_bbox_tree(hall);
        const vector3 plo = {-2, 1, 0}, phi = {2, 5, 0.1f};
        pane = g_room_alloc_box(solid, &plo, &phi);
        g_room_set_detail(pane, solid, true);
        pane->flags |= G_ROOM_GLASS;
        g_room_list_add(&hall->child_rooms, pane);
        const vector3 q[4] = {{-2, 1, 0}, {-2, 5, 0}, {2, 5, 0}, {2, 1, 0}};
        const vector3 toward = {0, 3, -5};
        front = kit_solid_face(solid, pane, q, 4, &toward);
        g_room_build_bbox_tree(pane);
        timestamp_reset_clocks();
        zq2::srand(3);
        physics_set_gravity(15.0f);
        Frametime = 1.0f / 60.0f;
        glass_init();
    }
    ~glass_level()
    {
        glass_init();
        Level_state.static_solid = nullptr;
        g_solid_free(solid);
    }
};

void BM_GlassCut225(benchmark::State& state)
{
    glass_level level;
    const vector3 hit = {0, 3, 0}, ahead = {0, 0, 1};
    for (auto _ : state) {
        glass_init();  // the pane whole again, the pool empty
        benchmark::DoNotOptimize(glass_shatter_face(level.front, &hit, &ahead, 60.0f));
    }
    state.counters["shards"] = glass_shards_in_use();
}
BENCHMARK(BM_GlassCut225);

void BM_GlassFlight225(benchmark::State& state)
{
    glass_level level;
    const vector3 hit = {0, 3, -0.5f};
    glass_shatter_face_radial(level.front, &hit, 60.0f);  // no shard hangs
    for (auto _ : state) {
        // Time stands still, so every shard keeps flying for as long as this runs.
        glass_shard_frame();
    }
    state.counters["shards"] = glass_shards_in_use();
    state.SetItemsProcessed(state.iterations() * glass_shards_in_use());
}
BENCHMARK(BM_GlassFlight225);

}  // namespace
