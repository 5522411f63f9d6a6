// The portal renderer's CPU side: traversal over room grids seen from a corner along the
// diagonal, and the BSP build and sorted walk over lattices of see-through faces.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/matrix.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "tools/kit/solid_builder.h"
#include "world/bsp.h"
#include "world/face.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Times three CPU jobs: walking portals across a square grid of rooms, building a BSP over a
// lattice of windows, and ordering that lattice's faces with 32 callbacks. Here gr_screen is
// filled by hand with a 640 x 480 screen, whose last clip pixels are 639 and 479, before the 3D
// set-up runs. Both walks place their camera this way before their timed loop; the build needs
// none. The BSP and portal modules keep state between calls, so each benchmark calls them with
// null before freeing its solid.
void software_view(const vector3& eye, vector3 forward) {
    gr_screen = gr_screen_record{};
    gr_screen.renderer = GR_RENDERER_D3D;
    gr_screen.width = gr_screen.clip_w = 640;
    gr_screen.height = gr_screen.clip_h = 480;
    gr_screen.clip_right = 639;
    gr_screen.clip_bottom = 479;
    gr_screen.aspect = 1.0f;
    vector_normalize(&forward);
    matrix3 m;
    matrix_from_unit_forward(&m, &forward);
    gr_setup_3d(&m, &eye, 90.0f, false, 1, false, false);
}

void BM_PortalTraverseGrid(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    g_solid* solid = g_solid_alloc();
    kit_room_grid(solid, n, 10.0f, 6.0f, n > 11);  // a 16 x 16 grid only fits as a comb
    g_room* camera = solid->regular_rooms;
    while (camera->next_regular != nullptr) camera = camera->next_regular;  // the first created
    software_view({1, 1.5f, 1}, {1, 0, 1});
    int64_t rooms = 0, visits = 0;
    for (auto _ : state) {
        portal_traverse(solid, camera, 0);
        // The callee gets no length, so the array has to hold PORTAL_VISIBLE_ROOMS_MAX entries.
        static g_room* list[PORTAL_VISIBLE_ROOMS_MAX];
        rooms += portal_get_visible_rooms(list);
        visits += Portal_visits;
    }
    // kAvgIterations divides the running sum by the iteration count: 1000 passes of 50 rooms add
    // up to 50000 and report 50.
    state.counters["rooms"] = benchmark::Counter(static_cast<double>(rooms), benchmark::Counter::kAvgIterations);
    state.counters["visits"] = benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kAvgIterations);
    portal_traverse(nullptr, nullptr, 0);
    g_solid_free(solid);
}
BENCHMARK(BM_PortalTraverseGrid)->Arg(4)->Arg(8)->Arg(16);

// n unit windows on a lattice, alternately across x and across z, none straddling another.
struct lattice {
    g_solid* solid;
    g_room* hall;
};

// The caller owns the returned solid and frees it.
lattice make_lattice(int n) {
    lattice l;
    l.solid = g_solid_alloc();
    vector3 lo = {-1, -1, -1}, hi = {400, 4, 400};
    l.hall = g_room_alloc_box(l.solid, &lo, &hi);
    g_room* glass = g_room_alloc_box(l.solid, &lo, &hi);
    g_room_set_detail(glass, l.solid, true);
    glass->parent_room = l.hall;
    // Rounding up gives every window a cell: 64 windows make a side of 8, 512 one of 23 and 2048
    // one of 46, whose last column starts at x = 180, inside the 400 unit hall.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        // Integer division picks the row: with a side of 8, window 9 lands at x = 4, z = 4.
        const float x = (i % side) * 4.0f, z = (i / side) * 4.0f;
        vector3 c[4];
        if (i % 2 == 0) {
            c[0] = {x + 0.5f, 0, z}, c[1] = {x + 0.5f, 0, z + 1}, c[2] = {x + 0.5f, 1, z + 1}, c[3] = {x + 0.5f, 1, z};
        } else {
            c[0] = {x, 0, z + 0.5f}, c[1] = {x + 1, 0, z + 0.5f}, c[2] = {x + 1, 1, z + 0.5f}, c[3] = {x, 1, z + 0.5f};
        }
        // BM_BspSortedWalk puts its eye at this same point.
        vector3 toward = {-10, 0.5f, -10};
        kit_solid_face(l.solid, glass, c, 4, &toward)->flags |= G_FACE_SORTED;
    }
    return l;
}

void BM_BspBuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Only the build is timed. Every pass gets a new lattice, and the clock stays stopped
        // through the clean-up.
        state.PauseTiming();
        lattice l = make_lattice(n);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bsp_build(l.solid));
        state.PauseTiming();
        bsp_build(nullptr);
        g_solid_free(l.solid);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BspBuild)->Arg(64)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_BspSortedWalk(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    lattice l = make_lattice(n);
    bsp_build(l.solid);
    software_view({-10, 0.5f, -10}, {1, 0, 1});
    static bsp_sorted_item items[BSP_FACE_BATCH_MAX + BSP_CALLBACK_POOL_SIZE];
    g_room* rooms[1] = {l.hall};
    int64_t faces = 0;
    for (auto _ : state) {
        // The callbacks are queued anew in each pass, so their insertion counts in the measured
        // time. The last one sits at (93, 0.5, 62).
        for (int i = 0; i < 32; ++i) {
            vector3 p = {i * 3.0f, 0.5f, i * 2.0f};
            bsp_insert_draw_callback(i, nullptr, &p, 0.5f, 0);
        }
        faces += bsp_sorted_order(rooms, 1, items, BSP_FACE_BATCH_MAX + BSP_CALLBACK_POOL_SIZE);
        g_solid_free_queued();
    }
    state.counters["items"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kAvgIterations);
    bsp_build(nullptr);
    g_solid_free(l.solid);
}
BENCHMARK(BM_BspSortedWalk)->Arg(64)->Arg(512)->Arg(2048);

}  // namespace
