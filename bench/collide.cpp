// Level collision throughput: segment queries and sphere sweeps through a level of box rooms.
// The level is built in code (eight 24 x 8 x 24 rooms in a row, walls tessellated into 2 x 2
// quads: 480 faces a room, 3,840 in all) until compiled demo levels are loadable here.
// Queries are drawn up front from a fixed seed; every figure is per query, caches warm (the
// same 4,096 queries are cycled).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "world/collide.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

constexpr int ROOMS = 8;
constexpr float ROOM_X = 24, ROOM_Y = 8, ROOM_Z = 24, CELL = 2;

uint32_t Seed = 20261219;
float rnd() {
    Seed = Seed * 214013u + 2531011u;
    return float((Seed >> 16) & 0x7FFF) / 32767.0f;
}

// One axis-aligned wall of room [lo, hi] at axis a = value, facing `inside`.
void wall(g_solid* solid, g_room* room, int a, float value, const vector3& lo, const vector3& hi,
          const vector3& inside) {
    int b = (a + 1) % 3, c = (a + 2) % 3;
    float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    int nb = int((h[b] - l[b]) / CELL), nc = int((h[c] - l[c]) / CELL);
    for (int i = 0; i < nb; ++i) {
        for (int k = 0; k < nc; ++k) {
            float q[4][2] = {{l[b] + i * CELL, l[c] + k * CELL}, {l[b] + (i + 1) * CELL, l[c] + k * CELL},
                             {l[b] + (i + 1) * CELL, l[c] + (k + 1) * CELL}, {l[b] + i * CELL, l[c] + (k + 1) * CELL}};
            g_face attributes = {};
            g_face* f = g_solid_add_face(solid, &attributes);
            for (auto& corner : q) {
                float p[3];
                p[a] = value;
                p[b] = corner[0];
                p[c] = corner[1];
                vector3 v = {p[0], p[1], p[2]};
                g_face_add_vertex(f, g_solid_find_or_add_vertex(solid, &v, nullptr), 0, 0, 128, 128, 128, 255);
            }
            g_face_compute_plane(f, nullptr);
            if (vector_dot(&f->plane.normal, &inside) + f->plane.d < 0) g_face_flip(f);
            g_room_add_face(room, solid, f);
        }
    }
}

struct level {
    g_solid* solid = nullptr;
    std::vector<collide_query> queries;
};

level& demo_level() {
    static level lv = [] {
        level l;
        l.solid = g_solid_alloc();
        for (int r = 0; r < ROOMS; ++r) {
            vector3 lo = {r * ROOM_X, 0, 0}, hi = {(r + 1) * ROOM_X, ROOM_Y, ROOM_Z};
            vector3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            g_room* room = g_room_alloc_box(l.solid, &lo, &hi);
            wall(l.solid, room, 0, lo.x, lo, hi, mid);
            wall(l.solid, room, 0, hi.x, lo, hi, mid);
            wall(l.solid, room, 1, lo.y, lo, hi, mid);
            wall(l.solid, room, 1, hi.y, lo, hi, mid);
            wall(l.solid, room, 2, lo.z, lo, hi, mid);
            wall(l.solid, room, 2, hi.z, lo, hi, mid);
            g_room_build_bbox_tree(room);
        }
        g_solid_update_box(l.solid);
        return l;
    }();
    return lv;
}

// Queries from a random point in the level toward a random direction, 2 to 20 units long.
void make_queries(level& l, float radius) {
    l.queries.clear();
    Seed = 20261219;
    for (int i = 0; i < 4096; ++i) {
        collide_query q = {};
        matrix_identity(&q.frame_orientation);
        q.start = {0.5f + rnd() * (ROOMS * ROOM_X - 1), 0.5f + rnd() * (ROOM_Y - 1), 0.5f + rnd() * (ROOM_Z - 1)};
        vector3 d = {rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f};
        vector_normalize_safe(&d);
        float length = 2 + 18 * rnd();
        q.movement = {d.x * length, d.y * length, d.z * length};
        q.radius = radius;
        l.queries.push_back(q);
    }
}

void run(benchmark::State& state, float radius) {
    level& l = demo_level();
    make_queries(l, radius);
    collide_result r = {};
    size_t i = 0;
    int64_t hits = 0;
    Collide_stats = {};
    for (auto _ : state) {
        collide_query& q = l.queries[i++ & 4095];
        collide_sphere_level(l.solid, &q, &r, true);
        hits += r.hit_count > 0;
        benchmark::DoNotOptimize(r);
    }
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
    state.counters["face_tests_per_query"] = double(Collide_stats.face_tests) / double(state.iterations());
    state.counters["nodes_per_query"] = double(Collide_stats.nodes_visited) / double(state.iterations());
    state.counters["faces"] = 0;
    for (const g_room* room = l.solid->rooms; room != nullptr; room = room->next) state.counters["faces"] += room->face_count;
    state.SetItemsProcessed(state.iterations());
}

void BM_collide_segment(benchmark::State& state) { run(state, 0.0f); }
void BM_collide_sphere_r05(benchmark::State& state) { run(state, 0.5f); }

// An object's repeated sweeps: gather the faces near it once, then four short sweeps.
void BM_collide_box_list_four_sweeps(benchmark::State& state) {
    level& l = demo_level();
    make_queries(l, 0.5f);
    collide_result r = {};
    size_t i = 0;
    for (auto _ : state) {
        collide_query& q = l.queries[i++ & 4095];
        vector3 end = {q.start.x + q.movement.x * 0.1f, q.start.y + q.movement.y * 0.1f, q.start.z + q.movement.z * 0.1f};
        vector3 lo = {std::min(q.start.x, end.x) - 1, std::min(q.start.y, end.y) - 1, std::min(q.start.z, end.z) - 1};
        vector3 hi = {std::max(q.start.x, end.x) + 1, std::max(q.start.y, end.y) + 1, std::max(q.start.z, end.z) + 1};
        collide_query_box_faces(l.solid, &lo, &hi, nullptr);
        collide_query s = q;
        s.movement = {q.movement.x * 0.025f, q.movement.y * 0.025f, q.movement.z * 0.025f};
        for (int k = 0; k < 4; ++k) {
            collide_sphere_level(l.solid, &s, &r, true);
            benchmark::DoNotOptimize(r);
        }
        collide_box_list_reset();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_collide_segment);
BENCHMARK(BM_collide_sphere_r05);
BENCHMARK(BM_collide_box_list_four_sweeps);
