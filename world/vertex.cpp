// Shared vertices and their use lists.
#include "world/vertex.h"

#include "world/bbox_tree.h"


#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "world/face.h"
#include "world/solid.h"

namespace {

fixed_pool<g_vertex, G_VERTEX_POOL_SIZE> Vertex_pool("g_vertex");

void pool_stats_handler() {}
CONSOLE_COMMAND(Cmd_g_vertex_pool, "g_vertex_pool", "Shows g_solid vertex pool stats", pool_stats_handler);

// The entry's face already holds corner under corner's own vertex.
bool entry_face_holds(const g_face_vertex* entry, const g_face_vertex* corner) {
    return entry->face != nullptr && g_face_find_vertex(entry->face, corner->vertex) == corner;
}

}  // namespace

g_vertex* g_vertex_alloc(const vector3* position) {
    g_vertex* v = fixed_pool_take(&Vertex_pool);
    if (v == nullptr) fatal_error("Pool exceeded: %s", Vertex_pool.name);
    *v = g_vertex{};
    v->position = *position;
    return v;
}

constexpr int32_t WATCH_CAPACITY = 16384;
g_vertex* Watch_entries[WATCH_CAPACITY];
g_vertex_watch Watch = {Watch_entries, 0, 1, 0};

g_vertex_watch* g_vertex_watch_get() { return &Watch; }

g_vertex_watch_mark g_vertex_watch_mark_now() { return {Watch.epoch, Watch.compactions, Watch.count}; }

// Every vertex noted is one just added to its solid or one that just lost its last use.
void g_vertex_watch_note(g_vertex* vertex) {
    if (vertex->owner != nullptr) const_cast<g_solid*>(vertex->owner)->unused_vertices += 1;
    if (Watch.count == WATCH_CAPACITY) {
        Watch.count = 0;
        Watch.epoch += 1;
    }
    Watch.entries[Watch.count++] = vertex;
}

void g_vertex_now_used(g_vertex* vertex) {
    if (vertex->owner != nullptr) const_cast<g_solid*>(vertex->owner)->unused_vertices -= 1;
}

void g_vertex_free(g_vertex* vertex) {
    if (vertex == nullptr) return;
    if (vertex->uses == nullptr && vertex->owner != nullptr) const_cast<g_solid*>(vertex->owner)->unused_vertices -= 1;
    // A new vertex is in no face; one freed while faces still use it changes their corners.
    if (vertex->uses != nullptr) g_geometry_changed();
    vertex->uses = nullptr;
    vertex->owner = nullptr;
    fixed_pool_give(&Vertex_pool, vertex);
}

int32_t g_vertex_pool_free_count() { return fixed_pool_free_count(&Vertex_pool); }
int32_t g_vertex_pool_reset_peak() { return fixed_pool_reset_peak(&Vertex_pool); }
int32_t g_vertex_pool_in_use() { return Vertex_pool.in_use; }

// Callers that link corners into a ring themselves (edge insertions, vertex merges) pair that
// with a use added or removed, so the change to the face is marked here.
void g_vertex_use_add(g_vertex* vertex, g_face* face, g_face_vertex* corner) {
    if (face != nullptr) g_face_changed(face);
    g_face_vertex** link = &vertex->uses;
    for (g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use) {
        if (e->face == face || entry_face_holds(e, corner)) return;  // one corner per face
        link = &e->next_use;
    }
    corner->next_use = nullptr;
    corner->face = face;
    if (vertex->uses == nullptr) g_vertex_now_used(vertex);
    *link = corner;
}

void g_vertex_use_remove(g_vertex* vertex, g_face* face, g_face_vertex* corner) {
    if (face != nullptr) g_face_changed(face);
    for (g_face_vertex** link = &vertex->uses; *link != nullptr; link = &(*link)->next_use) {
        g_face_vertex* e = *link;
        if (e == corner || e->face == face || entry_face_holds(e, corner)) {
            *link = e->next_use;
            e->next_use = nullptr;
            e->face = nullptr;
            if (vertex->uses == nullptr) g_vertex_watch_note(vertex);
            return;
        }
    }
}

int32_t g_vertex_use_count(const g_vertex* vertex) {
    int32_t n = 0;
    for (const g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use) ++n;
    return n;
}

g_face* g_vertex_use_face(const g_vertex* vertex, int32_t i) {
    for (const g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use) {
        if (i-- == 0) return e->face;
    }
    return nullptr;
}

int32_t g_vertex_use_count_face(const g_vertex* vertex, const g_face* face) {
    int32_t n = 0;
    for (const g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use) n += e->face == face;
    return n;
}

int32_t g_vertex_use_index(const g_vertex* vertex, const g_face* face) {
    int32_t i = 0;
    for (const g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use, ++i) {
        if (e->face == face) return i;
    }
    return -1;
}
