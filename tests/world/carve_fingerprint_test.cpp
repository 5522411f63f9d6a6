// What a seeded series of carves leaves, held as fingerprints taken from the engine as it was
// when they were recorded: the carve may get faster, but every face (corners, texture
// coordinates, colours, flags, order), every vertex, the room's box and the statistics must
// come out bit for bit the same. The tree is held apart: its shape may change, what it answers
// may not (the collision walk tests hold that).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "carve_fixture.h"
#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/carve_survey.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

struct fnv {
    uint64_t h = 1469598103934665603ull;
    void mix(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& value) {
        mix(&value, sizeof value);
    }
};

void mix_tree(fnv* h, const g_bbox* node) {
    h->add(node != nullptr);
    if (node == nullptr) return;
    h->add(node->min);
    h->add(node->max);
    h->add(node->face_count);
    for (const g_bbox* child : {node->straddle, node->first, node->second}) mix_tree(h, child);
}

struct prints {
    uint64_t faces, tree;
    int carved;
};

// Holes turned at random into the wall's front, some overlapping, some through its top; `between`
// may change the level after each carve.
prints carve_series(float cell, bool quads, int holes, uint32_t seed,
                    const std::function<void(g_solid*, g_room*, int)>& between = nullptr) {
    g_solid* cutter = icosahedron_cutter();
    g_solid* level = g_solid_alloc();
    g_room* wall = kit_solid_add_mesh(level, gridded_wall(cell, quads));
    g_room_set_detail(wall, level, true);
    wall->flags |= G_ROOM_CARVABLE;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f;
    };
    fnv faces, tree;
    int carved = 0;
    for (int i = 0; i < holes; ++i) {
        vector3 at = {0.4f + 15.2f * next(), 0.3f * (next() > 0.8f), 0.4f + 3.6f * next()};
        matrix3 m;
        matrix_from_angles(&m, next() * 6.28f, next() * 6.28f, next() * 6.28f);
        float scale = 0.7f + 0.8f * next();
        g_room* rooms[1] = {wall};
        bool started = boolean_start(level, 1, rooms, cutter, &at, &m, scale, 31, 0.15f, 0.2f);
        while (boolean_step()) {}
        carved += started;
        if (between) between(level, wall, i);
        const carve_stats& s = Carve_stats;
        for (int32_t v : {int32_t(started), s.faces_split, s.by_box, s.by_distance, s.by_edges, s.by_rays, s.propagated,
                          s.bbox_insertions, s.pairs_peak, s.gaps_closed}) {
            faces.add(v);
        }
    }
    for (const g_face* f = wall->faces; f != nullptr; f = f->next) {
        faces.add(f->flags);
        faces.add(f->texture);
        faces.add(f->portal_id);
        faces.add(f->attr_index);
        faces.add(f->plane);
        faces.add(f->bounds_min);
        faces.add(f->bounds_max);
        faces.add(f->corner_count);
        const g_face_vertex* c = f->ring;
        if (c == nullptr) continue;
        do {
            faces.add(c->vertex->position);
            faces.add(c->u);
            faces.add(c->v);
            for (uint8_t b : {c->r, c->g, c->b, c->a}) faces.add(b);
            c = c->next;
        } while (c != f->ring);
    }
    faces.add(wall->face_count);
    faces.add(wall->bbox_min);
    faces.add(wall->bbox_max);
    for (const g_vertex* v = level->vertices; v != nullptr; v = v->next) faces.add(v->position);
    faces.add(level->vertex_count);
    mix_tree(&tree, wall->bbox_tree);
    g_solid_free(level);
    g_solid_free(cutter);
    return {faces.h, tree.h, carved};
}

TEST(CarveFingerprint, SeededHolesLeaveTheRecordedFaces) {
    struct series {
        float cell;
        bool quads;
        uint64_t faces, tree;
    };
    // About 1,000 faces as triangles and as quads, and a coarse wall of large faces.
    for (const series& s : {series{0.53f, false, 0xbcb5565308515283ull, 0x388324919436491dull},
                            series{0.53f, true, 0x3d3068ec5010f012ull, 0xd54ea37d5eacfb7eull},
                            series{2.0f, false, 0xe030b447a78b730cull, 0x8dc020e06a97cb13ull}}) {
        prints p = carve_series(s.cell, s.quads, 40, 97);
        char got[80];
        std::snprintf(got, sizeof got, "faces 0x%016" PRIx64 ", tree 0x%016" PRIx64, p.faces, p.tree);
        SCOPED_TRACE(std::to_string(s.cell) + (s.quads ? " quads: " : " triangles: ") + got);
        EXPECT_EQ(p.carved, 40);
        EXPECT_EQ(p.faces, s.faces);
        EXPECT_EQ(p.tree, s.tree);
    }
}

// A carve into the room the last carve cut takes that carve's note of the room while nothing has
// changed; whatever changes the room in between sends it back to reading the room whole. Either
// way the faces come out as a whole survey leaves them.
TEST(CarveFingerprint, TheLastCarvesNoteGivesWhatTheWholeRoomGives) {
    struct edit {
        const char* name;
        std::function<void(g_solid*, g_room*, int)> between;
        bool notes_everywhere;   // every carve but the first (and those after a closed gap) takes the note
    };
    auto oldest = [](g_room* wall) {
        g_face* f = wall->faces;
        while (f->next != nullptr) f = f->next;
        return f;
    };
    const edit edits[] = {
        {"nothing between", nullptr, true},
        {"a far face filed again at the room's head",
         [&](g_solid* level, g_room* wall, int i) {
             if (i % 3 == 0) g_room_add_face(wall, level, oldest(wall));
         },
         false},
        {"a far corner moved out of the room's box",
         [&](g_solid*, g_room* wall, int i) {
             if (i % 5 != 2) return;
             g_face* f = oldest(wall);
             f->ring->vertex->position.y -= 1.0f;
             g_face_compute_plane(f, nullptr);
         },
         false},
        {"a far face freed",
         [&](g_solid*, g_room* wall, int i) {
             if (i % 4 == 1) g_face_free(oldest(wall));
         },
         false},
    };
    for (const edit& e : edits) {
        SCOPED_TRACE(e.name);
        // The room's box after every carve too: a later whole survey would mend a wrong one.
        auto run = [&](fnv* boxes) {
            return carve_series(0.53f, false, 40, 5, [&](g_solid* level, g_room* wall, int i) {
                boxes->add(wall->bbox_min);
                boxes->add(wall->bbox_max);
                if (e.between) e.between(level, wall, i);
            });
        };
        fnv whole_boxes, noted_boxes;
        G_carve_survey_memo = false;
        prints whole = run(&whole_boxes);
        G_carve_survey_memo = true;
        int32_t hits = carve_survey_memo_hits();
        prints noted = run(&noted_boxes);
        hits = carve_survey_memo_hits() - hits;
        EXPECT_EQ(noted.carved, whole.carved);
        EXPECT_EQ(noted.faces, whole.faces);
        EXPECT_EQ(noted.tree, whole.tree);
        EXPECT_EQ(noted_boxes.h, whole_boxes.h);
        EXPECT_GT(hits, 0);
        if (e.notes_everywhere) {
            EXPECT_GE(hits, 30);
        }
        else EXPECT_LE(hits, 30);
    }
}

}  // namespace
