// Vertex and index buffers of mesh LODs, built once when the file is read: a static LOD's
// batches stored one after another (its temporaries freed afterwards), a character LOD's shared
// vertices with their u, v taken from the triangles. An empty LOD gets no buffers.
#include "models/static_mesh.h"

#include "core/fatal_error.h"
#include "core/memory.h"
#include "graphics/gr_d3d_buffers.h"
#include "models/mesh_render.h"

#include <cstring>

namespace {

// Creates the vertex and index buffers of a mesh LOD, works out which vertices and indices belong
// to each batch, and releases the buffers again. A static LOD's batches each number their vertices
// from zero, so they are packed together and their indices shifted; a character LOD's indices
// already refer to the shared vertices and are copied as they are. Both builders set the handles
// to -1 before anything can return early, because release takes a negative handle to mean there is
// no buffer.
constexpr uint32_t MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr int32_t MESH_VERTEX_SIZE = 32;
constexpr uint32_t MESH_USAGE = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;

struct mesh_vertex {
    vector3 position;
    vector3 normal;
    float u, v;
};
// Vertices are written straight into locked memory in the layout the FVF describes: 12 bytes of
// position, 12 of normal and 8 of texture coordinates. Padding or a reordered field would break
// that match.
static_assert(sizeof(mesh_vertex) == MESH_VERTEX_SIZE);

int32_t total_triangles(const k3d_geometry* g)
{
    int64_t t = 0;
    for (int32_t i = 0; i < g->batch_count; ++i)
        t += g->batches[i].triangle_count;
    return static_cast<int32_t>(t);
}

void create_buffers(k3d_geometry* g, int32_t vertices, int32_t triangles, bool vertex_mirror)
{
    if (gr_d3d_vb_create(vertices * MESH_VERTEX_SIZE, MESH_USAGE, MESH_FVF, vertex_mirror, &g->vertex_buffer) !=
        D3D_OK)
        fatal_error("Unable to create the vertex buffer of a mesh LOD (%d vertices)", vertices);
    // Six bytes a triangle: three 16-bit indices.
    if (gr_d3d_ib_create(triangles * 6, MESH_USAGE, D3DFMT_INDEX16, true, &g->index_buffer) != D3D_OK)
        fatal_error("Unable to create the index buffer of a mesh LOD (%d triangles)", triangles);
}

} // namespace

int32_t k3d_build_buffers(k3d_geometry* g)
{
    g->vertex_buffer = g->index_buffer = -1;
    int32_t vertices = 0, triangles = 0;
    for (int32_t i = 0; i < g->batch_count; ++i) {
        k3d_batch* b = &g->batches[i];
        b->first_vertex = vertices;
        b->first_index = triangles * 3;
        vertices += b->vertex_count;
        triangles += b->triangle_count;
    }
    g->vertex_count = vertices;
    // Too many vertices returns -1, while an empty LOD is a success and returns 0. Either way the
    // temporaries are freed and the handles stay at -1.
    if (vertices == 0 || triangles == 0 || vertices > K3D_MAX_VERTICES) {
        k3d_geometry_free_temporaries(g);
        return vertices > K3D_MAX_VERTICES ? -1 : 0;
    }
    create_buffers(g, vertices, triangles, true);
    uint8_t* vp = nullptr;
    uint8_t* ip = nullptr;
    gr_d3d_vb_lock(g->vertex_buffer, 0, 0, &vp, D3DLOCK_DISCARD);
    gr_d3d_ib_lock(g->index_buffer, 0, 0, &ip, D3DLOCK_DISCARD);
    auto* out = reinterpret_cast<mesh_vertex*>(vp);
    auto* indices = reinterpret_cast<uint16_t*>(ip);
    for (int32_t i = 0; i < g->batch_count; ++i) {
        k3d_batch* b = &g->batches[i];
        // The -1 texture coordinates remain only on vertices that no triangle uses; the triangle
        // loop below overwrites the others.
        for (int32_t v = 0; v < b->vertex_count; ++v)
            out[b->first_vertex + v] = {b->positions[v], b->normals[v], -1.0f, -1.0f};
        uint16_t* index = indices + b->first_index;
        for (int32_t t = 0; t < b->triangle_count; ++t)
            for (int c = 0; c < 3; ++c) {
                const k3d_triangle& tri = b->triangles[t];
                // Moves a batch index to its place in the shared buffer: index 5 of a batch whose
                // first vertex is 100 becomes 105.
                int32_t vertex = b->first_vertex + tri.index[c];
                *index++ = static_cast<uint16_t>(vertex);
                // Texture coordinates come per triangle corner but are stored per vertex, so where
                // corners share a vertex the last triangle written decides.
                out[vertex].u = tri.u[c];
                out[vertex].v = tri.v[c];
            }
        // Inclusive, so a batch without vertices ends one below its first vertex.
        b->last_vertex = b->first_vertex + b->vertex_count - 1;
    }
    gr_d3d_vb_unlock(g->vertex_buffer);
    gr_d3d_ib_unlock(g->index_buffer);
    // Has to follow the copy loops, which read the batches' vertex and triangle arrays.
    k3d_geometry_free_temporaries(g);
    return 0;
}

