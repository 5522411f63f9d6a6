// Carve cost per operation: one hole (the built-in hole mesh, radius 1.5) into a carvable slab
// 16 x 8 x 4 whose front face is tessellated so that the room holds about 100, 1,000 or 5,000
// faces; and a run of 100 carves into one wall at seeded random points. A fresh level is built
// outside the timed region for every carve of the single-hole cases (pools warm, level cold);
// the run reuses one level so that later carves pay for the faces earlier ones added.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/face.h"
#include "world/level_solid.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

constexpr float HOLE_INNER = 0.10357f, HOLE_OUTER = 0.19055f;
constexpr float HOLE_RADIUS = 1.5f;

// The slab [-8, 8] x [0, 8] x [0, 4]: front gx x gy quads, sides fanned to the front's vertices.
g_room* slab(g_solid* solid, int gx, int gy) { return kit_carvable_slab(solid, {-8, 0, 0}, {8, 8, 4}, gx, gy); }

g_solid* hole() {
    static g_solid* h = g_solid_create_builtin_hole("Holey01.k3d");
    return h;
}

// Wall-clock microseconds of each state of the last carve (the engine's own statistic counts
// whole milliseconds, too coarse for one hole).
double State_us[4];

bool carve(g_solid* level, g_room* room, const vector3& at, const matrix3& m) {
    g_room* rooms[1] = {room};
    float scale = HOLE_RADIUS / HOLE_OUTER;
    auto t0 = std::chrono::steady_clock::now();
    if (!boolean_start(level, 1, rooms, hole(), &at, &m, scale, 5, HOLE_INNER, HOLE_OUTER)) return false;
    for (int state = 0;; ++state) {
        auto t1 = std::chrono::steady_clock::now();
        State_us[state & 3] = std::chrono::duration<double, std::micro>(t1 - t0).count();
        t0 = t1;
        if (!boolean_step()) {
            State_us[3] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
    }
    return true;
}

// Arguments: about how many faces the slab's room holds; 1 to classify with safe booleans.
void BM_carve_one_hole(benchmark::State& state) {
    int target = int(state.range(0));
    safe_booleans_set(state.range(1) != 0);
    int gy = 1;
    while (2 * (gy + 1) * (gy + 1) + 6 * (gy + 1) + 5 <= target) ++gy;
    int gx = 2 * gy;
    matrix3 m;
    matrix_identity(&m);
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    double faces = 0, added = 0, vertices_added = 0, pairs = 0, rays = 0, us[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();
        g_solid* level = g_solid_alloc();
        g_room* room = slab(level, gx, gy);
        int32_t before = room->face_count, vertices = level->vertex_count;
        faces = before;
        state.ResumeTiming();
        bool done = carve(level, room, at, m);
        state.PauseTiming();
        if (!done) state.SkipWithError("carve refused");
        added += room->face_count - before;
        vertices_added += level->vertex_count - vertices;
        pairs += Carve_stats.pairs_peak;
        rays += Carve_stats.by_rays;
        for (int i = 0; i < 4; ++i) us[i] += State_us[i];
        g_solid_free(level);
        state.ResumeTiming();
    }
    safe_booleans_set(false);
    double n = double(state.iterations());
    state.counters["room_faces"] = faces;
    state.counters["faces_added"] = added / n;
    state.counters["vertices_added"] = vertices_added / n;
    state.counters["pairs_peak"] = pairs / n;
    state.counters["ray_classified"] = rays / n;
    for (int i = 0; i < 4; ++i) state.counters["state" + std::to_string(i) + "_us"] = us[i] / n;
}

// 100 carves at seeded points of one wall; the figure is per carve.
void BM_carve_run_of_100(benchmark::State& state) {
    matrix3 m;
    matrix_identity(&m);
    double faces_after = 0, refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        g_solid* level = g_solid_alloc();
        g_room* room = slab(level, 1, 1);
        uint32_t seed = 4242;
        auto rnd = [&seed] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            vector3 at = {-6.0f + 12.0f * rnd(), 1.5f + 5.0f * rnd(), 0.0f};
            refused += !carve(level, room, at, m);
        }
        state.PauseTiming();
        faces_after += room->face_count;
        g_solid_free(level);
        state.ResumeTiming();
    }
    double n = double(state.iterations());
    state.counters["faces_after"] = faces_after / n;
    state.counters["refused_per_run"] = refused / n;
    state.SetItemsProcessed(state.iterations() * 100);  // items per second = carves per second
}

}  // namespace

BENCHMARK(BM_carve_one_hole)
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_carve_run_of_100)->Unit(benchmark::kMillisecond)->Iterations(3);
