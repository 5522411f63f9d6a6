// Level vertex buffers: packing the fast-geometry meshes and drawing their chunks.
#include "world/level_vb.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/fatal_error.h"
#include "core/memory.h"
#include "graphics/sprite_batch.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_view.h"
#include "world/fast_renderer.h"
#include "world/portal.h"

// Packs the level's meshes into at most two vertex buffers and one shared 16-bit index buffer,
// then draws each chunk as one index range. level_vb_build plans the split, fills the buffers,
// frees the source arrays and leaves in each chunk the ranges that drawing uses. To draw, call
// level_vb_begin_pass, then level_vb_select with the mesh's vb_index, then level_chunk_draw, and
// finish with level_vb_end_pass. The sky pass functions change the world scale and far clip around
// sky chunks. The buffer handles and Level_vb_current are shared by all of this, and -1 means
// none.
float Level_sky_scale = 8.0f;
int32_t Level_vb_handles[2] = {-1, -1};
int32_t Level_ib_handle = -1;
int32_t Level_vb_current = -1;

namespace {

int32_t Crack_bitmap = -1;
int32_t Orange_sky_bitmap = -1;
float Saved_far_clip = 400.0f;
bool In_sky_pass;
bool Release_registered;

const float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Runs when the memory arena is released. Clearing the flag lets the next level_vb_build register
// the callback again.
void release_for_arena(void*) {
    Release_registered = false;
    level_vb_on_device_reset();
}

// The value is masked to the field's width, so a large one cannot spill into the neighbouring
// fields.
gr_mode with_field(gr_mode mode, uint32_t shift, uint32_t value) {
    return (mode & ~(GR_MODE_FIELD_MASK << shift)) | ((value & GR_MODE_FIELD_MASK) << shift);
}

// Colour op 2 or 4 with blend 3 follows the vision mode: 4 under vision 1, 1 under vision 2.
gr_mode vision_adjust(gr_mode mode) {
    int32_t vision = gr_vision_mode_get();
    uint32_t op = gr_mode_field(mode, GR_MODE_COLOR_OP);
    if ((vision == 1 || vision == 2) && (op == 2 || op == 4) && gr_mode_field(mode, GR_MODE_BLEND) == 3)
        mode = with_field(mode, GR_MODE_COLOR_OP, vision == 1 ? 4 : 1);
    return mode;
}

// Only the eye varies: orientation and field of view stay those of gr_view, so passing
// gr_view.camera restores the normal view.
void setup_view_at(const vector3* eye) { gr_d3d_setup_view(&gr_view.orient, eye, gr_view.fov, Gr_d3d_view_aspect); }

}  // namespace

// Fills the buffers in mesh order and never splits a mesh or goes back to buffer 0. Meshes of
// 40000, 30000 and 20000 vertices give 40000 in the first buffer and 50000 in the second, though
// the last mesh would still have fitted in the first. buffer_of_mesh may be null when only the
// sizes are wanted.
bool level_vb_plan(int32_t mesh_count, const fast_mesh* meshes, int32_t* buffer_of_mesh, int32_t vertices[2],
                   int64_t* indices) {
    vertices[0] = vertices[1] = 0;
    *indices = 0;
    int32_t buffer = 0;
    for (int32_t m = 0; m < mesh_count; ++m) {
        int64_t count = 0;
        for (int32_t c = 0; c < meshes[m].chunk_count; ++c) {
            count += meshes[m].chunks[c].vertex_count;
            *indices += 3 * static_cast<int64_t>(meshes[m].chunks[c].triangle_count);
        }
        if (count >= LEVEL_VB_MAX_VERTICES) return false;
        if (vertices[buffer] + count >= LEVEL_VB_MAX_VERTICES) {
            if (buffer == 1) return false;
            buffer = 1;
        }
        vertices[buffer] += static_cast<int32_t>(count);
        if (buffer_of_mesh != nullptr) buffer_of_mesh[m] = buffer;
    }
    // The build passes the index buffer's size in bytes as an int32_t, two bytes an index, so the
    // count may be at most half of INT32_MAX.
    return *indices <= INT32_MAX / 2;
}

