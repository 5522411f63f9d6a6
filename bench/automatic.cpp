// 8, 32 and 64 AI characters holding machine pistols or heavy machine guns with the trigger
// held, for 600 frames, spread over a level of 32 rooms: the automatic core's update, a round
// every 150 ms, every second one traced through the hit-scan path, tracers and reloads.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/timer.h"
#include "entities/entity.h"
#include "models/static_mesh.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"

namespace {

void automatic_holders(benchmark::State& state)
{
    const int32_t type = static_cast<int32_t>(state.range(0));
    const int32_t holders = static_cast<int32_t>(state.range(1));
    obj_scene scene;
    g_room* rooms[32];
    for (int i = 0; i < 16; ++i) scene.room_pair({0.0f, 0.0f, static_cast<float>(i) * 12.0f}, &rooms[2 * i]);
    timestamp_reset_clocks();
    Frametime = 0.016f;
    entity_ring_reset();
    weapon_init();
    weapon_level_reset();
    static k3d_mesh hand{};  // a body without tags: rounds start at the holder
    std::vector<gun*> guns;
    for (int i = 0; i < holders; ++i) {
        g_room* room = rooms[i % 32];
        const vector3 at{(i % 64 < 32 ? 5.0f : 15.0f) - 2.0f + static_cast<float>(i / 32) * 4.0f, 0.0f,
                         static_cast<float>((i % 32) / 2) * 12.0f + 5.0f};
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room));
        e->head.mesh = &hand;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        matrix_identity(&e->eye_orientation);
        e->ammo[type == WT_HMG ? AT_LARGE_ROUNDS : AT_SMALL_ROUNDS] = 1000000;
        gun* g = gun_alloc(type, e->head.handle, -1, false, -1);
        e->current_gun = g;
        g->state = GUN_IDLE;
        guns.push_back(g);
    }
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame) {
            timestamp_advance_clocks(16, 16);
            ++Render_frame_number;
            for (gun* g : guns) {
                g->gun_fire_pressed(0);
                g->gun_process();
            }
        }
        benchmark::DoNotOptimize(guns[0]->gun_get_clip());
    }
    state.SetItemsProcessed(state.iterations() * 600 * holders);
    for (gun* g : guns) gun_free(g);
    entity_ring_reset();
}
BENCHMARK(automatic_holders)
    ->ArgNames({"type", "holders"})
    ->ArgsProduct({{WT_MP, WT_HMG}, {8, 32, 64}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
