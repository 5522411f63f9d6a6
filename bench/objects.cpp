// Object queries: segments against the level and its mover brushes (the AI's line of sight and
// the hit-scan shots), object sweeps of 1, 3 and 5 spheres (the physics step and ground probe),
// and the uid look-up over a full handle table (the level fix-up). The level is built in code:
// three 32 x 8 x 32 rooms in a row, walls cut into unit quads (3,072 faces a room, 9,216 in
// all); brushes are door-sized boxes spread through the rooms. Segments start at seeded random
// points and run 2 to 20 units; the same 4,096 are cycled. Every figure is per query.
// The object frame runs in a second level, a 4 x 4 grid of drawn 8 x 6 x 8 box rooms joined by
// portals: bodies resting, falling (kept in flight), pressed against a wall with three spheres,
// and a mixed level of 1,024 objects of which 100 move; figures per frame with the sub-steps.
// Pair registration moves one player's entity between two rooms beside N objects with the pool
// all but full; the pair walk runs P registered pairs, half of them moving.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "objects/collide.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "world/level_objects.h"
#include "objects/collision_pairs.h"
#include "objects/contact.h"
#include "objects/entity_move.h"
#include "objects/object_frame.h"
#include "objects/physics.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tools/kit/item_table_writer.h"
#include "tools/kit/solid_builder.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

constexpr int ROOMS = 3;
constexpr float ROOM_X = 32, ROOM_Y = 8, ROOM_Z = 32;
constexpr int QUERIES = 4096;

// One generator state serves every rnd call. ensure_brushes, when it rebuilds, and blast_level set
// it to fixed values first, so their layouts do not depend on what ran before.
uint32_t Seed = 20261219;
float rnd() {
    // The product is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    Seed = Seed * 214013u + 2531011u;
    // Takes bits 16 to 30, a value from 0 to 32767, so the result runs from 0 to 1 with both ends
    // possible.
    return float((Seed >> 16) & 0x7FFF) / 32767.0f;
}