void level_vb_build(int32_t mesh_count, fast_mesh* meshes) {
    // Old buffers go first, even when there turns out to be nothing to build; their handles would
    // otherwise be overwritten.
    level_vb_on_device_reset();
    int32_t vertices[2];
    int64_t index_count;
    if (mesh_count <= 0) return;
    int32_t* buffer_of = static_cast<int32_t*>(std::calloc(static_cast<size_t>(mesh_count), sizeof(int32_t)));
    // When this fails the handles stay -1, and level_chunk_draw then returns without drawing.
    if (buffer_of == nullptr || !level_vb_plan(mesh_count, meshes, buffer_of, vertices, &index_count)) {
        std::free(buffer_of);
        return;
    }
    // Without a device (a level read by the tools or tests) the packing still runs, into memory.
    const bool device = gr_d3d_device.device != nullptr;
    for (int32_t b = 0; b < 2 && device; ++b) {
        // A level that fits in the first buffer leaves the second handle at -1, and the lock below
        // skips it.
        if (vertices[b] == 0) continue;
        if (gr_d3d_vb_create(vertices[b] * 24, D3DUSAGE_WRITEONLY, LEVEL_VERTEX_FVF, true, &Level_vb_handles[b]) != D3D_OK)
            fatal_error("Unable to create the level vertex buffers.");
    }
    if (device && index_count > 0 &&
        gr_d3d_ib_create(static_cast<int32_t>(index_count) * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, true,
                         &Level_ib_handle) != D3D_OK)
        fatal_error("Unable to create the level vertex buffers.");
    if (!Release_registered) Release_registered = mem_on_release(release_for_arena, nullptr, 2) != nullptr;

    uint8_t* vb[2] = {nullptr, nullptr};
    uint8_t* ib = nullptr;
    bool locked = true;
    for (int32_t b = 0; b < 2; ++b) {
        if (Level_vb_handles[b] >= 0) locked &= gr_d3d_vb_lock(Level_vb_handles[b], 0, 0, &vb[b], 0) == D3D_OK;
    }
    if (Level_ib_handle >= 0) locked &= gr_d3d_ib_lock(Level_ib_handle, 0, 0, &ib, 0) == D3D_OK;
    std::vector<uint8_t> memory_vb[2], memory_ib;
    if (!device) {
        for (int32_t b = 0; b < 2; ++b) {
            // The spare vertex keeps the vector from being empty, so data() gives a real pointer
            // even for a buffer with no vertices.
            memory_vb[b].resize(static_cast<size_t>(vertices[b]) * 24 + 24);
            vb[b] = memory_vb[b].data();
        }
        memory_ib.resize(static_cast<size_t>(index_count) * 2 + 2);
        ib = memory_ib.data();
    }

    // Index positions run on through the whole level because both vertex buffers share one index
    // buffer, while vertex positions are counted per buffer in base.
    int32_t index_at = 0;
    int32_t base[2] = {0, 0};
    // Same name, same handle: the grey sky's chunks are known by it.
    int32_t grey_sky = Level_switch_grey_sky ? bm_load(LEVEL_VB_GREY_SKY_BITMAP) : -2;
    for (int32_t m = 0; locked && m < mesh_count; ++m) {
        fast_mesh& mesh = meshes[m];
        int32_t b = buffer_of[m];
        mesh.vb_index = b;
        for (int32_t c = 0; c < mesh.chunk_count; ++c) {
            fast_chunk& chunk = mesh.chunks[c];
            chunk.first_index = index_at;
            chunk.min_vertex = INT32_MAX;
            chunk.max_vertex = -1;
            // Points at the chunk's own first vertex, so the triangles' chunk-relative indexes can
            // be used on it directly.
            auto* out = reinterpret_cast<level_vertex*>(vb[b]) + base[b];
            for (int32_t v = 0; v < chunk.vertex_count; ++v) {
                const vector3& p = chunk.positions[v];
                // Colour and texture coordinates are placeholders here; they are stored per
                // triangle corner and filled in below. A vertex that no triangle uses keeps them.
                out[v] = {p.x, p.y, p.z, 0, -1.0f, -1.0f};
            }
            // With the switch off grey_sky is -2, which is no bitmap handle, so the triangles keep
            // their own alpha.
            bool grey = chunk.bitmap == grey_sky;
            for (int32_t t = 0; t < chunk.triangle_count; ++t) {
                fast_triangle& tri = chunk.triangles[t];
                uint32_t alpha = grey ? 200u : tri.alpha;
                for (int k = 0; k < 3; ++k) {
                    // Where triangles share a vertex, the last one written decides its colour and
                    // texture coordinates.
                    level_vertex& v = out[tri.index[k]];
                    v.u = tri.u[k];
                    v.v = tri.v[k];
                    // Alpha 200 with red 255, green 128 and blue 0 packs to 0xC8FF8000.
                    v.color = alpha << 24 | uint32_t(tri.r[k]) << 16 | uint32_t(tri.g[k]) << 8 | tri.b[k];
                    // Rebased in place, after out has been indexed with the old value: index 5 in
                    // a chunk starting at vertex 100 becomes 105. The result fits 16 bits because
                    // a buffer holds fewer than 65535 vertices.
                    tri.index[k] += base[b];
                    uint16_t i16 = static_cast<uint16_t>(tri.index[k]);
                    std::memcpy(ib + static_cast<size_t>(index_at) * 2, &i16, 2);
                    ++index_at;
                    if (tri.index[k] < chunk.min_vertex) chunk.min_vertex = tri.index[k];
                    if (tri.index[k] > chunk.max_vertex) chunk.max_vertex = tri.index[k];
                }
            }
            // A chunk without triangles would otherwise keep INT32_MAX and -1 as its range.
            if (chunk.max_vertex < 0) chunk.min_vertex = chunk.max_vertex = base[b];
            base[b] += chunk.vertex_count;
        }
    }
    for (int32_t b = 0; b < 2 && device; ++b) {
        // Only a buffer whose lock gave a pointer is unlocked.
        if (vb[b] != nullptr) gr_d3d_vb_unlock(Level_vb_handles[b]);
    }
    if (device && ib != nullptr) gr_d3d_ib_unlock(Level_ib_handle);
    std::free(buffer_of);
    for (int32_t m = 0; m < mesh_count; ++m) {
        for (int32_t c = 0; c < meshes[m].chunk_count; ++c) {
            fast_chunk& chunk = meshes[m].chunks[c];
            // The arrays must come from the malloc family. From here on the chunk keeps only what
            // drawing needs, so the same meshes cannot be packed a second time.
            std::free(chunk.positions);
            std::free(chunk.triangles);
            chunk.positions = nullptr;
            chunk.triangles = nullptr;
        }
    }
    if (gr_d3d_device.device != nullptr) d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_ALPHATESTENABLE, 0);
    Crack_bitmap = bm_load(LEVEL_VB_CRACK_BITMAP);
    Orange_sky_bitmap = bm_load(LEVEL_VB_ORANGE_SKY_BITMAP);
}

