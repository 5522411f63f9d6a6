// Object queries: segments against the level and its mover brushes (the AI's line of sight and
// the hit-scan shots), object sweeps of 1, 3 and 5 spheres (the physics step and ground probe),
// and the uid look-up over a full handle table (the level fix-up). The level is built in code:
// three 32 x 8 x 32 rooms in a row, walls cut into unit quads (3,072 faces a room, 9,216 in
// all); brushes are door-sized boxes spread through the rooms. Segments start at seeded random
// points and run 2 to 20 units; the same 4,096 are cycled. Every figure is per query.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "objects/collide.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tools/kit/solid_builder.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

constexpr int ROOMS = 3;
constexpr float ROOM_X = 32, ROOM_Y = 8, ROOM_Z = 32;
constexpr int QUERIES = 4096;

uint32_t Seed = 20261219;
float rnd() {
    Seed = Seed * 214013u + 2531011u;
    return float((Seed >> 16) & 0x7FFF) / 32767.0f;
}

vector3 random_point() {
    return {0.5f + rnd() * (ROOMS * ROOM_X - 1.0f), 0.5f + rnd() * (ROOM_Y - 1.0f), 0.5f + rnd() * (ROOM_Z - 1.0f)};
}

struct segment {
    vector3 a, b;
};

struct scene {
    g_solid* level = nullptr;
    std::vector<segment> segments;
};

scene& the_scene() {
    static scene s = [] {
        scene sc;
        obj_init();
        sc.level = g_solid_alloc();
        for (int r = 0; r < ROOMS; ++r) {
            vector3 lo = {r * ROOM_X, 0, 0}, hi = {(r + 1) * ROOM_X, ROOM_Y, ROOM_Z};
            vector3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            g_room* room = g_room_alloc_box(sc.level, &lo, &hi);
            const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
            for (int a = 0; a < 3; ++a) {
                int b = (a + 1) % 3, c = (a + 2) % 3;
                int nb = int(high[b] - low[b]), nc = int(high[c] - low[c]);
                kit_solid_grid_wall(sc.level, room, a, low[a], lo, hi, nb, nc, mid);
                kit_solid_grid_wall(sc.level, room, a, high[a], lo, hi, nb, nc, mid);
            }
            g_room_build_bbox_tree(room);
        }
        g_solid_update_box(sc.level);
        Level_state.static_solid = sc.level;
        for (int i = 0; i < QUERIES; ++i) {
            vector3 a = random_point();
            vector3 d = {rnd() - 0.5f, (rnd() - 0.5f) * 0.3f, rnd() - 0.5f};
            vector_normalize_safe(&d);
            float len = 2.0f + rnd() * 18.0f;
            sc.segments.push_back({a, {a.x + d.x * len, a.y + d.y * len, a.z + d.z * len}});
        }
        return sc;
    }();
    return s;
}

int brush_count() {
    int n = 0;
    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) ++n;
    return n;
}

// Exactly n door brushes standing through the rooms.
void ensure_brushes(int n) {
    scene& sc = the_scene();
    Level_state.static_solid = sc.level;
    if (brush_count() == n) return;
    while (mover_brush_object* b = mover_brush_list_first()) obj_destroy(&b->head);
    Seed = 7;
    matrix3 identity;
    matrix_identity(&identity);
    for (int i = 0; i < n; ++i) {
        g_solid* solid = g_solid_alloc();
        vector3 half = {0.25f, 2.0f, 1.0f};
        vector3 lo = {-half.x, -half.y, -half.z};
        const vector3 q[6][4] = {
            {{lo.x, lo.y, lo.z}, {half.x, lo.y, lo.z}, {half.x, lo.y, half.z}, {lo.x, lo.y, half.z}},
            {{lo.x, half.y, lo.z}, {lo.x, half.y, half.z}, {half.x, half.y, half.z}, {half.x, half.y, lo.z}},
            {{lo.x, lo.y, lo.z}, {lo.x, lo.y, half.z}, {lo.x, half.y, half.z}, {lo.x, half.y, lo.z}},
            {{half.x, lo.y, lo.z}, {half.x, half.y, lo.z}, {half.x, half.y, half.z}, {half.x, lo.y, half.z}},
            {{lo.x, lo.y, lo.z}, {lo.x, half.y, lo.z}, {half.x, half.y, lo.z}, {half.x, lo.y, lo.z}},
            {{lo.x, lo.y, half.z}, {half.x, lo.y, half.z}, {half.x, half.y, half.z}, {lo.x, half.y, half.z}},
        };
        for (const auto& quad : q) {
            vector3 c = {(quad[0].x + quad[2].x) * 2, (quad[0].y + quad[2].y) * 2, (quad[0].z + quad[2].z) * 2};
            kit_solid_face(solid, nullptr, quad, 4, &c);
        }
        g_solid_update_box(solid);
        vector3 at = random_point();
        at.y = 2.5f;
        if (mover_brush_create(9000 + i, solid, &at, &identity, 0.0f) == nullptr) g_solid_free(solid);
    }
}

void BM_collide_line_brushes(benchmark::State& state) {
    ensure_brushes(static_cast<int>(state.range(0)));
    const std::vector<segment>& segs = the_scene().segments;
    size_t i = 0;
    int64_t hits = 0;
    collide_hit hit;
    for (auto _ : state) {
        const segment& s = segs[i++ & (QUERIES - 1)];
        hits += collide_line(&s.a, &s.b, 0, &hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["segments/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_collide_line_brushes)->Arg(0)->Arg(16)->Arg(128);

void BM_object_sweep(benchmark::State& state) {
    ensure_brushes(16);
    const int spheres = static_cast<int>(state.range(0));
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = {5, 4, 5};
    info.radius = 1.0f;
    info.physics_flags = PF_SHAPE;
    info.sphere_count = spheres;
    for (int k = 0; k < spheres; ++k) info.spheres[k] = {{0, 0.4f * k - 0.8f, 0}, 0.4f, -1.0f, 0};
    game_object* obj = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    const std::vector<segment>& segs = the_scene().segments;
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const segment& s = segs[i++ & (QUERIES - 1)];
        collide_hit hit;
        hit.fraction = 1.0f;
        hits += collide_object_sweep(&s.a, &s.b, obj, &hit);
    }
    obj_destroy(obj);
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_object_sweep)->Arg(1)->Arg(3)->Arg(5);

void BM_obj_find_by_uid(benchmark::State& state) {
    the_scene();
    obj_destroy_level_objects(true);
    Level_state.static_solid = nullptr;  // no room search while the table fills
    obj_create_info info;
    obj_create_info_init(&info);
    int32_t last_uid = -1;
    for (int32_t type : {OBJ_CLUTTER, OBJ_EFFECT, OBJ_TRIGGER, OBJ_ENTITY, OBJ_MOVER, OBJ_ITEM}) {
        while (game_object* o = obj_create(type, 0, -1, &info, 0, nullptr)) last_uid = o->uid;
    }
    for (auto _ : state) benchmark::DoNotOptimize(obj_find_by_uid(last_uid));
    state.counters["objects"] = obj_count();
    obj_destroy_level_objects(true);
    Level_state.static_solid = the_scene().level;
}
BENCHMARK(BM_obj_find_by_uid);

}  // namespace
