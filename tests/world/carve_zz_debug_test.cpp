/*
 * Carves a cube through a slab one unit thick, then prints the directed edges that have no
 * opposite partner and every face left in the room, for reading rather than for pass or fail
 * checks.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include "carve_fixture.h"
#include "geom_check.h"
#include "world/carve.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"
// Keys are vertex pointers, not positions, so two corners at the same place count as joined only
// if they share one vertex.
static void dump_open(const g_room* r) {
    std::map<std::pair<const g_vertex*, const g_vertex*>, const g_face*> e;
    for (const g_face* f = r->faces; f; f = f->next) { const g_face_vertex* c = f->ring; do { e[{c->vertex, c->next->vertex}] = f; c = c->next; } while (c != f->ring); }
    // Neighbouring faces of a closed surface walk their common edge in opposite directions, so
    // A->B without B->A marks a gap.
    for (auto& [k, f] : e) if (!e.count({k.second, k.first})) {
        printf("open %p->%p (%.4f %.4f %.4f)->(%.4f %.4f %.4f) face %p flags %08x n=%d\n", (void*)k.first,(void*)k.second, k.first->position.x,k.first->position.y,k.first->position.z,k.second->position.x,k.second->position.y,k.second->position.z,(void*)f,f->flags,g_face_vertex_count(f));
    }
}
TEST(ZZDebug, Through) {
    g_solid* level = g_solid_alloc();
    g_room* slab = carve_slab(level, {-8, 0, 0}, {8, 8, 1}, 1, 1);
    g_solid* cube = carve_cube_cutter();
    vector3 at = {-1.2113f, 3.9071f, 0.5f};
    carve_run(level, slab, cube, at, 2.0f, 77);
    dump_open(slab);
    for (const g_face* f = slab->faces; f; f = f->next) { printf("face %p flags %08x n=%d:", (void*)f, f->flags, g_face_vertex_count(f)); const g_face_vertex* c = f->ring; do { printf(" (%.3f %.3f %.3f)", c->vertex->position.x,c->vertex->position.y,c->vertex->position.z); c = c->next; } while (c != f->ring); printf("\n"); }
}