void level_vb_select(int32_t index) {
    // Skips the rebind when the buffer is already current, which holds only while nothing else
    // changes stream 0; level_vb_begin_pass therefore forgets the current buffer.
    if (index == Level_vb_current) return;
    Level_vb_current = index;
    Gr_d3d_batch.stream_bound = 0;
    if (index >= 0 && index < 2 && Level_vb_handles[index] >= 0)
        gr_d3d_set_stream_source(0, Level_vb_handles[index], sizeof(level_vertex));
}

void level_vb_begin_pass() {
    // Pending sprites and batched geometry have to go out before the device state below changes
    // under them.
    sprbatch_flush();
    gr_d3d_flush();
    Level_vb_current = -1;
    if (Level_ib_handle >= 0) gr_d3d_set_indices(Level_ib_handle, 0);
    gr_d3d_set_vertex_shader(LEVEL_VERTEX_FVF);
    // A mirrored view reverses the winding of triangles on screen, so the opposite side has to be
    // culled.
    gr_d3d_set_cull_mode(Gr_mirror_view ? D3DCULL_CW : D3DCULL_CCW);
    gr_d3d_set_lighting(0);
    gr_d3d_set_mip_filter(1);
}

void level_vb_end_pass() {
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    gr_d3d_set_mip_filter(0);
}

