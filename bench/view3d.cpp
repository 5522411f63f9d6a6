// The 3D view's CPU side: vertex rotation with clip codes (and projection), and frustum culls
// of spheres and boxes, per vertex or per shape.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/matrix.h"
#include "core/random.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"

namespace {

// Puts the screen and camera into one fixed state: a cleared record, 640 by 480, and a camera at
// the origin turned by constant angles. The benchmarks here call it first, so none depends on what
// an earlier one left behind.
void setup_view()
{
    gr_screen = gr_screen_record{};
    gr_screen.renderer = GR_RENDERER_D3D;
    gr_screen.width = gr_screen.clip_w = 640;
    gr_screen.height = gr_screen.clip_h = 480;
    gr_screen.aspect = 1.0f;
    matrix3 orient;
    matrix_from_angles(&orient, 0.2f, 0.0f, 0.6f);
    vector3 pos = {0, 0, 0};
    gr_setup_3d(&orient, &pos, 90.0f, false, 1, false, false);
}

// Points around the camera, about a third of them in view.
std::vector<vector3> make_points(int n)
{
    // The constant seed gives each benchmark the same points, which keeps runs comparable.
    zq2::srand(5);
    std::vector<vector3> points(n);
    for (vector3& p : points)
        p = {rand_float(-200, 200), rand_float(-200, 200), rand_float(-200, 200)};
    return points;
}

void BM_rotate_vertex(benchmark::State& state)
{
    setup_view();
    auto points = make_points(1024);
    // 1024 is a power of two, so masking with 1023 wraps the index without a division: after 1023
    // comes 0.
    size_t i = 0;
    gr_vertex v{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(gr_rotate_vertex(&v, &points[i++ & 1023]));
        // Forces the writes to v to count as used, since v itself is not read again.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_rotate_vertex);

void BM_rotate_and_project_vertex(benchmark::State& state)
{
    setup_view();
    auto points = make_points(1024);
    size_t i = 0;
    gr_vertex v{};
    for (auto _ : state) {
        // A nonzero clip code skips the projection, so the time per item is a mix of full and
        // rotate-only vertices.
        if (gr_rotate_vertex(&v, &points[i++ & 1023]) == 0)
            gr_project_vertex(&v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_rotate_and_project_vertex);

void BM_cull_sphere(benchmark::State& state)
{
    setup_view();
    auto points = make_points(1024);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gr_cull_sphere(&points[i++ & 1023], 5.0f));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cull_sphere);

void BM_cull_bbox(benchmark::State& state)
{
    setup_view();
    auto points = make_points(1024);
    size_t i = 0;
    for (auto _ : state) {
        const vector3& p = points[i++ & 1023];
        // The point is the minimum corner here, giving an axis-aligned box 8 units on a side.
        vector3 max = {p.x + 8, p.y + 8, p.z + 8};
        benchmark::DoNotOptimize(gr_cull_bbox(&p, &max));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cull_bbox);

void BM_cull_oriented_box(benchmark::State& state)
{
    setup_view();
    auto points = make_points(1024);
    matrix3 orient;
    matrix_from_angles(&orient, 0.5f, 0.1f, 1.0f);
    // The box reaches 4 units either way from its centre, in its own turned axes; the point
    // supplies the centre.
    vector3 min = {-4, -4, -4}, max = {4, 4, 4};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gr_cull_oriented_box(&orient, &points[i++ & 1023], &min, &max));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cull_oriented_box);

}  // namespace
