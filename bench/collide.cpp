// Level collision throughput: segment queries and sphere sweeps, per query.
// Two levels: the demo level (demo/levels/demo.txt compiled by the kit's level compiler and read
// by the level reader, as the game reads it), and a larger level built in code (eight
// 24 x 8 x 24 rooms in a row, walls tessellated into 2 x 2 quads: 480 faces a room, 3,840 in all).
// Queries start at seeded random points in a room's open space (never inside a block) and run
// 2 to 20 units in a seeded random direction; the same 4,096 queries are cycled, so caches are
// warm. Every figure is per query.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/stream_reader.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "world/bbox_tree.h"
#include "world/collide.h"
#include "tools/kit/solid_builder.h"
#include "world/level_file.h"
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

struct box {
    vector3 min, max;
};

struct level {
    g_solid* solid = nullptr;
    std::vector<box> open;     // where queries may start
    std::vector<box> blocked;  // solid material inside the open boxes
    std::vector<collide_query> queries;
};

level& built_level() {
    static level lv = [] {
        level l;
        l.solid = g_solid_alloc();
        for (int r = 0; r < ROOMS; ++r) {
            vector3 lo = {r * ROOM_X, 0, 0}, hi = {(r + 1) * ROOM_X, ROOM_Y, ROOM_Z};
            vector3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            g_room* room = g_room_alloc_box(l.solid, &lo, &hi);
            const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
            for (int a = 0; a < 3; ++a) {
                int b = (a + 1) % 3, c = (a + 2) % 3;
                int nb = int((high[b] - low[b]) / CELL), nc = int((high[c] - low[c]) / CELL);
                kit_solid_grid_wall(l.solid, room, a, low[a], lo, hi, nb, nc, mid);
                kit_solid_grid_wall(l.solid, room, a, high[a], lo, hi, nb, nc, mid);
            }
            g_room_build_bbox_tree(room);
        }
        g_solid_update_box(l.solid);
        l.open.push_back({{0.5f, 0.5f, 0.5f}, {ROOMS * ROOM_X - 0.5f, ROOM_Y - 0.5f, ROOM_Z - 0.5f}});
        return l;
    }();
    return lv;
}

// The demo level's source, from the working directory (make bench runs from the repository
// root) or else beside this file.
bool demo_source(std::string* text) {
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("bench/"));
    for (const std::string& path : {std::string("demo/levels/demo.txt"), root + "demo/levels/demo.txt"}) {
        std::vector<uint8_t> bytes;
        if (kit_read_file(path, &bytes)) {
            text->assign(bytes.begin(), bytes.end());
            return true;
        }
    }
    return false;
}

// Null solid when the demo level cannot be found, compiled or read.
level& demo_level() {
    static level lv = [] {
        level l;
        std::string text, error;
        std::vector<uint8_t> bytes;
        if (!demo_source(&text) || !kit_level_compile(text, &bytes, &error)) return l;
        console_set_output_hook([](const char*) {});
        stream_reader s;
        stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), "demo.zql");
        bool loaded = level_file_load(&s) == 0;
        console_set_output_hook(nullptr);
        if (!loaded || Level_state.static_solid == nullptr) return l;
        l.solid = Level_state.static_solid;
        for (const g_room* r = l.solid->regular_rooms; r != nullptr; r = r->next_regular) {
            if (r->flags & G_ROOM_SKY) continue;
            l.open.push_back({{r->bbox_min.x + 0.25f, r->bbox_min.y + 0.25f, r->bbox_min.z + 0.25f},
                              {r->bbox_max.x - 0.25f, r->bbox_max.y - 0.25f, r->bbox_max.z - 0.25f}});
        }
        for (const g_room* r = l.solid->detail_rooms; r != nullptr; r = r->next_detail) {
            l.blocked.push_back({r->bbox_min, r->bbox_max});
        }
        return l;
    }();
    return lv;
}

bool inside(const box& b, const vector3& p) {
    return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z && p.z <= b.max.z;
}

// Queries from a random open point toward a random direction, 2 to 20 units long; the open
// boxes are picked alike, so small rooms get as many starts as large ones.
void make_queries(level& l, float radius) {
    l.queries.clear();
    Seed = 20261219;
    while (l.queries.size() < 4096) {
        const box& b = l.open[size_t(rnd() * float(l.open.size())) % l.open.size()];
        vector3 start = {b.min.x + rnd() * (b.max.x - b.min.x), b.min.y + rnd() * (b.max.y - b.min.y),
                         b.min.z + rnd() * (b.max.z - b.min.z)};
        vector3 d = {rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f};
        float length = 2 + 18 * rnd();
        bool blocked = false;
        for (const box& k : l.blocked) blocked = blocked || inside(k, start);
        if (blocked || vector_is_zero(&d)) continue;
        vector_normalize_safe(&d);
        collide_query q = {};
        matrix_identity(&q.frame_orientation);
        q.start = start;
        q.movement = {d.x * length, d.y * length, d.z * length};
        q.radius = radius;
        l.queries.push_back(q);
    }
}

void run(benchmark::State& state, level& l, float radius) {
    if (l.solid == nullptr) {
        state.SkipWithError("the demo level could not be found, compiled or loaded");
        return;
    }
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
    state.SetLabel("warm: 4096 seeded queries cycled");
}

void BM_collide_demo_segment(benchmark::State& state) { run(state, demo_level(), 0.0f); }
void BM_collide_demo_sphere_r05(benchmark::State& state) { run(state, demo_level(), 0.5f); }
void BM_collide_segment(benchmark::State& state) { run(state, built_level(), 0.0f); }
void BM_collide_sphere_r05(benchmark::State& state) { run(state, built_level(), 0.5f); }

// An object's repeated sweeps: gather the faces near it once, then four short sweeps.
void BM_collide_box_list_four_sweeps(benchmark::State& state) {
    level& l = built_level();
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
    state.SetLabel("per object: one box query and four sweeps");
}

// The first query into a room after any change to the geometry makes the walk's copy of the
// room: what the frame after a carve pays, here for a room of about 10k triangles.
void BM_collide_copy_after_change_10k(benchmark::State& state) {
    static g_solid* solid = [] {
        g_solid* s = g_solid_alloc();
        kit_solid_add_mesh(s, kit_box_room_mesh(10000, 4, false));
        return s;
    }();
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = {2, 2, 2};
    q.movement = {1, 0, 0};
    collide_result r = {};
    for (auto _ : state) {
        g_geometry_changed();
        collide_sphere_level(solid, &q, &r, true);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per change: the copy's build and one segment");
}

}  // namespace

BENCHMARK(BM_collide_demo_segment);
BENCHMARK(BM_collide_demo_sphere_r05);
BENCHMARK(BM_collide_segment);
BENCHMARK(BM_collide_sphere_r05);
BENCHMARK(BM_collide_box_list_four_sweeps);
BENCHMARK(BM_collide_copy_after_change_10k);
