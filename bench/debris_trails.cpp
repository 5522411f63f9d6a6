// Debris, trails and the carve effects' bookkeeping: 64 chunks falling and bouncing in a room of
// 20 sub-rooms; 16 trails of 60 particles each moved, emitted and aged; the crater memory scanned
// at its full 1024 entries; and the reclaim's choice of room over 1328 rooms.
#include <benchmark/benchmark.h>

#include "core/random.h"
#include "core/timer.h"
#include "effects/carvex_fx.h"
#include "effects/debris.h"
#include "effects/trails.h"
#include "gameplay/level.h"
#include "graphics/gr_detail.h"
#include "objects/physics.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "world/room.h"
#include "world/solid.h"

namespace {

void BM_DebrisFall64Among20SubRooms(benchmark::State& state)
{
    obj_scene scene;
    g_room* room = scene.box_room({-20, 0, -20}, {20, 10, 20});
    for (int i = 0; i < 20; ++i) {
        const float x = -18.0f + static_cast<float>(i % 5) * 8.0f, z = -18.0f + static_cast<float>(i / 5) * 9.0f;
        scene.wall(room, {x, 0, z}, {x + 2, 3, z + 1});
    }
    physics_set_gravity(15.0f);
    Frametime = 1.0f / 60.0f;
    debris_info rock;
    debris_info_init(&rock);
    rock.elasticity = 0.25f;
    rock.friction = 0.3f;
    rock.flags = DEBRIS_INFO_SPIN | DEBRIS_INFO_SCATTER;
    zq2::srand(1);
    int64_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        timestamp_reset_clocks();
        debris_level_reset();
        for (int i = 0; i < DEBRIS_MAX; ++i) {
            const vector3 at = {rand_float(-18, 18), rand_float(4, 9), rand_float(-18, 18)};
            debris_create(&at, nullptr, room, rand_float(-6, 6), rand_float(0, 6), rand_float(-6, 6), &rock);
        }
        state.ResumeTiming();
        for (int f = 0; f < 60; ++f) {  // one second of frames
            timestamp_advance_clocks(16, 16);
            debris_do_frame();
        }
        moves += 60 * DEBRIS_MAX;
    }
    state.counters["chunk_moves"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    debris_level_reset();
}
BENCHMARK(BM_DebrisFall64Among20SubRooms)->Unit(benchmark::kMicrosecond);

void BM_Trails16x60(benchmark::State& state)
{
    trail_tbl_load_text("#Trails\n$Name: \"smoke\"\n$Bitmap: \"x.tga\"\n$Radius: 0.1\n$Particle Lifetime: 1\n"
                        "$Particles Per Meter: 6\n$Additive: no\n#End\n");
    gr_detail_set(GR_DETAIL_PARTICLE_TRAILS, 1);
    trail_pool_init();
    Frametime = 1.0f / 60.0f;
    // Heads moving 6 m/s at 6 per metre live 1 s: 60 particles each once settled.
    float x = 0.0f;
    for (int i = 0; i < TRAIL_MAX; ++i) {
        const vector3 at = {0, static_cast<float>(i), 0};
        trail_start(0, &at);
    }
    auto step = [&]() {
        x += 1.0f / 6.0f;
        for (int i = 0; i < TRAIL_MAX; ++i) {
            const vector3 at = {x, static_cast<float>(i), 0};
            trail_set_position(i, &at);
        }
        trail_frame();
    };
    for (int f = 0; f < 120; ++f) step();
    for (auto _ : state) step();
    state.counters["particles"] = static_cast<double>(TRAIL_SEGMENT_MAX - trail_free_segment_count());
    trail_pool_init();
}
BENCHMARK(BM_Trails16x60);

// Blasts with the crater memory full: each scans all 1024 entries, then runs the machine (with a
// carve engine that only counts its starts).
void BM_CraterScanAt1024(benchmark::State& state)
{
    obj_scene scene;
    g_room* hall = scene.box_room({-60, 0, -60}, {60, 10, 60});
    g_room* slab = scene.wall(hall, {-50, 0, 10}, {50, 8, 12});
    slab->flags |= G_ROOM_CARVABLE;
    if (carvex_hole_get(0, nullptr, nullptr) == nullptr) carvex_hole_load();
    static int starts = 0;
    static const carvex_engine counting = {
        [](g_solid*, int32_t, g_room* const*, const g_solid*, const vector3*, const matrix3*, float, int16_t, float,
           float) { return ++starts > 0; },
        [] { return false; }, [](g_solid*, g_room*) { return 0; },
        [](g_solid*, g_room*, int32_t, vector3*, vector3*) { return false; }};
    starts = 0;
    carvex_fx_set_engine(&counting);
    carvex_fx_init();
    No_carvex_effects = true;
    const vector3 normal = {0, 0, -1};
    for (int i = 0; i < CARVEX_CRATER_MAX; ++i) {
        const vector3 at = {-45.0f + static_cast<float>(i % 64) * 1.4f, 0.5f + static_cast<float>(i / 64) * 0.45f, 9.9f};
        carvex_fx_start(1.5f, -1, hall, &at, &normal, 0, 0);
        carvex_fx_drain();
    }
    int k = 0;
    for (auto _ : state) {
        // Spots on a lattice of 7500 points 0.3 apart: the ring keeps only the newest 1024, so no
        // spot is found again and every scan runs to its end before the carve starts.
        const vector3 at = {-45.0f + static_cast<float>(k % 300) * 0.3f, 0.5f + static_cast<float>(k / 300 % 25) * 0.3f,
                            9.9f};
        ++k;
        carvex_fx_start(1.5f, -1, hall, &at, &normal, 0, 0);
        carvex_fx_drain();
    }
    state.counters["starts"] = static_cast<double>(starts);
    state.counters["craters"] = static_cast<double>(carvex_fx_crater_count() < CARVEX_CRATER_MAX ? carvex_fx_crater_count()
                                                                                                 : CARVEX_CRATER_MAX);
    No_carvex_effects = false;
    carvex_fx_set_engine(nullptr);
    carvex_fx_init();
}
BENCHMARK(BM_CraterScanAt1024)->Unit(benchmark::kMicrosecond);

void BM_ReclaimPickOver1328Rooms(benchmark::State& state)
{
    obj_scene scene;
    zq2::srand(2);
    while (g_room_pool_in_use() < G_ROOM_POOL_SIZE) {
        const vector3 lo = {rand_float(-100, 100), 0, rand_float(-100, 100)};
        const vector3 hi = {lo.x + 1, 1, lo.z + 1};
        g_room* r = g_room_alloc_box(scene.level, &lo, &hi);
        r->flags |= G_ROOM_CARVABLE;
        r->carve_count = static_cast<uint16_t>(zq2::rand() % 4);
        r->frame_stamp = zq2::rand() % 5000;
    }
    Render_frame_number = 5000;
    for (auto _ : state) benchmark::DoNotOptimize(carvex_fx_reclaim_pick(scene.level));
    Render_frame_number = 0;
}
BENCHMARK(BM_ReclaimPickOver1328Rooms);

}  // namespace
