// The autoaim step of four local players among 64 entities, 10 of them candidates in front of
// each player: all candidates visible, and all behind a wall (every eye line tested).
#include <benchmark/benchmark.h>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"

namespace {

void autoaim_frame(benchmark::State& state, bool occluded)
{
    obj_scene scene;
    g_room* room = scene.box_room({-100, -10, -100}, {100, 10, 100});
    if (occluded) scene.wall(room, {-50, -10, 4}, {50, 10, 5});
    timestamp_reset_clocks();
    Frametime = 0.016f;
    entity_ring_reset();
    weapon_init();
    static entity_class humanoid{};
    humanoid.flags = ECF_HUMANOID;
    humanoid.box_min = {0.3f, 0.0f, 0.3f};
    humanoid.box_max = {0.3f, 1.8f, 0.3f};
    auto make = [&](const vector3& at, int32_t team) {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room));
        e->cls = &humanoid;
        e->head.team = team;
        e->head.flags |= OF_COLLIDABLE;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        matrix_identity(&e->eye_orientation);
        return e;
    };
    player* players[4];
    gun* guns[4];
    for (int i = 0; i < 4; ++i) {
        entity* e = make({static_cast<float>(i) * 0.2f - 0.3f, 0, 0}, 2);
        players[i] = player_create(true);
        players[i]->entity_handle = e->head.handle;
        e->owner = players[i];
        guns[i] = gun_alloc(WT_HMG, e->head.handle, 0, false, -1);
        e->current_gun = guns[i];
    }
    for (int i = 0; i < 10; ++i) make({static_cast<float>(i % 5) * 0.2f - 0.4f, 0, 8.0f + i}, 0);
    for (int i = 0; i < 50; ++i) make({static_cast<float>(i) - 25.0f, 0, -20.0f}, 0);
    for (auto _ : state) {
        for (player* p : players) {
            timestamp_invalidate(p->autoaim_scan_time);
            autoaim_do_frame(p);
        }
        benchmark::DoNotOptimize(players[0]->autoaim_target);
    }
    state.SetItemsProcessed(state.iterations() * 4);
    for (gun* g : guns) gun_free(g);
    while (Player_ring_head != nullptr) player_delete(Player_ring_head);
    entity_ring_reset();
}

void BM_AutoaimVisible(benchmark::State& state) { autoaim_frame(state, false); }
void BM_AutoaimOccluded(benchmark::State& state) { autoaim_frame(state, true); }
BENCHMARK(BM_AutoaimVisible)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoaimOccluded)->Unit(benchmark::kMicrosecond);

}  // namespace
