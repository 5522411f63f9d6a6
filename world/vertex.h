// Shared level vertices (g_vertex, pool "g_vertex" of 50,000) and their use lists: one corner
// per face that uses the vertex, so faces meeting at a vertex are found without a search.
// Main thread only; an empty pool is "Pool exceeded: %s".
#pragma once

#include <cstdint>
#include <cstring>

#include "core/vector.h"

struct g_face;
struct g_face_vertex;
struct g_solid;

constexpr int32_t G_VERTEX_POOL_SIZE = 50000;

struct g_vertex {
    vector3 position;
    g_vertex* next;        // the owning solid's vertex list
    g_vertex* copy;        // carve copy; its first byte is the visited mark of graph walks
    g_face_vertex* uses;
    g_vertex* prev;        // the vertex before in the solid's list, null at its head
    const g_solid* owner;  // the solid whose list holds it; null once freed
    uint32_t order;        // stamp of its entry into the list: the list runs from the largest down
};

// Every vertex that could have been left without uses since the watch began: each vertex added
// to a solid and each that lost its last use. A solid swept while the watch stood can be swept
// again from it instead of down its whole list. The watch starts over when it fills up.
struct g_vertex_watch {
    g_vertex** entries;
    int32_t count;
    uint32_t epoch;
    uint32_t compactions;  // moved on whenever entries are taken out, which moves the later ones
};
g_vertex_watch* g_vertex_watch_get();
void g_vertex_watch_note(g_vertex* vertex);
// Where the watch stood: the entries noted since are those from `count` on while the epoch and
// the compactions are unchanged.
struct g_vertex_watch_mark {
    uint32_t epoch;
    uint32_t compactions;
    int32_t count;
};
g_vertex_watch_mark g_vertex_watch_mark_now();
// A vertex's use list has gone from empty to holding a corner: its solid counts one unused
// vertex less (the watch notes the other way).
void g_vertex_now_used(g_vertex* vertex);

g_vertex* g_vertex_alloc(const vector3* position);
void g_vertex_free(g_vertex* vertex);
int32_t g_vertex_pool_free_count();
int32_t g_vertex_pool_reset_peak();
int32_t g_vertex_pool_in_use();

void g_vertex_use_add(g_vertex* vertex, g_face* face, g_face_vertex* corner);
void g_vertex_use_remove(g_vertex* vertex, g_face* face, g_face_vertex* corner);
int32_t g_vertex_use_count(const g_vertex* vertex);
g_face* g_vertex_use_face(const g_vertex* vertex, int32_t i);
int32_t g_vertex_use_count_face(const g_vertex* vertex, const g_face* face);
int32_t g_vertex_use_index(const g_vertex* vertex, const g_face* face);

// The visited mark: the first byte of the copy field.
// Inline: the class spread sets and reads it at every corner it passes.
inline void g_vertex_set_mark(g_vertex* vertex, uint8_t mark) {
    std::memcpy(reinterpret_cast<unsigned char*>(&vertex->copy), &mark, 1);
}
inline uint8_t g_vertex_mark(const g_vertex* vertex) {
    uint8_t mark;
    std::memcpy(&mark, reinterpret_cast<const unsigned char*>(&vertex->copy), 1);
    return mark;
}
