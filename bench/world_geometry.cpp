// Point-to-room and box-tree segment queries on a room of about 1,000 faces.
#include <benchmark/benchmark.h>

#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

constexpr int GRID = 13;  // 13 x 13 quads on each of the six walls: 1,014 faces
constexpr float SIZE = 64.0f;

// The pointers refer to the one solid and room that the_level builds.
struct level {
    g_solid* solid;
    g_room* room;
};

// Builds the test room on the first call and hands the same one to later callers. The benchmarks
// share it, so a query that changed the room would affect those that run after it.
level& the_level() {
    static level l = [] {
        level made;
        made.solid = g_solid_alloc();
        vector3 lo = {0, 0, 0}, hi = {SIZE, SIZE, SIZE}, centre = {SIZE / 2, SIZE / 2, SIZE / 2};
        made.room = g_room_alloc_box(made.solid, &lo, &hi);
        // Each pass covers one axis and adds the wall at 0 and the wall at SIZE, so three passes
        // give six walls.
        for (int a = 0; a < 3; ++a) {
            kit_solid_grid_wall(made.solid, made.room, a, 0.0f, lo, hi, GRID, GRID, centre);
            kit_solid_grid_wall(made.solid, made.room, a, SIZE, lo, hi, GRID, GRID, centre);
        }
        // The box and the tree come last, once the room has its faces.
        g_solid_update_box(made.solid);
        g_room_build_bbox_tree(made.room);
        return made;
    }();
    return l;
}

}  // namespace

static void BM_room_at_point(benchmark::State& state) {
    level& l = the_level();
    int i = 0;
    for (auto _ : state) {
        // The remainders run from 0 to 60, so the coordinates stay between 1 and 61, inside the
        // 64-unit room. 61 is prime, so the different multipliers scatter the points.
        vector3 p = {1.0f + (i * 7 % 61), 1.0f + (i * 13 % 61), 1.0f + (i * 29 % 61)};
        benchmark::DoNotOptimize(g_solid_room_at_point(l.solid, &p));
        ++i;
    }
    state.counters["faces"] = l.room->face_count;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_room_at_point);

// A short step inside the room: the tree rejects almost every node.
static void BM_segment_crosses_face_short(benchmark::State& state) {
    level& l = the_level();
    int i = 0;
    for (auto _ : state) {
        // Start x and z lie between 2 and 60 and the step is at most half a unit per axis, so both
        // ends stay inside.
        vector3 p0 = {2.0f + (i % 59), 30, 2.0f + (i * 3 % 59)};
        vector3 p1 = {p0.x + 0.5f, p0.y + 0.25f, p0.z - 0.5f};
        benchmark::DoNotOptimize(g_solid_segment_crosses_face(l.solid, nullptr, &p0, &p1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_segment_crosses_face_short);

// A step that ends outside through a wall: the walk reaches a leaf and tests its faces.
static void BM_segment_crosses_face_through_wall(benchmark::State& state) {
    level& l = the_level();
    int i = 0;
    for (auto _ : state) {
        // Goes from x = 62 to x = 66, so the segment crosses the wall at x = 64; y and z vary to
        // hit different quads.
        vector3 p0 = {62, 2.0f + (i % 59), 2.0f + (i * 5 % 59)};
        vector3 p1 = {66, p0.y, p0.z};
        benchmark::DoNotOptimize(g_solid_segment_crosses_face(l.solid, nullptr, &p0, &p1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_segment_crosses_face_through_wall);

static void BM_find_room_with_hint(benchmark::State& state) {
    level& l = the_level();
    int i = 0;
    for (auto _ : state) {
        // Start x runs from 10 to 49 and the move is 0.1 in x and z, so the room passed as the
        // hint is still the right answer.
        vector3 prev = {10.0f + (i % 40), 20, 20};
        vector3 now = {prev.x + 0.1f, 20, 20.1f};
        benchmark::DoNotOptimize(g_solid_find_room(l.solid, l.room, &prev, &now));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_find_room_with_hint);
