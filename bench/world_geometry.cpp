// Point-to-room and box-tree segment queries on a room of about 1,000 faces.
#include <benchmark/benchmark.h>

#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

constexpr int GRID = 13;  // 13 x 13 quads on each of the six walls: 1,014 faces
constexpr float SIZE = 64.0f;

// One wall of the cube [0, SIZE]^3 facing inward: axis a fixed at value, tessellated over b, c.
void add_wall(g_solid* solid, g_room* room, int a, float value) {
    int b = (a + 1) % 3, c = (a + 2) % 3;
    vector3 centre = {SIZE / 2, SIZE / 2, SIZE / 2};
    float step = SIZE / GRID;
    for (int i = 0; i < GRID; ++i) {
        for (int j = 0; j < GRID; ++j) {
            float corners[4][2] = {{i * step, j * step}, {(i + 1) * step, j * step},
                                   {(i + 1) * step, (j + 1) * step}, {i * step, (j + 1) * step}};
            g_face attributes = {};
            g_face* f = g_solid_add_face(solid, &attributes);
            for (auto& k : corners) {
                float p[3];
                p[a] = value;
                p[b] = k[0];
                p[c] = k[1];
                vector3 v = {p[0], p[1], p[2]};
                g_face_add_vertex(f, g_solid_find_or_add_vertex(solid, &v, nullptr), 0, 0, 255, 255, 255, 255);
            }
            g_face_compute_plane(f, nullptr);
            if (vector_dot(&f->plane.normal, &centre) + f->plane.d < 0) g_face_flip(f);
            g_room_add_face(room, solid, f);
        }
    }
}

struct level {
    g_solid* solid;
    g_room* room;
};

level& the_level() {
    static level l = [] {
        level made;
        made.solid = g_solid_alloc();
        vector3 lo = {0, 0, 0}, hi = {SIZE, SIZE, SIZE};
        made.room = g_room_alloc_box(made.solid, &lo, &hi);
        for (int a = 0; a < 3; ++a) {
            add_wall(made.solid, made.room, a, 0.0f);
            add_wall(made.solid, made.room, a, SIZE);
        }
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
        vector3 prev = {10.0f + (i % 40), 20, 20};
        vector3 now = {prev.x + 0.1f, 20, 20.1f};
        benchmark::DoNotOptimize(g_solid_find_room(l.solid, l.room, &prev, &now));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_find_room_with_hint);
