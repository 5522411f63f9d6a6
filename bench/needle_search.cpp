// The needle gun's target search of one scope frame: every entity walked, its head projected
// through the device and the one drawn nearest the centre kept, among 32, 64 and 127 entities
// besides the holder (the entity pool holds 128) spread in front of it: a third of them not in
// view, a tenth dead, a tenth of another team.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_device.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "graphics/gr_view.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "weapons/needle_gun.h"

namespace {

std::string Folder;
void remove_folder() { std::filesystem::remove_all(Folder); }

bool device()
{
    static const bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_needle_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        Folder = std::string(pattern) + "/";
        std::atexit(remove_folder);
        return bench_device_folder(Folder) && bench_open_device();
    }();
    return ok;
}

void needle_search(benchmark::State& state)
{
    if (!device()) {
        state.SkipWithError("no device");
        return;
    }
    obj_scene scene;
    g_room* room = scene.box_room({-200, -10, -10}, {200, 10, 400});
    entity_ring_reset();
    auto* holder = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {0, 0, 0}, 0.5f, 0, 0.0f, room));
    const int64_t n = state.range(0);
    for (int64_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(i % 32) - 16.0f, z = 5.0f + static_cast<float>(i / 32);
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {x, 0, z}, 0.5f, 0, 0.0f, room));
        if (e == nullptr) {
            state.SkipWithError("the entity pool is full");
            return;
        }
        e->head.life = i % 10 == 3 ? 0.0f : 100.0f;
        e->head.team = i % 10 == 7 ? 1 : 0;
        if (i % 3 != 0) e->head.flags |= OF_IN_VIEW;
    }
    matrix3 view;
    matrix_identity(&view);
    vector3 eye{0, 0, 0};
    gr_screen.aspect = 1.0f;
    gr_reset_clip();
    gr_setup_3d(&view, &eye, 90.0f, true, 1, false, false);
    for (auto _ : state) {
        float d2 = 0.0f;
        benchmark::DoNotOptimize(needle_gun_find_target(holder, &d2));
        benchmark::DoNotOptimize(d2);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(needle_search)->Arg(32)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);
