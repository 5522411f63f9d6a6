// The carve's room index (rays and welds through the room's tree, and the states visiting only
// the faces the start's survey found near the cutter) against the same carves with every
// search and state walking the face lists: seeded holes into coarse and fine slabs must leave
// the same faces, corner for corner, in the same order, with the same flags, the same tree and
// room box, the same statistics and the same vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <cstring>
#include <string>
#include <vector>

#include "carve_fixture.h"
#include "tools/kit/solid_builder.h"
#include "world/carve.h"
#include "world/bbox_tree.h"
#include "world/carve_index.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

struct carved {
    std::vector<uint32_t> words;  // per face: flags, texture, then each corner's position bits and colour
    std::vector<float> tree;      // the room's tree: node boxes and face counts, depth first; then the room's box
    std::vector<int32_t> stats;   // the carves' statistics, summed
    std::vector<float> vertices;  // the level's vertices in list order
    double volume;
    int refused;
};

void add_tree(std::vector<float>* out, const g_bbox* node) {
    if (node == nullptr) {
        out->push_back(-1.0f);
        return;
    }
    out->insert(out->end(), {node->min.x, node->min.y, node->min.z, node->max.x, node->max.y, node->max.z,
                             float(node->face_count)});
    for (const g_bbox* child : {node->straddle, node->first, node->second}) add_tree(out, child);
}

// How the slab is carved: as one room, or as two rooms side by side sharing the vertices where
// they meet, every hole going to both.
enum layout { ONE_ROOM, TWO_ROOMS };

bool carve_rooms(g_solid* level, g_room* const* rooms, int32_t count, const g_solid* cutter, const vector3& at,
                 float scale, const matrix3* m) {
    if (!boolean_start(level, count, rooms, cutter, &at, m, scale, 7, 0.45f, 0.9f)) return false;
    while (boolean_step()) {}
    return true;
}

carved carve_slab_holes(int grid, bool index, bool safe, uint32_t seed, layout shape = ONE_ROOM) {
    G_carve_room_index = index;
    safe_booleans_set(safe);
    g_solid* level = g_solid_alloc();
    g_room* rooms[2];
    int32_t count = 1;
    if (shape == TWO_ROOMS) {
        rooms[0] = kit_carvable_slab(level, {0, 0, 0}, {4, 4, 1}, grid, grid);
        rooms[1] = kit_carvable_slab(level, {4, 0, 0}, {8, 4, 1}, grid, grid);
        count = 2;
    } else {
        rooms[0] = rooms[1] = kit_carvable_slab(level, {0, 0, 0}, {8, 4, 1}, 2 * grid, grid);
    }
    g_room* room = rooms[0];
    g_solid* cube = carve_cube_cutter();
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    carved out = {{}, {}, {}, {}, 0.0, 0};
    for (int i = 0; i < 24; ++i) {
        // Craters into the front face, close enough to overlap now and then.
        vector3 at = {0.6f + 6.8f * next(), 0.6f + 2.8f * next(), 0.0f};
        if (shape == TWO_ROOMS) at.x = 3.6f + 0.8f * (at.x - 0.6f) / 6.8f;  // on the seam
        matrix3 m;
        matrix_from_angles(&m, 6.0f * next(), 6.0f * next(), 6.0f * next());
        float scale = 0.3f + 0.2f * next();
        if (shape == ONE_ROOM) out.refused += !carve_run(level, room, cube, at, scale, 7, &m);
        else out.refused += !carve_rooms(level, rooms, count, cube, at, scale, &m);
        const carve_stats& s = Carve_stats;
        std::vector<int32_t> each = {s.faces_split, s.by_box, s.by_distance, s.by_edges, s.by_rays,
                                     s.propagated, s.bbox_insertions, s.pairs_peak, s.gaps_closed};
        if (out.stats.empty()) out.stats.assign(each.size(), 0);
        for (size_t k = 0; k < each.size(); ++k) out.stats[k] += each[k];
    }
    for (int32_t r = 0; r < (shape == TWO_ROOMS ? 2 : 1); ++r) {
        add_tree(&out.tree, rooms[r]->bbox_tree);
        out.tree.insert(out.tree.end(), {rooms[r]->bbox_min.x, rooms[r]->bbox_min.y, rooms[r]->bbox_min.z,
                                         rooms[r]->bbox_max.x, rooms[r]->bbox_max.y, rooms[r]->bbox_max.z});
    }
    for (const g_vertex* v = level->vertices; v != nullptr; v = v->next) {
        out.vertices.insert(out.vertices.end(), {v->position.x, v->position.y, v->position.z});
    }
    for (int32_t r = 0; r < (shape == TWO_ROOMS ? 2 : 1); ++r) {
      for (const g_face* f = rooms[r]->faces; f != nullptr; f = f->next) {
        out.words.push_back(f->flags);
        out.words.push_back(uint32_t(uint16_t(f->texture)));
        const g_face_vertex* c = f->ring;
        if (c == nullptr) continue;
        do {
            uint32_t bits[3];
            std::memcpy(bits, &c->vertex->position, sizeof bits);
            out.words.insert(out.words.end(), bits, bits + 3);
            out.words.push_back(uint32_t(c->r) | uint32_t(c->g) << 8 | uint32_t(c->b) << 16 | uint32_t(c->a) << 24);
            c = c->next;
        } while (c != f->ring);
      }
    }
    out.volume = carve_room_volume(room);
    g_solid_free(cube);
    g_solid_free(level);
    G_carve_room_index = true;
    safe_booleans_set(false);
    return out;
}

void expect_same(const carved& indexed, const carved& walked) {
    EXPECT_EQ(indexed.refused, walked.refused);
    EXPECT_EQ(indexed.volume, walked.volume);
    EXPECT_TRUE(indexed.words == walked.words) << indexed.words.size() << " words against " << walked.words.size();
    EXPECT_TRUE(indexed.tree == walked.tree) << indexed.tree.size() << " against " << walked.tree.size();
    EXPECT_EQ(indexed.stats, walked.stats);
    EXPECT_TRUE(indexed.vertices == walked.vertices) << indexed.vertices.size() << " against " << walked.vertices.size();
}

// Holes along the seam of two rooms cut both, through vertices they share.
TEST(CarveIndex, HolesIntoTwoRoomsLeaveWhatTheWalkLeaves) {
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe booleans" : "cheap tests first");
        carved walked = carve_slab_holes(8, false, safe, 777, TWO_ROOMS);
        carved indexed = carve_slab_holes(8, true, safe, 777, TWO_ROOMS);
        expect_same(indexed, walked);
        EXPECT_LT(walked.refused, 5);
    }
}

TEST(CarveIndex, HolesLeaveTheFacesTheFaceListWalkLeaves) {
    // Safe booleans send every face the cheap tests leave open to the rays.
    for (int k = 0; k < 4; ++k) {
        int grid = k & 1 ? 16 : 4;
        bool safe = k & 2;
        SCOPED_TRACE("grid " + std::to_string(grid) + (safe ? ", safe booleans" : ""));
        carved walked = carve_slab_holes(grid, false, safe, 4242);
        carved indexed = carve_slab_holes(grid, true, safe, 4242);
        expect_same(indexed, walked);
        EXPECT_LT(walked.refused, 5);
        EXPECT_LT(walked.volume, 8.0 * 4.0 * 1.0 - 0.3);  // the craters took their share
    }
}

}  // namespace