// Builds the render mode from the chunk's flags, sets temporary device state, draws, and puts the
// projection, texture transform and sky view back. Without a selected buffer it does nothing.
void level_chunk_draw(const fast_chunk* chunk, bool sky, bool child_room) {
    d3d8_device* device = gr_d3d_device.device;
    if (device == nullptr || Level_vb_current < 0 || Level_ib_handle < 0 || chunk->triangle_count <= 0) return;
    const uint32_t f = chunk->flags;
    const bool decal = (f & (FAST_CHUNK_ADDITIVE | FAST_CHUNK_SUBTRACTIVE)) != 0;
    if (decal && gr_detail_get(GR_DETAIL_LIGHTMAP_STYLE_DECALS) == 0) return;
    // The handle test keeps a chunk without a bitmap from matching an orange sky handle of -1.
    if (sky && Level_switch_grey_sky && chunk->bitmap == Orange_sky_bitmap && chunk->bitmap >= 0) return;

    const bool translucent = (f & (FAST_CHUNK_ALPHA | FAST_CHUNK_ADDITIVE | FAST_CHUNK_SUBTRACTIVE)) != 0;
    gr_mode mode;
    vector3 eye = gr_view.camera;
    if (!sky) {
        mode = (f & (FAST_CHUNK_ADDITIVE | FAST_CHUNK_SKY_ALPHA | FAST_CHUNK_SUBTRACTIVE)) ? GR_MODE_TEX_ZTEST : 0x418081u;
        if (translucent) mode = with_field(mode, GR_MODE_TEXTURE, 3);
        if (f & FAST_CHUNK_ADDITIVE) {
            mode = with_field(mode, GR_MODE_BLEND, 1);
        } else if (f & FAST_CHUNK_SUBTRACTIVE) {
            // Leaves before any device state has changed, so there is nothing to restore.
            if (!(gr_d3d_device.caps.primitive_misc_caps & D3DPMISCCAPS_BLENDOP)) return;
            mode = with_field(mode, GR_MODE_BLEND, 6);
        }
    } else {
        // Sky geometry is seen from a shifted eye: a camera at x 10 with an offset of 4 looks from
        // x 6. The real eye is set again after the draw.
        vector3 sky_eye = {eye.x - Portal_sky_eye_offset.x, eye.y - Portal_sky_eye_offset.y,
                           eye.z - Portal_sky_eye_offset.z};
        setup_view_at(&sky_eye);
        mode = 0x418c81u;
        if (gr_vision_mode_get() != 2) mode = with_field(mode, GR_MODE_FOG, 3);
        if ((f & FAST_CHUNK_SKY_ALPHA) || child_room) mode = with_field(mode, GR_MODE_ZBUFFER, 1);
    }
    // Has to come before vision_adjust, which tests for blend 3.
    if (chunk->bitmap >= 0 && chunk->bitmap == Crack_bitmap) mode = with_field(mode, GR_MODE_BLEND, 3);

    bool scaled = false;
    d3d_matrix projection;
    if (translucent) {
        d3d8_device_set_render_state(device, D3DRS_ZBIAS, 1);
        if (!(gr_d3d_device.caps.raster_caps & D3DPRASTERCAPS_ZBIAS)) {
            d3d8_device_get_transform(device, D3DTS_PROJECTION, &projection);
            d3d_matrix pulled = projection;
            // Stands in for the missing depth bias. With an ordinary perspective matrix, scaling
            // this column but not its last row lowers depth by about 0.0001 at any distance, so
            // the chunk wins over the surface it lies on.
            for (int r = 0; r < 3; ++r) pulled.m[r][2] *= 0.9999f;
            gr_d3d_set_transform(D3DTS_PROJECTION, &pulled.m[0][0]);
            scaled = true;
        }
    } else {
        d3d8_device_set_render_state(device, D3DRS_ZBIAS, 0);
    }
    mode = vision_adjust(mode);
    gr_d3d_set_mode_textures(mode, chunk->bitmap, -1);

    const texture_scroll_record* scroll = texture_scroll_file_record(chunk->scroll);
    if (scroll != nullptr) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Direct3D extends two texture coordinates to (u, v, 1), so the third row acts as the
        // translation: u 0.5 with an offset of 0.25 samples at 0.75.
        m[8] = scroll->u_offset;
        m[9] = scroll->v_offset;
        gr_d3d_set_transform(D3DTS_TEXTURE0, m);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    // Both ends of the vertex range are inclusive, hence the plus one: 100 to 149 is 50 vertices.
    d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, static_cast<uint32_t>(chunk->min_vertex),
                                       static_cast<uint32_t>(chunk->max_vertex - chunk->min_vertex + 1),
                                       static_cast<uint32_t>(chunk->first_index),
                                       static_cast<uint32_t>(chunk->triangle_count));
    Render_triangle_counts[RENDER_TRIANGLES_STATIC_LEVEL] += chunk->triangle_count;

    if (scaled) gr_d3d_set_transform(D3DTS_PROJECTION, &projection.m[0][0]);
    if (scroll != nullptr) {
        gr_d3d_set_transform(D3DTS_TEXTURE0, Identity);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    if (sky) setup_view_at(&eye);
}