vector3 random_point() {
    // Stays half a unit inside the outer walls: x from 0.5 to 95.5, y from 0.5 to 7.5, z from 0.5
    // to 31.5. Braces evaluate left to right, so the three draws are always taken in the order x,
    // y, z.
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
    // Built on the first call and kept until the process ends; later calls return the same level
    // and segments.
    static scene s = [] {
        scene sc;
        // The object pool is set up here and nowhere else in these benchmarks, so the_scene has to
        // run before the first object is made. the_frame_level and ensure_brushes both call it.
        obj_init();
        sc.level = g_solid_alloc();
        for (int r = 0; r < ROOMS; ++r) {
            // Neighbouring rooms share a boundary plane: room 0 covers x from 0 to 32, room 1 from
            // 32 to 64.
            vector3 lo = {r * ROOM_X, 0, 0}, hi = {(r + 1) * ROOM_X, ROOM_Y, ROOM_Z};
            vector3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            g_room* room = g_room_alloc_box(sc.level, &lo, &hi);
            const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
            for (int a = 0; a < 3; ++a) {
                // The two axes that span the wall across axis a: 1 and 2 for a = 0, 2 and 0 for a
                // = 1, 0 and 1 for a = 2.
                int b = (a + 1) % 3, c = (a + 2) % 3;
                // One quad per unit of length. An x wall gets 8 x 32 = 256 quads, a floor or
                // ceiling 1,024 and a z wall 256; two of each make the 3,072 of a room.
                int nb = int(high[b] - low[b]), nc = int(high[c] - low[c]);
                kit_solid_grid_wall(sc.level, room, a, low[a], lo, hi, nb, nc, mid);
                kit_solid_grid_wall(sc.level, room, a, high[a], lo, hi, nb, nc, mid);
            }
            // Comes after all six walls, so that the tree covers every face of the room.
            g_room_build_bbox_tree(room);
        }
        g_solid_update_box(sc.level);
        Level_state.static_solid = sc.level;
        for (int i = 0; i < QUERIES; ++i) {
            vector3 a = random_point();
            // The vertical part is cut to 0.3 of the others before normalising, so the segments
            // run mostly level, as in a room much wider than it is high.
            vector3 d = {rnd() - 0.5f, (rnd() - 0.5f) * 0.3f, rnd() - 0.5f};
            vector_normalize_safe(&d);
            float len = 2.0f + rnd() * 18.0f;
            // The end point is not clamped. A segment that starts near an outer wall may end
            // beyond it.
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
    // Set before the early return, because other benchmarks leave a different level or none in
    // place.
    Level_state.static_solid = sc.level;
    // Brushes already standing are reused when the count fits, so repeated calls by the framework
    // cost no rebuild.
    if (brush_count() == n) return;
    while (mover_brush_object* b = mover_brush_list_first()) obj_destroy(&b->head);
    // Reseeded after the_scene has drawn its segments, so the same n puts the brushes in the same
    // places.
    Seed = 7;
    matrix3 identity;
    matrix_identity(&identity);
    for (int i = 0; i < n; ++i) {
        g_solid* solid = g_solid_alloc();
        // Half extents: each door is 0.5 x 4 x 2 units around its own origin.
        vector3 half = {0.25f, 2.0f, 1.0f};
        vector3 lo = {-half.x, -half.y, -half.z};
        // The faces in order: low y, high y, low x, high x, low z, high z. In each one corners 0
        // and 2 are diagonal, which the centre sum below relies on.
        const vector3 q[6][4] = {
            {{lo.x, lo.y, lo.z}, {half.x, lo.y, lo.z}, {half.x, lo.y, half.z}, {lo.x, lo.y, half.z}},
            {{lo.x, half.y, lo.z}, {lo.x, half.y, half.z}, {half.x, half.y, half.z}, {half.x, half.y, lo.z}},
            {{lo.x, lo.y, lo.z}, {lo.x, lo.y, half.z}, {lo.x, half.y, half.z}, {lo.x, half.y, lo.z}},
            {{half.x, lo.y, lo.z}, {half.x, half.y, lo.z}, {half.x, half.y, half.z}, {half.x, lo.y, half.z}},
            {{lo.x, lo.y, lo.z}, {lo.x, half.y, lo.z}, {half.x, half.y, lo.z}, {half.x, lo.y, lo.z}},
            {{lo.x, lo.y, half.z}, {half.x, lo.y, half.z}, {half.x, half.y, half.z}, {lo.x, half.y, half.z}},
        };
        for (const auto& quad : q) {
            // Opposite corners add up to twice the face centre, so this is four times the centre,
            // a point out beyond the face. The face at x = 0.25 gives (1, 0, 0). The room walls
            // pass the room's middle instead, a point on their inner side.
            vector3 c = {(quad[0].x + quad[2].x) * 2, (quad[0].y + quad[2].y) * 2, (quad[0].z + quad[2].z) * 2};
            kit_solid_face(solid, nullptr, quad, 4, &c);
        }
        g_solid_update_box(solid);
        vector3 at = random_point();
        // With a half height of 2 the door spans y from 0.5 to 4.5, clear of floor and ceiling.
        at.y = 2.5f;
        // When no brush could be made the solid still belongs to this function and is freed. A
        // later call then finds the count short of n and builds the set again.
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
        // The mask wraps the index without a division and needs QUERIES to be a power of two: 4096
        // & 4095 is 0, so the cycle starts again.
        const segment& s = segs[i++ & (QUERIES - 1)];
        hits += collide_line(&s.a, &s.b, 0, &hit);
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the count by the measured time, giving segments per second.
    state.counters["segments/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / double(state.iterations());
}
// The run with 0 brushes is the baseline, the level's own walls alone.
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
    // Centres climb from -0.8 in steps of 0.4, and with a radius of 0.4 each sphere reaches its
    // neighbour's centre. Five spheres end at 0.8; a single one sits at -0.8.
    for (int k = 0; k < spheres; ++k) info.spheres[k] = {{0, 0.4f * k - 0.8f, 0}, 0.4f, -1.0f, 0};
    game_object* obj = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    const std::vector<segment>& segs = the_scene().segments;
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        const segment& s = segs[i++ & (QUERIES - 1)];
        // A new hit with fraction 1 for each query opens the whole segment again, so the result of
        // the last query cannot shorten this one.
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
    // Empties the pools first, so that the table fills from the start with the objects made here.
    obj_destroy_level_objects(true);
    Level_state.static_solid = nullptr;  // no room search while the table fills
    obj_create_info info;
    obj_create_info_init(&info);
    int32_t last_uid = -1;
    // Each type is created until obj_create returns null, then the next type goes on filling.
    // last_uid ends as the uid of the newest object, the one looked up.
    for (int32_t type : {OBJ_CLUTTER, OBJ_EFFECT, OBJ_TRIGGER, OBJ_ENTITY, OBJ_MOVER, OBJ_ITEM}) {
        while (game_object* o = obj_create(type, 0, -1, &info, 0, nullptr)) last_uid = o->uid;
    }
    for (auto _ : state) benchmark::DoNotOptimize(obj_find_by_uid(last_uid));
    // Read before the objects are destroyed, otherwise the counter would not show the filled
    // table.
    state.counters["objects"] = obj_count();
    obj_destroy_level_objects(true);
    // The level was taken away for the filling, so it is put back for whatever runs next.
    Level_state.static_solid = the_scene().level;
}
BENCHMARK(BM_obj_find_by_uid);

// The frame level: a 4 x 4 grid of box rooms, each joined to its neighbours.
constexpr int GRID = 4;
constexpr float CELL_X = 8, CELL_Y = 6, CELL_Z = 8;

struct frame_level {
    g_solid* level = nullptr;
    g_room* rooms[GRID][GRID] = {};
};

frame_level& the_frame_level() {
    static frame_level f = [] {
        frame_level fl;
        // Called for its side effect: it sets up the object pool if nothing has done so yet.
        the_scene();
        fl.level = g_solid_alloc();
        for (int i = 0; i < GRID; ++i)
            for (int k = 0; k < GRID; ++k) {
                vector3 lo = {i * CELL_X, 0, k * CELL_Z}, hi = {(i + 1) * CELL_X, CELL_Y, (k + 1) * CELL_Z};
                vector3 mid = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
                g_room* room = g_room_alloc_box(fl.level, &lo, &hi);
                const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
                for (int a = 0; a < 3; ++a) {
                    int b = (a + 1) % 3, c = (a + 2) % 3;
                    // An x or z wall gets 6 x 8 = 48 quads, a floor or ceiling 64, which makes 320
                    // faces a room.
                    int nb = int(high[b] - low[b]), nc = int(high[c] - low[c]);
                    kit_solid_grid_wall(fl.level, room, a, low[a], lo, hi, nb, nc, mid);
                    kit_solid_grid_wall(fl.level, room, a, high[a], lo, hi, nb, nc, mid);
                }
                g_room_build_bbox_tree(room);
                room->flags |= G_ROOM_DRAWN;
                fl.rooms[i][k] = room;
            }
        // A second pass, because a portal needs both of its rooms to exist. Each room links to the
        // next one along x and along z, so a neighbouring pair is joined once: 12 portals each
        // way, 24 in all.
        for (int i = 0; i < GRID; ++i)
            for (int k = 0; k < GRID; ++k) {
                if (i + 1 < GRID) g_portal_alloc(fl.level, fl.rooms[i][k], fl.rooms[i + 1][k]);
                if (k + 1 < GRID) g_portal_alloc(fl.level, fl.rooms[i][k], fl.rooms[i][k + 1]);
            }
        g_solid_update_box(fl.level);
        return fl;
    }();
    return f;
}

// Enters the frame level with nothing in it; the destructor leaves it empty again.
struct frame_scene {
    frame_scene() {
        // ensure_brushes makes the three-room level current, so the frame level can be set only
        // after it.
        ensure_brushes(0);
        obj_destroy_level_objects(true);
        Level_state.static_solid = the_frame_level().level;
        // Both frame times are set, so the benchmarks using this scene step at 30 frames a second
        // whatever ran before.
        Frametime = Frametime_unscaled = 1.0f / 30.0f;
        physics_set_gravity(15.0f);
    }
    ~frame_scene() {
        // The objects go while the level they stand in is still the current one; the three-room
        // level comes back after that.
        obj_destroy_level_objects(true);
        Level_state.static_solid = the_scene().level;
    }
};

// Place n of a grid of body positions spread through the rooms, 1.5 units apart.
vector3 body_place(int n, float y) {
    // 32 / 1.5 is 21.3, cut to 21, less one: 20 bodies a row. The rows also repeat after 20, so
    // places 0 to 399 are distinct and place 400 falls on place 0 again.
    const int per_row = int(GRID * CELL_X / 1.5f) - 1;
    float x = 0.75f + 1.5f * float(n % per_row) + 0.1f;
    float z = 0.75f + 1.5f * float((n / per_row) % (int(GRID * CELL_Z / 1.5f) - 1)) + 0.1f;
    // Keep clear of the shared walls between cells.
    float cx = std::fmod(x, CELL_X), cz = std::fmod(z, CELL_Z);
    // A body of radius 0.4 keeps 0.2 units free of the wall. Place 5 starts at x = 8.35, 0.35 into
    // the second cell, and moves to 8.6.
    if (cx < 0.6f) x += 0.6f - cx;
    // The same margin on the far side: place 10 starts at x = 15.85, 7.85 into its cell, and moves
    // back to 15.4.
    if (cx > CELL_X - 0.6f) x -= cx - (CELL_X - 0.6f);
    if (cz < 0.6f) z += 0.6f - cz;
    if (cz > CELL_Z - 0.6f) z -= cz - (CELL_Z - 0.6f);
    return {x, y, z};
}

game_object* make_body(int32_t type, const vector3& at, int spheres = 1) {
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = at;
    info.radius = 0.4f;
    info.mass = 1.0f;
    info.physics_flags = PF_GRAVITY | PF_COLLIDE_WORLD | PF_COLLIDE;
    // A body of one sphere gives no sphere list and is described by its radius alone.
    info.sphere_count = spheres > 1 ? spheres : 0;
    // Three spheres sit at -0.5, 0 and 0.5 along x.
    for (int k = 0; k < spheres && spheres > 1; ++k) info.spheres[k] = {{0.5f * k - 0.5f, 0, 0}, 0.3f, -1.0f, 0};
    game_object* o = obj_create(type, 0, -1, &info, 0, nullptr);
    // A failed create is passed on as null, with nothing set.
    if (o != nullptr) {
        o->life = 100.0f;
        o->physics.flags |= PF_ACTIVE;
    }
    return o;
}

// The time column is the frame's time in microseconds.
void report_frame(benchmark::State& state, int64_t substeps) {
    // An average over the run: the substeps of all frames divided by the number of frames.
    state.counters["substeps/frame"] = double(substeps) / double(state.iterations());
}

void BM_obj_frame_resting(benchmark::State& state) {
    frame_scene fs;
    const int n = static_cast<int>(state.range(0));
    std::vector<game_object*> bodies;
    for (int i = 0; i < n; ++i) bodies.push_back(make_body(OBJ_CLUTTER, body_place(i, 0.45f)));
    // Stopping the bodies by hand, 0.05 units above the floor, has them resting from the start
    // instead of falling first.
    for (game_object* b : bodies) physics_stop(b);
    // One frame outside the timing takes whatever work is left over from creating the bodies.
    obj_do_frame();
    int64_t substeps = 0;
    for (auto _ : state) {
        obj_do_frame();
        // The statistics are read after each frame and summed here, so they must be those of that
        // frame.
        substeps += Obj_frame_stats.substeps;
    }
    report_frame(state, substeps);
}
BENCHMARK(BM_obj_frame_resting)->Arg(64)->Arg(256)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_obj_frame_falling(benchmark::State& state) {
    frame_scene fs;
    const int n = static_cast<int>(state.range(0));
    std::vector<game_object*> bodies;
    for (int i = 0; i < n; ++i) bodies.push_back(make_body(OBJ_CLUTTER, body_place(i, 4.0f)));
    int64_t substeps = 0;
    for (auto _ : state) {
        // Kept in flight: back up before every frame.
        for (game_object* b : bodies) {
            // At 2 units a second a frame of 1/30 s lowers a body by less than 0.1 with gravity
            // added, so from 4.0 it does not come near the floor. This reset is inside the timed
            // loop and is part of the figure.
            b->position.y = 4.0f;
            b->physics.velocity = {0, -2.0f, 0};
            b->physics.flags |= PF_ACTIVE;
        }
        obj_do_frame();
        substeps += Obj_frame_stats.substeps;
    }
    report_frame(state, substeps);
}
BENCHMARK(BM_obj_frame_falling)->Arg(64)->Arg(256)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_obj_frame_wall(benchmark::State& state) {
    frame_scene fs;
    const int n = static_cast<int>(state.range(0));
    std::vector<game_object*> bodies;
    // Three spheres in a row, pressed against the far wall of their cell along z.
    for (int i = 0; i < n; ++i) {
        vector3 at = body_place(i, 1.0f);
        // Puts the centre 0.32 before the cell's far wall, at z = 7.68 in the first cell. With
        // spheres of radius 0.3 that leaves a gap of 0.02.
        at.z = std::floor(at.z / CELL_Z) * CELL_Z + CELL_Z - 0.32f;
        bodies.push_back(make_body(OBJ_CLUTTER, at, 3));
    }
    int64_t substeps = 0;
    for (auto _ : state) {
        for (game_object* b : bodies) {
            // At 3 units a second a frame covers 0.1, more than the gap, so the bodies are driven
            // into the wall. The velocity is given anew each frame because contact takes it away.
            b->physics.velocity = {0, 0, 3.0f};
            // Without gravity the bodies stay at their height, and the wall is the contact that is
            // measured.
            b->physics.flags = (b->physics.flags | PF_ACTIVE) & ~PF_GRAVITY;
        }
        obj_do_frame();
        substeps += Obj_frame_stats.substeps;
    }
    report_frame(state, substeps);
}
BENCHMARK(BM_obj_frame_wall)->Arg(64)->Arg(256)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_obj_frame_mixed(benchmark::State& state) {
    frame_scene fs;
    std::vector<game_object*> moving;
    int placed = 0;
    for (int i = 0; i < 400; ++i) {
        // The first 100 bodies start at height 4 and are kept moving; the other 300 are stopped
        // just above the floor.
        game_object* b = make_body(OBJ_CLUTTER, body_place(placed++, i < 100 ? 4.0f : 0.45f));
        if (i < 100) moving.push_back(b);
        else physics_stop(b);
    }
    for (int i = 0; i < 96; ++i) physics_stop(make_body(OBJ_ITEM, body_place(placed++, 0.45f)));
    obj_create_info info;
    obj_create_info_init(&info);
    // Fills the level from the 496 bodies made so far up to 1,024 objects. When the pool of one
    // type gives out, the next type goes on.
    for (int32_t type : {OBJ_TRIGGER, OBJ_EFFECT, OBJ_MOVER}) {
        while (obj_count() < 1024) {
            info.position = body_place(placed++, 3.0f);
            if (obj_create(type, 0, -1, &info, 0, nullptr) == nullptr) break;
        }
    }
    int64_t substeps = 0;
    for (auto _ : state) {
        // Just the moving bodies are lifted and woken; the rest stay as physics_stop left them.
        for (game_object* b : moving) {
            b->position.y = 4.0f;
            b->physics.velocity = {0, -2.0f, 0};
            b->physics.flags |= PF_ACTIVE;
        }
        obj_do_frame();
        substeps += Obj_frame_stats.substeps;
    }
    report_frame(state, substeps);
    state.counters["objects"] = obj_count();
}
BENCHMARK(BM_obj_frame_mixed)->Unit(benchmark::kMicrosecond);

game_object* player_entity(const vector3& at) {
    game_object* e = make_body(OBJ_ENTITY, at);
    e->flags |= OF_PLAYER;
    physics_stop(e);
    return e;
}

// Registers pairs among players' entities of one far room until `count` are active.
void fill_pairs(int count) {
    std::vector<game_object*> es;
    // Each new entity is tried with all earlier ones, so k entities give at most k(k-1)/2 pairs.
    // The limit of 60, enough for 1,770, ends the loop if pairs are refused.
    for (int i = 0; obj_collide_pairs_active() < count && i < 60; ++i) {
        // x runs from 24.5 to 31.58 for the 60 entities, which keeps them all in room (3, 3), away
        // from the two rooms used for the timed moves.
        game_object* e = player_entity({3 * CELL_X + 0.5f + 0.12f * i, 1, 3 * CELL_Z + 4});
        e->flags |= OF_COLLIDABLE;
        for (game_object* o : es)
            if (obj_collide_pairs_active() < count) obj_collide_pair_try(e, o);
        es.push_back(e);
    }
}

void BM_pair_register(benchmark::State& state) {
    frame_scene fs;
    frame_level& fl = the_frame_level();
    const int n = static_cast<int>(state.range(0));
    // n clutter objects in room (0, 0), each tried as a partner (the filter runs its duplicate
    // test, then the type table); the entity steps between that room and room (1, 0).
    for (int i = 0; i < n; ++i) {
        // Sixteen columns and sixteen rows in one plane, x up to 7.25 and y up to 5.0, so 256
        // objects fit into the room without sharing a place.
        vector3 at = {0.5f + 0.45f * float(i % 16), 0.5f + 0.3f * float(i / 16 % 16), 2.0f};
        physics_stop(make_body(OBJ_CLUTTER, at));
    }
    // Leaves a single slot of the pair pool free before the moving entity arrives.
    fill_pairs(OBJ_COLLIDE_PAIR_POOL_SIZE - 1);
    game_object* e = player_entity({7, 1, 4});
    obj_collidable_set(e);
    // The shared wall is at x = 8. The entity starts at 7, so the first place is the one across
    // the wall and every pass changes the room.
    const vector3 places[2] = {{9, 1, 4}, {7, 1, 4}};
    int k = 0;
    for (auto _ : state) {
        // Has to precede the new position; the other way round both would hold the same point and
        // the move would be lost.
        e->previous_position = e->position;
        e->position = places[k++ & 1];
        obj_update_room(e);
    }
    state.counters["pairs"] = obj_collide_pairs_active();
    // Reports 1 when the entity ended in one of the two rooms and 0 otherwise, as a check that the
    // room updates worked.
    state.counters["rooms ok"] = e->room == fl.rooms[0][0] || e->room == fl.rooms[1][0];
}
BENCHMARK(BM_pair_register)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_pairs_process(benchmark::State& state) {
    frame_scene fs;
    const int pairs = static_cast<int>(state.range(0));
    std::vector<game_object*> es;
    // The largest run, 1,024 pairs, takes 46 entities when no pair is refused: 45 make 990, 46
    // make 1,035.
    for (int i = 0; obj_collide_pairs_active() < pairs && i < 60; ++i) {
        game_object* e = player_entity(body_place(i * 3, 1.0f));
        e->flags |= OF_COLLIDABLE;
        for (game_object* o : es)
            if (obj_collide_pairs_active() < pairs) obj_collide_pair_try(e, o);
        es.push_back(e);
    }
    for (size_t i = 0; i < es.size(); i += 2) es[i]->physics.flags |= PF_MOVING;
    for (auto _ : state) {
        for (game_object* e : es) {
            // Clears the contact left by the previous pass, so that every pass starts from the
            // same state with nothing hit yet.
            e->physics.flags &= ~PF_IN_CONTACT;
            e->physics.contact.fraction = 1.0f;
        }
        obj_collide_pairs_process();
    }
    state.counters["pairs"] = obj_collide_pairs_active();
    // The active count is used, not the requested one, so the time per pair holds even if fewer
    // were registered.
    state.SetItemsProcessed(state.iterations() * obj_collide_pairs_active());
}
BENCHMARK(BM_pairs_process)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);


// Blasts, movers and the use search, in a level of their own: 32 box rooms of 4 units in a
// 4 x 4 x 2 block, so one blast of radius 10 at its middle reaches every room; 20 objects a room
// (12 clutter, 4 entities, 3 items, 1 effect: the pools' shares) and 8 breakable panels of huge
// life. Movers are doors of one keyframe swinging to and fro, or lifts of two shuttling.
struct blast_level {
    g_solid* level = nullptr;
    g_solid* saved = nullptr;
    std::vector<g_room*> rooms;
    std::vector<game_object*> objects;
    std::vector<level_dest_brush> panels;
    blast_level() {
        // Kept so that the destructor can put back whichever level was current before.
        saved = Level_state.static_solid;
        level = g_solid_alloc();
        for (int i = 0; i < 32; ++i) {
            // x changes fastest, then z, then the storey: room 21 has its low corner at (4, 4, 4).
            vector3 lo = {float(i % 4) * 4, float(i / 16) * 4, float((i / 4) % 4) * 4};
            vector3 hi = {lo.x + 4, lo.y + 4, lo.z + 4};
            rooms.push_back(g_room_alloc_box(level, &lo, &hi));
        }
        for (int i = 0; i < 8; ++i) {
            // Every fourth room, 0 to 28, gets a panel. These are the rooms at x = 0, in all four
            // z rows of both storeys.
            g_room* parent = rooms[size_t(i * 4)];
            vector3 lo = {parent->bbox_min.x + 1, parent->bbox_min.y, parent->bbox_min.z + 1};
            vector3 hi = {lo.x + 1, lo.y + 2, lo.z + 0.3f};
            g_room* panel = g_room_alloc_box(level, &lo, &hi);
            g_room_set_detail(panel, level, true);
            // Parent and child are linked in both directions, the list entry here and the pointer
            // below.
            g_room_list_add(&parent->child_rooms, panel);
            panel->parent_room = parent;
            panel->uid = 7000 + i;
            // A float near 1e30 has steps far larger than the 50 points of a blast, so subtracting
            // them leaves the value as it was. Nothing dies and each iteration meets the same
            // objects.
            panel->life = 1e30f;
            panel->flags |= 0x80000;
            level_dest_brush b{};
            // The record names its panel by uid, so it must equal the uid given to the room above.
            b.room_id = panel->uid;
            b.values[0] = -1;
            b.effect_row = -1;
            panels.push_back(b);
        }
        g_solid_update_box(level);
        Level_state.static_solid = level;
        // Done after the loop, since a further push_back could move the records to other memory,
        // and after the level has been made current.
        dest_brush_link_rooms(panels.data(), int32_t(panels.size()));
        // Static, because the entities hold a pointer to it beyond the end of this constructor.
        static entity_class walker = [] {
            entity_class c{};
            c.flags = ECF_WALK | ECF_HUMANOID;
            c.use_kind = OBJ_USE_VEHICLE;
            c.use_radius = 3.0f;
            return c;
        }();
        // The same seed for each level built, so every run places the objects alike.
        Seed = 11;
        for (g_room* r : rooms) {
            const int32_t types[20] = {OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER,
                                       OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER, OBJ_CLUTTER,
                                       OBJ_ENTITY,  OBJ_ENTITY,  OBJ_ENTITY,  OBJ_ENTITY,  OBJ_ITEM,    OBJ_ITEM,
                                       OBJ_ITEM,    OBJ_EFFECT};
            for (int32_t type : types) {
                obj_create_info info;
                obj_create_info_init(&info);
                // Coordinates lie from 0.3 to 3.7 in a room of 4, so an object of radius 0.3 can
                // touch a wall but not pass through it.
                info.position = {r->bbox_min.x + 0.3f + rnd() * 3.4f, r->bbox_min.y + 0.3f + rnd() * 3.4f,
                                 r->bbox_min.z + 0.3f + rnd() * 3.4f};
                info.radius = 0.3f;
                info.mass = 1.0f;
                game_object* o = obj_create(type, 0, -1, &info, 0, r);
                // A full pool just leaves the object out; the benchmark's counter reports how many
                // were really made.
                if (o == nullptr) continue;
                o->life = 1e30f;
                if (type == OBJ_ENTITY) {
                    auto* e = reinterpret_cast<entity*>(o);
                    e->cls = &walker;
                    e->seat_count = 1;
                    e->seats[0] = {-1, -1};
                    entity_ring_append(e);
                }
                objects.push_back(o);
            }
        }
    }
    ~blast_level() {
        // The objects and the panel links are taken down while the rooms still exist. The level is
        // freed last, after Level_state has stopped pointing at it.
        for (game_object* o : objects) obj_destroy(o);
        dest_brush_reset();
        Level_state.static_solid = saved;
        g_solid_free(level);
    }
};

void BM_blast(benchmark::State& state) {
    blast_level bl;
    const vector3 centre = {8, 4, 8};
    for (auto _ : state) obj_blast_damage(bl.rooms[0], &centre, 50, 10, -1, 3);
    state.counters["objects"] = double(bl.objects.size());
}
BENCHMARK(BM_blast)->Unit(benchmark::kMicrosecond);

void BM_find_usable(benchmark::State& state) {
    blast_level bl;
    entity* searcher = nullptr;
    // The loop does not stop at the first entity, so the searcher is the last one placed.
    for (game_object* o : bl.objects)
        if (o->type == OBJ_ENTITY) searcher = reinterpret_cast<entity*>(o);
    matrix_identity(&searcher->eye_orientation);
    int64_t found = 0;
    for (auto _ : state) {
        // Reset before each search, so that no result is carried over from the last one.
        int32_t point = -1;
        found += obj_find_usable(searcher, &point) != nullptr;
    }
    state.counters["found share"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_find_usable);

// Door movers (one keyframe each, the pool's 128 keyframes) or lifts of two: every one moving.
void BM_mover_frame(benchmark::State& state) {
    const bool doors = state.range(0) == 1;
    // 128 doors of one keyframe or 64 lifts of two: both use the whole pool of 128 keyframes,
    // which is why it is reset first.
    const int count = doors ? 128 : 64;
    mover_level_reset();
    std::vector<mover_object*> movers;
    for (int i = 0; i < count; ++i) {
        level_mover_record r{};
        // Sixteen to a row, 3 units apart: mover 17 stands at x = 3, z = 3.
        r.base_position = {float(i % 16) * 3, 1, float(i / 16) * 3};
        matrix_identity(&r.base_orientation);
        for (int k = 0; k < (doors ? 1 : 2); ++k) {
            mover_keyframe* kf = mover_keyframe_alloc();
            // Two uids are set aside for each mover, so none repeats: lift 5 has 8010 and 8011.
            kf->uid = 8000 + i * 2 + k;
            // A lift's second keyframe is 2 units above its first; a door has just the one at the
            // origin.
            kf->position = {0, float(k) * 2, 0};
            matrix_identity(&kf->orientation);
            kf->axis = {0, 1, 0};
            kf->values[1] = kf->values[2] = 1.0f;
            kf->values[5] = -1;
            // Minus a quarter turn, in radians.
            kf->angle = -1.5707963f;
            r.keyframes[r.keyframe_count++] = kf;
        }
        r.type = 3;
        r.flags = 0x80002000u | (doors ? 0x4u : 0u);
        r.angle = -1.5707963f;
        for (int32_t& sound : r.sounds) sound = -1;
        if (mover_object* m = mover_create(&r)) {
            mover_activate(m->head.handle, -1, -1);
            movers.push_back(m);
        }
    }
    Frametime = 1.0f / 60.0f;
    for (auto _ : state)
        for (mover_object* m : movers) {
            // The frame works out the new pose and the commit applies it, so the order matters and
            // both are part of the figure.
            mover_do_frame(m);
            mover_commit_pose(m);
        }
    state.counters["movers"] = double(movers.size());
    state.SetItemsProcessed(state.iterations() * int64_t(movers.size()));
    for (mover_object* m : movers) obj_destroy(&m->head);
}
BENCHMARK(BM_mover_frame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

// Entity movement, one physics step of entities walking on the frame level's floors: the move
// step, the world contact, the advance with its contact answer, and the ground probe. Walkers
// run in circles at 8 units a second; the wall walker runs into a wall at 30° and slides along
// it; vehicles drive and turn as rigid bodies. Figures per step of all of them.
namespace {

// The walkers of a benchmark share one of these by pointer, so changing a field changes them all.
// BM_entity_rigid turns it into a vehicle class this way.
struct walker_kind {
    entity_class cls{};
    movemode run{};
    walker_kind() {
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.max_vel.current = 8.0f;
        cls.max_rot_vel.current = 2.0f;
        cls.acceleration.current = 4.0f;
        run.defined = 1;
        run.index = MM_RUN;
        for (int i = 0; i < 3; ++i) {
            run.move_ref[i] = MOVE_REF_BODY;
            run.rot_ref[i] = ROT_REF_BODY_OBJ;
        }
    }
};

entity* make_walker(walker_kind& kind, const vector3& at, uint32_t flags = 0) {
    game_object* o = make_body(OBJ_ENTITY, at);
    auto* e = reinterpret_cast<entity*>(o);
    // Gravity is cleared before the caller's flags are added, so a caller can ask for it again, as
    // the vehicles do.
    o->physics.flags = (o->physics.flags & ~PF_GRAVITY) | flags;
    e->cls = &kind.cls;
    e->mode = &kind.run;
    e->max_speed = 8.0f;
    e->ground_material = flags & PF_RIGID ? 0 : -1;
    e->ground_object = OBJ_HANDLE_NONE;
    e->min_eye_angles = {-1, -1, -1};
    e->max_eye_angles = {1, 1, 1};
    matrix_identity(&e->eye_orientation);
    return e;
}

// Each pass uses up part of time_left and a contact may leave some over for the next. Four passes
// at most bound the work for a body that keeps hitting things.
void entity_physics_step(entity* e, float dt) {
    e->head.physics.time_left = dt;
    e->head.physics.flags &= ~PF_INTEGRATED;
    for (int n = 0; n < 4 && e->head.physics.time_left > 0.0f; ++n) {
        entity_move_step(e);
        // The contact has to be found between the two: entity_move_step sets up the move, and
        // physics_do_frame advances the body as far as the contact allows.
        obj_collide_world(&e->head);
        physics_do_frame(e);
    }
    // Probed once, from the final position, after the passes are done.
    entity_ground_probe(e);
}

void BM_entity_walk(benchmark::State& state) {
    frame_scene fs;
    walker_kind kind;
    std::vector<entity*> walkers;
    for (int i = 0; i < 128; ++i) {
        entity* e = make_walker(kind, body_place(i, 0.45f));
        e->move_input = {0, 0, 1};
        // Different starting headings, so that the walkers do not all move in step.
        e->body_angles.y = 0.05f * float(i);
        walkers.push_back(e);
    }
    for (auto _ : state) {
        for (entity* e : walkers) {
            // Circling keeps every walker inside its cell.
            e->body_angles.y += 0.1f;
            // Taken before the step. Putting x and z back afterwards keeps a walker from drifting
            // into a wall, while y keeps what the step made of it.
            const vector3 home = e->head.previous_position;
            entity_physics_step(e, Frametime);
            e->head.position.x = home.x;
            e->head.position.z = home.z;
        }
    }
    state.counters["entities"] = double(walkers.size());
}
BENCHMARK(BM_entity_walk)->Unit(benchmark::kMicrosecond);

void BM_entity_walk_wall(benchmark::State& state) {
    frame_scene fs;
    walker_kind kind;
    // With a radius of 0.4 the walker starts 0.05 from the wall, so contact comes almost at once.
    const vector3 start = {CELL_X * 0.5f, 0.45f, CELL_Z - 0.45f};
    entity* e = make_walker(kind, start);
    e->move_input = {0, 0, 1};
    e->body_angles.y = 0.5236f;  // 30° off the wall's normal
    for (auto _ : state) {
        entity_physics_step(e, Frametime);
        // Back along the wall before it reaches the corner.
        if (e->head.position.x > CELL_X - 1.0f) e->head.position.x = 1.0f;
    }
}
BENCHMARK(BM_entity_walk_wall)->Unit(benchmark::kMicrosecond);

void BM_entity_rigid(benchmark::State& state) {
    frame_scene fs;
    walker_kind kind;
    // Drops the walking flags set by walker_kind before any entity is made with the class.
    kind.cls.flags = 0;
    kind.cls.use_kind = ENTITY_USE_VEHICLE;
    std::vector<entity*> vehicles;
    for (int i = 0; i < 16; ++i) {
        entity* e = make_walker(kind, body_place(i * 8, 0.45f), PF_RIGID | PF_GRAVITY);
        e->ai_mode = 3;
        e->move_input = {0, 0, 1};
        e->turn_input = {0, 0.5f, 0};
        // An identity makes the body turn equally easily about each axis.
        matrix_identity(&entity_motion_of(e)->body_inverse_inertia);
        vehicles.push_back(e);
    }
    for (auto _ : state) {
        for (entity* e : vehicles) {
            const vector3 home = e->head.previous_position;
            // Set again before each step, so a vehicle that came to rest is still simulated.
            e->head.physics.flags |= PF_ACTIVE;
            entity_physics_step(e, Frametime);
            // The whole position goes back, height included; the orientation and velocity run on
            // from step to step.
            e->head.position = home;
        }
    }
    state.counters["entities"] = double(vehicles.size());
}
BENCHMARK(BM_entity_rigid)->Unit(benchmark::kMicrosecond);

// Items: the respawn check over a full item pool (64 placed ammunition items and 32 from spawn
// points, all taken and waiting, every one visited: the clock runs 3 s a call), and the mines'
// room scan (16 mines among 8 players' bodies spread through the frame level, every scan due).
void load_bench_items() {
    kit_item_type ammo;
    // The benchmarks look the types up by these names, so they must agree with the strings given
    // to item_find_type.
    ammo.name = "ammo_glock";
    ammo.ammo = "small rounds";
    ammo.respawn_seconds = 5;
    kit_item_type mine;
    mine.name = "homing_mine";
    mine.flags = {"homing_mine"};
    // The text is a temporary that lives until item_init returns, so the pointer is good for the
    // length of the call.
    item_init(kit_items_table_text({ammo, mine}).c_str());
}

void BM_item_respawn_check(benchmark::State& state) {
    frame_scene fs;
    load_bench_items();
    item_level_reset();
    matrix3 identity;
    matrix_identity(&identity);
    // Static, since the items keep pointers to these entries.
    static level_item_spawn spawns[32];
    for (int i = 0; i < 96; ++i) {
        const vector3 at = body_place(i, 0.3f);
        item_object* item = item_create(item_find_type("ammo_glock"), "", 1, -1, &at, &identity, 1, true, false);
        if (item == nullptr) continue;
        // Items 64 to 95 take spawn entries 0 to 31; the first 64 have none.
        if (i >= 64) {
            level_item_spawn& sp = spawns[i - 64];
            // Wiped first, because the static array keeps its contents when the framework calls
            // the function again.
            sp = level_item_spawn{};
            sp.item = item;
            item->spawn = &sp;
        }
        // Hiding the item stands for its having been taken, and the timer of 0 starts its wait.
        obj_hide(&item->head);
        timestamp_set(item->respawn_timer, 0);
    }
    for (auto _ : state) {
        timestamp_advance_clocks(3000, 3000);
        item_respawn_check();
    }
    state.counters["items"] = double(item_count());
}
BENCHMARK(BM_item_respawn_check)->Unit(benchmark::kMicrosecond);

void BM_homing_mine_scan(benchmark::State& state) {
    frame_scene fs;
    load_bench_items();
    static player owner;
    matrix3 identity;
    matrix_identity(&identity);
    for (int i = 0; i < 8; ++i) {
        auto* e = reinterpret_cast<entity*>(make_body(OBJ_ENTITY, body_place(i * 7, 0.45f)));
        if (e == nullptr) continue;
        // An entity with an owner counts as a player's body here; one shared player serves all
        // eight.
        e->owner = &owner;
        e->eye_position = e->head.position;
        // The eye is set 1.6 above the body's centre by hand, as no entity frame runs to place it.
        e->eye_position.y += 1.6f;
    }
    std::vector<item_object*> mines;
    for (int i = 0; i < 16; ++i) {
        const vector3 at = body_place(i * 3 + 1, 1.0f);
        if (item_object* m = item_create(item_find_type("homing_mine"), "", 1, -1, &at, &identity, -1, true, false))
            mines.push_back(m);
    }
    for (auto _ : state) {
        timestamp_advance_clocks(60, 60);
        for (item_object* m : mines) {
            // Forgets the target found last time, so each pass makes the mine search again.
            m->mine_target = -1;
            homing_mine_frame(m);
        }
    }
    state.counters["mines"] = double(mines.size());
}
BENCHMARK(BM_homing_mine_scan)->Unit(benchmark::kMicrosecond);

}  // namespace
