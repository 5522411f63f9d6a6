// The level walk against the earlier walk kept in collide_reference.cpp: seeded segments and
// sweeps through generated rooms, the demo level and a carved wall must give the same hit, the
// same fraction, point, normal and kind, and the same face, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "carve_fixture.h"
#include "collide_reference.h"
#include "core/console.h"
#include "level_test_support.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

struct box3 {
    vector3 min, max;
};

uint64_t Rng_state;
double uniform() {
    uint64_t z = (Rng_state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return double((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
}

collide_query query_at(const vector3& start, const vector3& movement, float radius, uint32_t flags) {
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = start;
    q.movement = movement;
    q.radius = radius;
    q.flags = flags;
    return q;
}

bool same_bits(const vector3& a, const vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The same hit, fraction, point, normal, kind and face, bit for bit.
bool same_answer(const collide_result& a, const collide_result& b) {
    bool hit = a.hit_count > 0;
    return hit == (b.hit_count > 0) &&
           (!hit || (std::memcmp(&a.fraction, &b.fraction, sizeof(float)) == 0 && same_bits(a.hit_point, b.hit_point) &&
                     same_bits(a.normal, b.normal) && a.hit_kind == b.hit_kind && a.face == b.face));
}

std::string describe(const collide_query& q) {
    char text[200];
    std::snprintf(text, sizeof text, "start %a %a %a move %a %a %a r %g flags %#x", q.start.x, q.start.y, q.start.z,
                  q.movement.x, q.movement.y, q.movement.z, q.radius, q.flags);
    return text;
}

// Every query through both walks; returns the hits (for a skipping query, the faces skipped), so
// a table that never hits fails too.
int compare_walks_once(const g_solid* solid, const std::vector<box3>& open, int count, float radius, uint32_t flags,
                       uint64_t seed, float preset) {
    Rng_state = seed;
    int hits = 0, mismatches = 0;
    for (int i = 0; i < count; ++i) {
        const box3& b = open[size_t(uniform() * double(open.size())) % open.size()];
        vector3 start = {float(b.min.x + (b.max.x - b.min.x) * uniform()), float(b.min.y + (b.max.y - b.min.y) * uniform()),
                         float(b.min.z + (b.max.z - b.min.z) * uniform())};
        double z = 2 * uniform() - 1, phi = 6.283185307179586 * uniform(), s = std::sqrt(1 - z * z);
        double length = 20.0 * (1 - uniform());
        vector3 move = {float(s * std::cos(phi) * length), float(s * std::sin(phi) * length), float(z * length)};
        collide_query a = query_at(start, move, radius, flags), b2 = a;
        collide_result ra = {}, rb = {};
        ra.fraction = rb.fraction = preset;
        bool reset = preset >= 1.0f;
        if (flags & COLLIDE_SKIP_FACE) {
            // The face the query meets first is the one skipped: the walks must find what lies beyond.
            collide_query probe = query_at(start, move, radius, flags & ~COLLIDE_SKIP_FACE);
            collide_result first = {};
            first.fraction = preset;
            collide_reference_sphere_level(solid, &probe, &first, reset);
            a.skip_face = b2.skip_face = first.hit_count > 0 ? first.face : nullptr;
        }
        collide_sphere_level(solid, &a, &ra, reset);
        collide_reference_sphere_level(solid, &b2, &rb, reset);
        bool hit = ra.hit_count > 0;
        // A query that skips a face counts when it had one to skip.
        hits += (flags & COLLIDE_SKIP_FACE) ? a.skip_face != nullptr : hit;
        bool same = same_answer(ra, rb);
        if ((flags & COLLIDE_FIRST_HIT) && ra.hit_count != rb.hit_count) same = false;
        if (!same && ++mismatches <= 5) {
            ADD_FAILURE() << describe(a) << ": hit " << hit << "/" << (rb.hit_count > 0) << " fraction " << ra.fraction
                          << "/" << rb.fraction << " kind " << ra.hit_kind << "/" << rb.hit_kind << " face "
                          << ra.face << "/" << rb.face;
        }
    }
    EXPECT_EQ(mismatches, 0);
    return hits;
}

// The same through the SSE2 lane tests and, where the processor has it, the AVX2 ones.
int compare_walks(const g_solid* solid, const std::vector<box3>& open, int count, float radius, uint32_t flags,
                  uint64_t seed, float preset = 1.0f) {
    const bool has_avx2 = Collide_avx2;
    Collide_avx2 = false;
    int hits = compare_walks_once(solid, open, count, radius, flags, seed, preset);
    Collide_avx2 = has_avx2;
    if (has_avx2) {
        SCOPED_TRACE("AVX2");
        EXPECT_EQ(compare_walks_once(solid, open, count, radius, flags, seed, preset), hits);
    }
    return hits;
}

struct walk_case {
    float radius;
    uint32_t flags;
    float preset;  // below 1: the caller's bound, no reset
};

const walk_case Walk_cases[] = {
    {0.0f, 0, 1.0f},
    {0.0f, COLLIDE_BOTH_SIDES, 1.0f},
    {0.0f, COLLIDE_FIRST_HIT, 1.0f},
    {0.0f, COLLIDE_PORTALS, 0.4f},
    {0.05f, 0, 1.0f},
    {0.5f, 0, 1.0f},
    {0.5f, COLLIDE_FIRST_HIT, 1.0f},
    {1.5f, COLLIDE_PORTALS, 1.0f},
    {0.5f, 0, 0.3f},
    {0.0f, COLLIDE_SKIP_FACE | COLLIDE_BOTH_SIDES, 1.0f},
    {0.5f, COLLIDE_SKIP_FACE | COLLIDE_SKIP_GLASS, 1.0f},
    {0.0f, COLLIDE_SKIP_GLASS | COLLIDE_BOTH_SIDES, 1.0f},
};

void compare_table(const g_solid* solid, const std::vector<box3>& open, int count, const char* what) {
    uint64_t seed = 1;
    for (const walk_case& c : Walk_cases) {
        SCOPED_TRACE(std::string(what) + " radius " + std::to_string(c.radius) + " flags " + std::to_string(c.flags));
        int hits = compare_walks(solid, open, count, c.radius, c.flags, seed++, c.preset);
        EXPECT_GT(hits, count / 10);
    }
}

TEST(CollideWalk, GeneratedRoomsAnswerAsTheEarlierWalk) {
    struct room_case {
        int32_t faces;
        bool quads;
        int count;
    } rooms[] = {{1000, false, 1500}, {2000, true, 1500}, {10000, false, 300}, {10000, true, 300}};
    for (const room_case& rc : rooms) {
        g_solid* solid = g_solid_alloc();
        kit_solid_add_mesh(solid, kit_box_room_mesh(rc.faces, 4, rc.quads));
        // Starts anywhere inside, pillars included: starts inside solid material are edge cases too.
        std::vector<box3> open = {{{0.25f, 0.25f, 0.25f}, {15.75f, 11.75f, 3.75f}}};
        compare_table(solid, open, rc.count, rc.quads ? "quads" : "triangles");
        g_solid_free(solid);
    }
}

// The walk keeps each room's copy until that room's tree or filed faces change: after each edit
// of one room, every room still answers as the earlier walk, and the rooms left alone are not
// copied again.
TEST(CollideWalk, AnEditedRoomIsCopiedAgainAndTheOthersAnswerFromTheirCopies) {
    g_solid* solid = g_solid_alloc();
    g_room* rooms[3];
    for (g_room*& r : rooms) r = kit_solid_add_mesh(solid, kit_box_room_mesh(600, 2, &r == &rooms[1]));
    auto filed = [](g_room* r, int skip) {
        for (g_face* f = r->faces; f != nullptr; f = f->next)
            if (f->bbox_node != nullptr && skip-- == 0) return f;
        return static_cast<g_face*>(nullptr);
    };
    // Each edit returns how many rooms it changed, so how many copies are made again.
    struct edit {
        const char* name;
        std::function<int()> apply;
    };
    const edit edits[] = {
        {"nothing", [] { return 0; }},
        {"a filed face freed", [&] { g_face_free(filed(rooms[0], 40)); return 1; }},
        {"a face given another corner",
         [&] {
             g_face* f = filed(rooms[1], 7);
             const vector3& a = f->ring->vertex->position;
             const vector3& b = f->ring->next->vertex->position;
             vector3 mid = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
             g_face_add_vertex(f, g_solid_add_vertex(solid, &mid), 0, 0, 255, 255, 255, 255);
             g_face_compute_plane(f, nullptr);
             return 1;
         }},
        {"a corner put into an edge the rooms share",
         [&] {
             g_face* f = filed(rooms[2], 11);
             g_vertex* a = f->ring->vertex;
             g_vertex* b = f->ring->next->vertex;
             // The rooms were welded into one solid: the edge's faces can lie in several.
             std::vector<const g_room*> changed;
             for (const g_face_vertex* e = a->uses; e != nullptr; e = e->next_use)
                 if (e->face != nullptr && g_face_has_vertex(e->face, b) &&
                     std::find(changed.begin(), changed.end(), e->face->room) == changed.end())
                     changed.push_back(e->face->room);
             vector3 mid = {(a->position.x + b->position.x) / 2, (a->position.y + b->position.y) / 2,
                            (a->position.z + b->position.z) / 2};
             g_solid_insert_edge_vertex(solid, a, b, g_solid_add_vertex(solid, &mid));
             return int(changed.size());
         }},
        {"a tree built afresh", [&] { g_room_build_bbox_tree(rooms[2]); return 1; }},
        {"a filed face moved to another room, then turned over",
         [&] {
             g_face* f = filed(rooms[0], 3);
             g_room_add_face(rooms[2], solid, f);
             g_face_flip(f);
             return 1;
         }},
        {"new faces filed",
         [&] {
             vector3 c[3] = {{2, 2, 1}, {6, 2, 1}, {2, 6, 1}};
             vector3 toward = {2, 2, 3};
             kit_solid_face(solid, rooms[1], c, 3, &toward);
             g_bbox_tree_build(rooms[1]->bbox_tree, rooms[1]->faces);
             return 1;
         }},
        {"a node's box edited in place",
         [&] {
             rooms[0]->bbox_tree->max.x -= 0.5f;
             g_geometry_changed();
             return 3;
         }},
    };
    std::vector<box3> open = {{{0.25f, 0.25f, 0.25f}, {15.75f, 11.75f, 3.75f}}};
    compare_walks(solid, open, 200, 0.3f, 0, 5);
    for (const edit& e : edits) {
        SCOPED_TRACE(e.name);
        const int changed = e.apply();
        const int32_t before = collide_copies_made();
        compare_walks(solid, open, 300, 0.0f, 0, 6);
        compare_walks(solid, open, 300, 0.4f, 0, 7);
        EXPECT_EQ(collide_copies_made() - before, changed);
    }
    g_solid_free(solid);
}

// Sweeps that skim the floor or a wall at about their radius, nearly parallel, some starting a
// hair into it: the grazing contacts where an edge pass that runs only where the sphere can
// reach could lose an edge the earlier walk finds.
TEST(CollideWalk, GrazingSweepsAnswerAsTheEarlierWalk) {
    for (bool quads : {false, true}) {
        g_solid* solid = g_solid_alloc();
        kit_solid_add_mesh(solid, kit_box_room_mesh(2000, 4, quads));
        Rng_state = 7;
        int hits = 0, edge_hits = 0, mismatches = 0;
        for (int i = 0; i < 3000; ++i) {
            float radius = i % 3 == 0 ? 0.05f : i % 3 == 1 ? 0.5f : 1.0f;
            float gap = radius + float(0.08 * (uniform() - 0.6));
            float along = float(2.0 + 12.0 * uniform()), across = float(2.0 + 8.0 * uniform());
            float sink = float(-0.1 * uniform()), drift = float(0.4 * (uniform() - 0.5));
            float length = float(1.0 + 6.0 * uniform());
            vector3 start, move;
            if (i % 2 == 0) {
                start = {along, across, gap};
                move = {length, drift, sink};
            } else {
                start = {gap, across, float(0.5 + 3.0 * uniform())};
                move = {sink, length * 0.6f, drift};
            }
            collide_query a = query_at(start, move, radius, 0), b = a;
            collide_result ra = {}, rb = {};
            collide_sphere_level(solid, &a, &ra, true);
            collide_reference_sphere_level(solid, &b, &rb, true);
            hits += ra.hit_count > 0;
            edge_hits += ra.hit_count > 0 && ra.hit_kind == COLLIDE_HIT_EDGE;
            if (!same_answer(ra, rb) && ++mismatches <= 5) ADD_FAILURE() << describe(a) << ": fraction " << ra.fraction << "/" << rb.fraction;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(hits, 1000);
        EXPECT_GT(edge_hits, 20);
        g_solid_free(solid);
    }
}

// Contacts on the corners of a wall's cells: segments and spheres driven square into a wall cut
// into 2 x 2 cells, from points on the cells' edges and corners and a rounding step beside them,
// meet the wall where the point-in-face test of each face around the point decides alone.
TEST(CollideWalk, ContactsOnCellCornersAnswerAsTheEarlierWalk) {
    g_solid* solid = g_solid_alloc();
    const vector3 lo = {0, 0, 0}, hi = {12, 8, 12}, mid = {6, 4, 6};
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
    for (int a = 0; a < 3; ++a) {
        int b = (a + 1) % 3, c = (a + 2) % 3;
        int nb = int((high[b] - low[b]) / 2), nc = int((high[c] - low[c]) / 2);
        kit_solid_grid_wall(solid, room, a, low[a], lo, hi, nb, nc, mid);
        kit_solid_grid_wall(solid, room, a, high[a], lo, hi, nb, nc, mid);
    }
    g_room_build_bbox_tree(room);
    g_solid_update_box(solid);
    int hits = 0, mismatches = 0, queries = 0;
    for (float radius : {0.0f, 0.5f}) {
        for (float u = 2.0f; u <= 10.0f; u += 1.0f) {
            for (float v = 2.0f; v <= 6.0f; v += 1.0f) {
                for (float nudge : {0.0f, 1.0f, -1.0f}) {
                    // Towards x = 12 along x, the point's y and z on or beside the cells' lines.
                    float y = std::nextafter(v, v + nudge), z = std::nextafter(u, u + nudge);
                    for (float tilt : {0.0f, 1e-7f}) {
                        vector3 start = {6.0f, y, z}, move = {8.0f, tilt, -tilt};
                        collide_query a = query_at(start, move, radius, 0), b = a;
                        collide_result ra = {}, rb = {};
                        collide_sphere_level(solid, &a, &ra, true);
                        collide_reference_sphere_level(solid, &b, &rb, true);
                        ++queries;
                        hits += ra.hit_count > 0;
                        if (!same_answer(ra, rb) && ++mismatches <= 5) ADD_FAILURE() << describe(a) << ": fraction " << ra.fraction << "/" << rb.fraction;
                    }
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(hits, queries);  // every one meets the far wall
    g_solid_free(solid);
}

// A mover's solid: queries come in world space and are taken into a turned and shifted frame.
TEST(CollideWalk, TurnedFramesAnswerAsTheEarlierWalk) {
    g_solid* solid = g_solid_alloc();
    kit_solid_add_mesh(solid, kit_box_room_mesh(1000, 4, false));
    float c = std::cos(0.7f), s = std::sin(0.7f), c2 = std::cos(0.3f), s2 = std::sin(0.3f);
    matrix3 turn = {{c, s, 0.0f}, {-s * c2, c * c2, s2}, {s * s2, -c * s2, c2}};
    vector3 origin = {3.25f, -1.5f, 0.75f};
    Rng_state = 11;
    int hits = 0, mismatches = 0;
    for (int i = 0; i < 2000; ++i) {
        vector3 p = {float(0.5 + 15.0 * uniform()), float(0.5 + 11.0 * uniform()), float(0.5 + 3.0 * uniform())};
        vector3 start = {origin.x + turn.right.x * p.x + turn.up.x * p.y + turn.forward.x * p.z,
                         origin.y + turn.right.y * p.x + turn.up.y * p.y + turn.forward.y * p.z,
                         origin.z + turn.right.z * p.x + turn.up.z * p.y + turn.forward.z * p.z};
        vector3 move = {float(12.0 * (uniform() - 0.5)), float(12.0 * (uniform() - 0.5)), float(6.0 * (uniform() - 0.5))};
        collide_query a = query_at(start, move, i % 2 ? 0.4f : 0.0f, 0);
        a.frame_origin = origin;
        a.frame_orientation = turn;
        collide_query b = a;
        collide_result ra = {}, rb = {};
        collide_sphere_level(solid, &a, &ra, true);
        collide_reference_sphere_level(solid, &b, &rb, true);
        hits += ra.hit_count > 0;
        if (!same_answer(ra, rb) && ++mismatches <= 5) ADD_FAILURE() << describe(a) << ": fraction " << ra.fraction << "/" << rb.fraction;
        EXPECT_EQ(std::memcmp(&a.start_in_frame, &b.start_in_frame, sizeof(vector3)), 0);
        EXPECT_EQ(std::memcmp(&a.movement_in_frame, &b.movement_in_frame, sizeof(vector3)), 0);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 500);
    g_solid_free(solid);
}

// A floor of warped quads, one corner of each raised: the face's plane dips below the face's
// own box near the opposite corner, where short rays meet the plane inside the polygon while
// their own box stays clear of the face's; the earlier walk passes over such a face.
TEST(CollideWalk, RaysPastAWarpedFaceBoxAnswerAsTheEarlierWalk) {
    constexpr int N = 8;
    constexpr float RAISE = 0.02f;
    kit_polygon_mesh floor;
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) floor.vertices.push_back({float(i), float(j), i % 2 && j % 2 ? RAISE : 0.0f});
    floor.vertices.push_back({0.0f, 0.0f, -1.0f});  // no face's: it reaches the room's box below the floor
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            int32_t v = j * (N + 1) + i;
            floor.corners.insert(floor.corners.end(), {v, v + 1, v + N + 2, v + N + 1});
            floor.counts.push_back(4);
        }
    g_solid* solid = g_solid_alloc();
    kit_solid_add_mesh(solid, floor);
    Rng_state = 5;
    int hits = 0, mismatches = 0;
    for (int k = 0; k < 4000; ++k) {
        int i = int(uniform() * N) % N, j = int(uniform() * N) % N;
        // The corner opposite the raised one, and a point near it inside the quad.
        float cx = float(i + (i % 2 ? 1 : 0)), cy = float(j + (j % 2 ? 1 : 0));
        float dx = float(0.3 * uniform()), dy = float(0.3 * uniform());
        vector3 start = {i % 2 ? cx - dx : cx + dx, j % 2 ? cy - dy : cy + dy, float(-0.008 + 0.012 * uniform())};
        float length = float(0.001 + 0.005 * uniform());
        vector3 move = {0.0f, 0.0f, k % 2 ? length : -length};
        for (uint32_t flags : {0u, uint32_t(COLLIDE_BOTH_SIDES)}) {
            collide_query a = query_at(start, move, 0.0f, flags), b = a;
            collide_result ra = {}, rb = {};
            collide_sphere_level(solid, &a, &ra, true);
            collide_reference_sphere_level(solid, &b, &rb, true);
            hits += rb.hit_count > 0;
            if (!same_answer(ra, rb) && ++mismatches <= 5)
                ADD_FAILURE() << describe(a) << ": hit " << (ra.hit_count > 0) << "/" << (rb.hit_count > 0);
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 200);
    g_solid_free(solid);
}

// Trees whose boxes leave faces or children sticking out: the stack walk passes over what lies
// outside a node's box, so the ordered walk must keep each node's own box to answer alike.
void shrink_boxes(g_bbox* node, int depth) {
    if (node == nullptr) return;
    if (depth % 2 == 1) {
        node->max.x -= 0.4f;
        node->min.z += 0.3f;
    }
    for (g_bbox* child : {node->straddle, node->first, node->second}) shrink_boxes(child, depth + 1);
}

TEST(CollideWalk, TreesWithFacesOutsideTheirBoxesAnswerAsTheEarlierWalk) {
    for (bool quads : {false, true}) {
        g_solid* solid = g_solid_alloc();
        kit_solid_add_mesh(solid, kit_box_room_mesh(2000, 4, quads));
        for (g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular) shrink_boxes(r->bbox_tree, 0);
        g_geometry_changed();
        std::vector<box3> open = {{{0.25f, 0.25f, 0.25f}, {15.75f, 11.75f, 3.75f}}};
        compare_table(solid, open, 800, quads ? "shrunk quads" : "shrunk triangles");
        g_solid_free(solid);
    }
}

TEST(CollideWalk, DemoLevelAndCarvedWallAnswerAsTheEarlierWalk) {
    level_pools baseline = level_pools::now();
    console_set_output_hook([](const char*) {});
    std::vector<uint8_t> source, bytes;
    ASSERT_TRUE(kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &source));
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(source.begin(), source.end()), &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes), 0);
    g_solid* solid = Level_state.static_solid;
    ASSERT_NE(solid, nullptr);
    std::vector<box3> open;
    for (const g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular)
        if (!(r->flags & G_ROOM_SKY)) open.push_back({r->bbox_min, r->bbox_max});
    ASSERT_FALSE(open.empty());
    const int32_t copies_before = collide_copies_made();
    compare_table(solid, open, 1500, "demo level");
    const int32_t rooms_copied = collide_copies_made() - copies_before;
    ASSERT_GT(rooms_copied, 2);

    // Holes into the carvable slab give the walk cut polygons of every shape.
    g_room* slab = nullptr;
    for (g_room* r = solid->detail_rooms; r != nullptr; r = r->next_detail)
        if (r->flags & G_ROOM_CARVABLE) slab = r;
    ASSERT_NE(slab, nullptr);
    g_solid* cutter = carve_prism_cutter(7);
    Rng_state = 99;
    vector3 lo = slab->bbox_min, hi = slab->bbox_max;
    for (int i = 0; i < 12; ++i) {
        vector3 at = {float(lo.x + 0.5 + (hi.x - lo.x - 1.0) * uniform()), float(lo.y + 0.5 + (hi.y - lo.y - 1.0) * uniform()),
                      lo.z};
        carve_run(solid, slab, cutter, at, 0.4f, 9);
    }
    const int32_t copies_carved = collide_copies_made();
    std::vector<box3> near_slab = {{{lo.x - 2, lo.y - 1, lo.z - 3}, {hi.x + 2, hi.y + 1, hi.z + 3}}};
    compare_table(solid, near_slab, 1500, "carved slab");
    // The carves changed the slab alone: the other rooms answer from the copies made before.
    compare_table(solid, open, 1500, "demo level after the carves");
    EXPECT_EQ(collide_copies_made() - copies_carved, 1);
    g_solid_free(cutter);
    while (boolean_step()) {}
    level_unload_for_test();
    console_set_output_hook(nullptr);
    EXPECT_EQ(level_pools::now(), baseline);
}

}  // namespace