void level_sky_pass_begin() {
    // The matrix takes the scale as it stands; the choice below it applies from the next sky pass.
    float scale[16] = {Level_sky_scale, 0, 0, 0, 0, Level_sky_scale, 0, 0, 0, 0, Level_sky_scale, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_WORLD, scale);
    if (gr_vision_mode_get() == 2)
        Level_sky_scale = Level_switch_sky_vision ? 8.0f : 24.0f;
    else
        Level_sky_scale = Level_switch_small_sky ? 6.0f : 8.0f;
    // Passes must not nest: a second begin would save 1000 as the clip distance to restore.
    Saved_far_clip = Level_far_clip;
    if (Level_far_clip != 1000.0f) {
        Level_far_clip = 1000.0f;
        vector3 eye = gr_view.camera;
        setup_view_at(&eye);
    }
    In_sky_pass = true;
}

void level_sky_pass_end() {
    gr_d3d_set_transform(D3DTS_WORLD, Identity);
    if (Level_far_clip != Saved_far_clip) {
        Level_far_clip = Saved_far_clip;
        vector3 eye = gr_view.camera;
        setup_view_at(&eye);
    }
    In_sky_pass = false;
}

bool level_vb_in_sky_pass() { return In_sky_pass; }

// Can be called repeatedly, since released handles become -1. It does not refill anything; that
// takes freshly read meshes.
void level_vb_on_device_reset() {
    for (int32_t& h : Level_vb_handles) {
        if (h >= 0) gr_d3d_vb_release(h);
        h = -1;
    }
    if (Level_ib_handle >= 0) gr_d3d_ib_release(Level_ib_handle);
    Level_ib_handle = -1;
    Level_vb_current = -1;
}
