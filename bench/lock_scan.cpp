// One press of the stinger's secondary control: the lock scan walks every character, projects the
// lockable ones and picks the nearest not yet picked. 64 lockable characters spread over the view,
// and as many as the entity pool holds beside the holder (127 of 128).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_device.h"
#include "core/memory.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "graphics/gr_view.h"
#include "objects/object_pool.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "weapons/stinger.h"

namespace {

// Filled in once by device_up and read again by the exit handler. It is built before main and the
// handler is registered later, so the handler runs before the string is destroyed.
std::string Folder;
void remove_folder() { std::filesystem::remove_all(Folder); }

bool device_up()
{
    // The static initialiser runs the set-up once per process and keeps the answer, so the second
    // argument of the benchmark reuses the device, and a failure is remembered rather than
    // retried.
    static const bool up = [] {
        char pattern[] = "/tmp/zq2_bench_lock_XXXXXX";
        // mkdtemp writes the final name into the array, so the pattern has to be a writable buffer
        // and not a string literal.
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) return false;
        Folder = std::string(pattern) + "/";
        std::atexit(remove_folder);
        if (!bench_device_folder(Folder)) return false;
        mem_heaps_init();
        return bench_open_device();
    }();
    return up;
}

void lock_scan(benchmark::State& state)
{
    if (!device_up()) {
        state.SkipWithError("no device");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    obj_scene scene;
    g_room* room = scene.box_room({-200, -10, -200}, {200, 10, 200});
    timestamp_reset_clocks();
    entity_ring_reset();
    weapon_init();
    weapon_level_reset();
    // Static because the characters keep a pointer to it; a local would be gone once the function
    // returns.
    static entity_class lockable{};
    lockable.flags = ECF_STINGER_TARGET;
    // The holder takes one slot of the entity pool itself, which is why the largest argument is
    // the pool size less one.
    auto* holder = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {0, 0, 0}, 0.5f, 0, 0.0f, room));
    holder->eye_position = {0, 1, 0};
    matrix_identity(&holder->eye_orientation);
    gun* g = gun_alloc(WT_STINGER, holder->head.handle, -1, false, -1);
    for (int i = 0; i < count; ++i) {
        // Rows of 16 along x from -8 to 7, each row one unit further along z. Character 126 has
        // column 14 and row 7, so it stands at x 6, z 17. The widest offset is 8 at depth 10, a
        // ratio of 0.8.
        const vector3 at{static_cast<float>(i % 16) - 8.0f, 1.0f, 10.0f + static_cast<float>(i / 16)};
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room));
        if (e == nullptr) {
            state.SkipWithError("the entity pool is full");
            return;
        }
        e->cls = &lockable;
        e->head.life = 100.0f;
        e->head.flags |= OF_IN_VIEW;
    }
    matrix3 identity;
    matrix_identity(&identity);
    gr_screen.aspect = 1.0f;
    gr_setup_3d(&identity, &holder->eye_position, 90.0f, true, 1, false, false);
    for (auto _ : state) {
        // The gun is not reset between passes, so each press starts from whatever picks the
        // earlier presses left.
        stinger_lock_scan(g);
        stinger_lock_view v{};
        stinger_lock_state(g, &v);
        benchmark::DoNotOptimize(v.target);
    }
    // Counts characters rather than presses, so the item rates of the two pool sizes can be
    // compared.
    state.SetItemsProcessed(state.iterations() * count);
    gun_free(g);
    entity_ring_reset();
}
BENCHMARK(lock_scan)->Arg(64)->Arg(OBJ_ENTITY_POOL_SIZE - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
