// 64 AI characters holding glocks, each firing once a frame through the AI's fire-once, for
// 600 frames: the family's update, its shots through the hit-scan path and the reloads.
#include <benchmark/benchmark.h>

#include "core/timer.h"
#include "entities/entity.h"
#include "models/static_mesh.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"

namespace {

void glock_holders(benchmark::State& state)
{
    obj_scene scene;
    g_room* room = scene.box_room({-100, -10, -100}, {100, 10, 100});
    timestamp_reset_clocks();
    Frametime = 0.016f;
    entity_ring_reset();
    weapon_init();
    weapon_level_reset();
    static k3d_mesh hand{};  // a body without tags: shots start at the holder
    gun* guns[64];
    for (int i = 0; i < 64; ++i) {
        const vector3 at{static_cast<float>(i % 8) * 3.0f - 12.0f, 0, static_cast<float>(i / 8) * 3.0f - 12.0f};
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room));
        e->head.mesh = &hand;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        matrix_identity(&e->eye_orientation);
        e->ammo[AT_SMALL_ROUNDS] = 1000000;
        guns[i] = gun_alloc(WT_GLOCK, e->head.handle, -1, false, -1);
        e->current_gun = guns[i];
        guns[i]->state = GUN_IDLE;
    }
    for (auto _ : state) {
        for (int frame = 0; frame < 600; ++frame) {
            timestamp_advance_clocks(16, 16);
            ++Render_frame_number;
            for (gun* g : guns) {
                g->gun_fire_once(0, 0);
                g->gun_process();
            }
        }
        benchmark::DoNotOptimize(guns[0]->gun_get_clip());
    }
    state.SetItemsProcessed(state.iterations() * 600 * 64);
    for (gun* g : guns) gun_free(g);
    entity_ring_reset();
}
BENCHMARK(glock_holders)->Unit(benchmark::kMillisecond);

}  // namespace