// Fills the index buffer and the uv array but only creates the vertex buffer, leaving its contents
// unwritten. The vertex count must already be set in the geometry, since it is not summed from the
// batches here.
void character_build_buffers(k3d_geometry* g, int32_t arena)
{
    character_load_render_bitmaps();
    g->vertex_buffer = g->index_buffer = -1;
    int32_t triangles = total_triangles(g);
    if (g->vertex_count > 0) {
        size_t bytes = static_cast<size_t>(g->vertex_count) * 2 * sizeof(float);
        g->uv = static_cast<float*>(mem_alloc(static_cast<int32_t>(bytes), arena));
        // Zeroing gives vertices outside every triangle defined coordinates. If the allocation
        // fails, the uv steps are skipped and the buffers are still built.
        if (g->uv)
            std::memset(g->uv, 0, bytes);
    }
    int32_t first_index = 0;
    for (int32_t i = 0; i < g->batch_count; ++i) {
        k3d_batch* b = &g->batches[i];
        b->first_index = first_index;
        first_index += b->triangle_count * 3;
        // Starting values that any real index replaces. A batch without triangles keeps highest at
        // -1 and gets the range 0 to -1.
        int32_t lowest = g->vertex_count, highest = -1;
        for (int32_t t = 0; t < b->triangle_count; ++t)
            for (int c = 0; c < 3; ++c) {
                int32_t v = b->triangles[t].index[c];
                lowest = v < lowest ? v : lowest;
                highest = v > highest ? v : highest;
                if (g->uv) {
                    g->uv[v * 2] = b->triangles[t].u[c];
                    g->uv[v * 2 + 1] = b->triangles[t].v[c];
                }
            }
        b->first_vertex = highest < 0 ? 0 : lowest;
        b->last_vertex = highest;
    }
    if (g->vertex_count == 0 || triangles == 0)
        return;
    create_buffers(g, g->vertex_count, triangles, false);
    uint8_t* ip = nullptr;
    gr_d3d_ib_lock(g->index_buffer, 0, 0, &ip, D3DLOCK_DISCARD);
    auto* index = reinterpret_cast<uint16_t*>(ip);
    // Must visit the batches in the same order as the loop that assigned first_index, or those
    // offsets would point at other batches' triangles.
    for (int32_t i = 0; i < g->batch_count; ++i)
        for (int32_t t = 0; t < g->batches[i].triangle_count; ++t)
            for (int c = 0; c < 3; ++c)
                *index++ = static_cast<uint16_t>(g->batches[i].triangles[t].index[c]);
    gr_d3d_ib_unlock(g->index_buffer);
    // Ties the buffers' life to the arena, with anything outside arenas 1 to 3 falling back to the
    // group type. The geometry is passed by address, so it has to stay valid until that release
    // runs.
    mem_on_release(character_release_buffers, g,
                   arena >= MEM_TYPE_ARENA_1 && arena <= MEM_TYPE_ARENA_3 ? arena : MEM_TYPE_GROUP);
}

void character_release_buffers(void* geometry) { k3d_release_buffers(geometry); }

void k3d_release_buffers(void* lod_geometry)
{
    auto* g = static_cast<k3d_geometry*>(lod_geometry);
    if (!g)
        return;
    // Zero counts as a valid handle. Resetting both to -1 afterwards makes a second release do
    // nothing.
    if (g->vertex_buffer >= 0)
        gr_d3d_vb_release(g->vertex_buffer);
    if (g->index_buffer >= 0)
        gr_d3d_ib_release(g->index_buffer);
    g->vertex_buffer = g->index_buffer = -1;
}
