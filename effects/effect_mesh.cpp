// Effect meshes: static per-submesh buffers, the facing modes, the texture factor that carries a
// texture's sampled intensity and alpha; glass shards of a room and line-effect fans through the
// sprite batch.

#include "effects/effect_mesh.h"

#include "core/fatal_error.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "effects/glass_shards.h"
#include "effects/particles.h"
#include "effects/fx_tune.h"
#include "graphics/sprite_batch.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_view.h"
#include "models/static_mesh.h"
#include "world/fast_renderer.h"

#include <cmath>
#include <utility>

namespace {

// Each channel is clamped before it is shifted, so a value out of range cannot spill into the
// channel next to it: argb(300, -5, 128, 0) gives 0xFF008000.
uint32_t argb(int32_t a, int32_t r, int32_t g, int32_t b)
{
    auto c = [](int32_t v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Chooses what the texture of stage 0 is combined with: the texture factor while effect meshes are
// drawn, the vertex colour again once vfx_mesh_end has run.
void stage0_second_arguments(uint32_t argument)
{
    d3d8_device* d = gr_d3d_device.device;
    if (d == nullptr) return;
    d3d8_device_set_texture_stage_state(d, 0, D3DTSS_COLORARG2, argument);
    d3d8_device_set_texture_stage_state(d, 0, D3DTSS_ALPHAARG2, argument);
}

// The second argument of vector_cross receives the result. Forward keeps its direction, right is
// rebuilt from up and forward, and up comes last from the two finished axes, so the order of these
// steps matters.
void orthonormalize(matrix3* m)
{
    vector_normalize_safe(&m->forward);
    vector_cross(&m->up, &m->right, &m->forward);
    vector_normalize_safe(&m->right);
    vector_cross(&m->forward, &m->up, &m->right);
    vector_normalize_safe(&m->up);
}

}  // namespace

// Works in two passes: the first gives each batch its range in the shared buffers, the second
// fills them. An empty mesh counts as success and keeps both handles at -1. After a failed lock
// the result is false, but the created buffers stay recorded in the geometry for
// vfx_release_buffers.
bool vfx_create_buffers(k3d_lod* submesh)
{
    k3d_geometry* g = submesh != nullptr ? submesh->geometry : nullptr;
    if (g == nullptr) return false;
    g->vertex_buffer = g->index_buffer = -1;
    int32_t vertices = 0, indices = 0;
    for (int32_t i = 0; i < g->batch_count; ++i) {
        k3d_batch& b = g->batches[i];
        // Ranges are running totals. Batches of 4 vertices with 2 triangles and 3 vertices with 1
        // triangle start at vertices 0 and 4 and at indices 0 and 6, for totals of 7 and 9.
        b.first_vertex = vertices;
        b.first_index = indices;
        // One before the first vertex, so a batch without vertices has a range of length 0; the
        // fill below moves it forward vertex by vertex.
        b.last_vertex = vertices - 1;
        vertices += b.vertex_count;
        indices += 3 * b.triangle_count;
    }
    if (vertices == 0 || indices == 0) {
        k3d_geometry_free_temporaries(g);
        return true;
    }
    // Direct3D 8 accepts the discard locks below only on buffers created as dynamic.
    const uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (gr_d3d_vb_create(vertices * SPRBATCH_VERTEX_SIZE, usage, SPRBATCH_FVF, true, &g->vertex_buffer) != D3D_OK ||
        gr_d3d_ib_create(indices * 2, usage, D3DFMT_INDEX16, true, &g->index_buffer) != D3D_OK)
        fatal_error("Couldn't create the buffers of an effect mesh");
    uint8_t* vp = nullptr;
    uint8_t* ip = nullptr;
    if (gr_d3d_vb_lock(g->vertex_buffer, 0, 0, &vp, D3DLOCK_DISCARD) != D3D_OK ||
        gr_d3d_ib_lock(g->index_buffer, 0, 0, &ip, D3DLOCK_DISCARD) != D3D_OK || vp == nullptr || ip == nullptr) {
        k3d_geometry_free_temporaries(g);
        return false;
    }
    auto* out = reinterpret_cast<sprbatch_vertex*>(vp);
    auto* index = reinterpret_cast<uint16_t*>(ip);
    for (int32_t i = 0; i < g->batch_count; ++i) {
        k3d_batch& b = g->batches[i];
        for (int32_t v = 0; v < b.vertex_count; ++v) {
            const vector3& p = b.positions[v];
            // The vertex colour stays white because the tint of a mesh changes per frame and
            // travels in the texture factor. The texture corner of -1 is a placeholder until a
            // triangle writes it.
            out[b.first_vertex + v] = {p.x, p.y, p.z, 0xFFFFFFFFu, -1.0f, -1.0f};
            b.last_vertex = b.first_vertex + v;
        }
        // A vertex shared by several corners keeps the texture corner written last.
        for (int32_t t = 0; t < b.triangle_count; ++t)
            for (int32_t c = 0; c < 3; ++c) {
                const k3d_triangle& tri = b.triangles[t];
                // Indices count from the start of the whole buffer, not of the batch, which is why
                // the draw binds them with a base of 0. They are stored in 16 bits, so all batches
                // of a submesh together must stay within 65536 vertices.
                const int32_t vertex = b.first_vertex + tri.index[c];
                *index++ = static_cast<uint16_t>(vertex);
                out[vertex].u = tri.u[c];
                out[vertex].v = tri.v[c];
            }
    }
    gr_d3d_vb_unlock(g->vertex_buffer);
    gr_d3d_ib_unlock(g->index_buffer);
    k3d_geometry_free_temporaries(g);
    return true;
}

// Resetting the handles to -1 makes a second release do nothing and makes vfx_draw_submesh skip
// the submesh.
void vfx_release_buffers(k3d_lod* submesh)
{
    k3d_geometry* g = submesh != nullptr ? submesh->geometry : nullptr;
    if (g == nullptr) return;
    if (g->vertex_buffer >= 0) gr_d3d_vb_release(g->vertex_buffer);
    if (g->index_buffer >= 0) gr_d3d_ib_release(g->index_buffer);
    g->vertex_buffer = g->index_buffer = -1;
}

// Direct3D multiplies row vectors, so the axes are the rows and the position is the last row.
// Scale acts along the mesh's own axes before the rotation: with right (0, 0, 1) and scale x 2,
// the vertex (1, 0, 0) lands at the position plus (0, 0, 2).
void vfx_set_world(const vector3* p, const matrix3* o, const vector3* s)
{
    const float m[16] = {o->right.x * s->x,   o->right.y * s->x,   o->right.z * s->x,   0,
                         o->up.x * s->y,      o->up.y * s->y,      o->up.z * s->y,      0,
                         o->forward.x * s->z, o->forward.y * s->z, o->forward.z * s->z, 0,
                         p->x,                p->y,                p->z,                1};
    gr_d3d_set_transform(D3DTS_WORLD, m);
}

void vfx_set_world_identity()
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_WORLD, identity);
}

// Expects the caller to have run vfx_mesh_begin and bound the submesh's vertex and index buffers;
// it sets only the transform, the texture factor and the state of each batch.
void vfx_draw_submesh(k3d_lod* submesh, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                      const vector3* position, const matrix3* orientation, const vector3* scale, uint32_t mode)
{
    k3d_geometry* g = submesh != nullptr ? submesh->geometry : nullptr;
    d3d8_device* d = gr_d3d_device.device;
    if (g == nullptr || d == nullptr || g->vertex_buffer < 0) return;
    vfx_set_world(position, orientation, scale);
    d3d8_device_set_render_state(d, D3DRS_TEXTUREFACTOR, argb(alpha, red, green, blue));
    for (int32_t i = 0; i < g->batch_count; ++i) {
        const k3d_batch& b = g->batches[i];
        if (b.triangle_count <= 0) continue;
        // A texture index outside the geometry's list draws with bitmap -1 instead of reading past
        // the list.
        const int32_t bitmap = b.texture >= 0 && b.texture < g->texture_count ? g->textures[b.texture] : -1;
        gr_d3d_set_mode_textures(mode, bitmap, -1);
        // Comes after the mode change, so that stage arguments set along with the mode cannot
        // replace the texture factor.
        stage0_second_arguments(D3DTA_TFACTOR);
        // The vertex range is inclusive: first 4 and last 6 pass a count of 3.
        d3d8_device_draw_indexed_primitive(d, D3DPT_TRIANGLELIST, static_cast<uint32_t>(b.first_vertex),
                                           static_cast<uint32_t>(b.last_vertex - b.first_vertex + 1),
                                           static_cast<uint32_t>(b.first_index), static_cast<uint32_t>(b.triangle_count));
        Render_triangle_counts[RENDER_TRIANGLES_VFX] += b.triangle_count;
    }
}

// Must be paired with vfx_mesh_end, since the sprite batch stays disabled in between. Culling is
// off, so a flat mesh shows from both sides.
void vfx_mesh_begin()
{
    sprbatch_disable();
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    gr_d3d_set_lighting(0);
    gr_d3d_set_vertex_shader(SPRBATCH_FVF);
}

// Undoes the world transform, the stage arguments and the texture factor before the sprite batch
// is enabled again, as its vertices carry their own colours. Culling and lighting are not put back
// here.
void vfx_mesh_end()
{
    vfx_set_world_identity();
    stage0_second_arguments(D3DTA_DIFFUSE);
    if (gr_d3d_device.device != nullptr)
        d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    sprbatch_enable();
}

// Scale is returned apart from the orientation, which stays a pure rotation that can be turned to
// the camera and combined with the effect's pose before vfx_set_world applies the scale.
void effect_sample_keys(float fraction, const vfx_mesh* m, vector3* position, matrix3* orientation, vector3* scale)
{
    vfx_sample_vector(position, fraction, m->position.count, m->position.samples);
    quat q;
    vfx_sample_quat(&q, fraction, m->rotation.count, m->rotation.samples);
    quat_to_matrix(&q, orientation);
    vfx_sample_vector(scale, fraction, m->scale.count, m->scale.samples);
}

// Mode 1 points forward straight at the camera and uses the sampled up axis only to settle the
// roll. Mode 2 turns the mesh about its own up axis alone. Other modes leave the sampled
// orientation as it is.
void vfx_face_camera(int32_t facing, const vector3* position, const vector3* camera, matrix3* o)
{
    if (facing == 1) {
        vector_sub(&o->forward, camera, position);
        vector_normalize_safe(&o->forward);
        vector_cross(&o->up, &o->right, &o->forward);
        vector_normalize_safe(&o->right);
        vector_cross(&o->forward, &o->up, &o->right);
    } else if (facing == 2) {
        vector3 d;
        vector_sub(&d, position, camera);
        vector_normalize_safe(&d);
        // Seen along its own up axis the mesh has no side to turn to: it keeps its pose.
        if (std::fabs(vector_dot(&o->up, &d)) < 0.9999f) {
            // With the mesh at the origin, up (0, 1, 0) and the camera at (0, 3, 4), d is (0,
            // -0.6, -0.8), right becomes (0.8, 0, 0) and forward (0, 0, 0.8), which normalizes to
            // (0, 0, 1): the mesh turns to the camera but does not tilt up to it.
            vector_cross(&d, &o->right, &o->up);
            vector_cross(&o->right, &o->forward, &o->up);
            orthonormalize(o);
        }
    }
}

// The contents of the record count only when the result is true; an inactive record also gives
// false.
bool vfx_mesh_tuning(const effect_object* e, fxtune_record* out)
{
    if (gr_detail_get(GR_DETAIL_VFX_SETTING) == 2 || e->effect == nullptr || e->effect->named_row < 0) return false;
    const int32_t index = effect_tbl_tuning(e->effect->named_row);
    return index >= 0 && fxtune_get(index, out) && out->active;
}

// For each mesh the pose is sampled, turned to the camera in the effect's local frame, then
// carried into the world by the effect's position and orientation. Meshes left out by tuning,
// alpha or a missing buffer are passed over with continue, so vfx_mesh_end is still reached.
void vfx_render_mesh(effect_object* e, const vector3* position, const matrix3* orientation, float fraction)
{
    const vfx_data* file = e != nullptr && e->effect != nullptr ? e->effect->data : nullptr;
    if (file == nullptr) return;
    vfx_mesh_begin();
    fxtune_record tuning;
    const bool tuned = vfx_mesh_tuning(e, &tuning);
    int32_t candidates = 0, facing_drawn = 0;
    for (int32_t i = 0; i < file->mesh_count; ++i) {
        vfx_mesh& m = file->meshes[i];
        // Candidates are counted from 1, so that a skip of N drops every N-th facing mesh.
        if (tuned && m.facing == 1 && !fxtune_part_passes(&tuning, ++candidates, facing_drawn)) continue;
        vector3 local, scale;
        matrix3 o;
        effect_sample_keys(fraction, &m, &local, &o, &scale);
        vfx_face_camera(m.facing, &local, &gr_view.camera, &o);

        vector3 world;
        vector_mul_matrix(&local, &world, orientation);
        world = {world.x + position->x, world.y + position->y, world.z + position->z};
        matrix3 wo;
        for (auto [from, to] : {std::pair{&o.right, &wo.right}, std::pair{&o.up, &wo.up}, std::pair{&o.forward, &wo.forward}}) {
            vector_mul_matrix(from, to, orientation);
            // Keeps the world axes at unit length, so that size comes from the sampled scale
            // alone.
            vector_normalize_safe(to);
        }

        const vfx_texture& t = file->textures[m.texture];
        float intensity = e->intensity[m.texture];
        float alpha = e->alpha[m.texture];
        if (e->flags & EFFECT_FADED) alpha *= e->fade;
        // Additive and subtractive textures take the fade in their colour as well. With intensity
        // 1, alpha 0.5 and fade 0.5, both end at 0.25 and become 63.
        if (t.blend_flags & (2 | 4)) intensity *= alpha;
        const int32_t grey = static_cast<int32_t>(intensity * 255.0f), a = static_cast<int32_t>(alpha * 255.0f);
        // The conversion truncates, so an alpha below 1/255 already skips the mesh.
        if (a <= 0) continue;
        const uint32_t mode = (t.blend_flags & 2) ? VFX_MESH_MODE_ADD : (t.blend_flags & 4) ? VFX_MESH_MODE_SUBTRACT : VFX_MESH_MODE_ALPHA;
        const k3d_geometry* g = m.submesh != nullptr ? m.submesh->geometry : nullptr;
        if (g == nullptr || g->vertex_buffer < 0) continue;
        gr_d3d_set_stream_source(0, g->vertex_buffer, SPRBATCH_VERTEX_SIZE);
        gr_d3d_set_indices(g->index_buffer, 0);
        // The mesh's buffer has just taken stream 0, so the batch must not go on believing that
        // its own is bound.
        Gr_d3d_batch.stream_bound = 0;
        vfx_draw_submesh(m.submesh, grey, grey, grey, a, &world, &wo, &scale, mode);
        // Counts only meshes that reached the draw, unlike candidates, which also counts the
        // skipped ones.
        if (m.facing == 1) ++facing_drawn;
    }
    vfx_mesh_end();
}

// Unlike vfx_mesh_tuning, this checks neither the detail setting nor whether the record is active.
// Emitters get a null record when the effect has no tuning.
void effect_render_particles(effect_object* e)
{
    if (e == nullptr) return;
    fxtune_record tuning;
    const fxtune_record* record = nullptr;
    if (e->effect != nullptr && e->effect->named_row >= 0) {
        const int32_t index = effect_tbl_tuning(e->effect->named_row);
        if (index >= 0 && fxtune_get(index, &tuning)) record = &tuning;
    }
    for (int32_t i = 0; i < e->emitter_count && i < EFFECT_MAX_VALUES; ++i)
        if (e->emitters[i] != nullptr) particle_emitter_draw(e->emitters[i], record);
}

void glass_render_attached(g_room* room)
{
    if (!Glass_use_vfx_renderer || room == nullptr) return;
    const glass_room_list* list = nullptr;
    for (int32_t i = 0; i < Glass_room_list_count; ++i)
        if (Glass_room_lists[i].room == room) {
            list = &Glass_room_lists[i];
            break;
        }
    if (list == nullptr || list->first == nullptr) return;
    bool begun = false;
    const glass_shard* s = list->first;
    do {
        // The batch is opened by the first shard that succeeds in doing so; a failed begin is
        // tried again at the next shard, and the end is called only after a begin that worked.
        if (!begun) begun = sprbatch_begin(VFX_MESH_MODE_ALPHA, Glass_bitmap, 1);
        if (begun) sprbatch_add_glass_piece(s);
        // The shards form a ring, so the walk stops on returning to the first one, or at a null
        // link.
        s = s->next;
    } while (s != nullptr && s != list->first);
    if (begun) sprbatch_end();
}

// Six triangles share the apex and span seven points of the base. Width is measured from the
// centre to one side: with width 2 the points run from +2 through 1.5 and 0.5 to -2 along across.
void linefx_draw_fan(const vector3* base, const vector3* apex, const vector3* across, float width, float alpha,
                     float apex_alpha)
{
    if (!sprbatch_begin(0x6110000u, -1, 1)) return;
    const float k[7] = {1.0f, 0.75f, 0.25f, 0.0f, -0.25f, -0.75f, -1.0f};
    vector3 p[7];
    for (int32_t i = 0; i < 7; ++i)
        p[i] = {base->x + k[i] * width * across->x, base->y + k[i] * width * across->y, base->z + k[i] * width * across->z};
    auto a8 = [](float a) { return static_cast<uint32_t>(a <= 0 ? 0 : a >= 1 ? 255 : a * 255.0f); };
    // Red is in the lowest byte here, the reverse of argb above, so the two packings cannot be
    // swapped.
    auto rgba = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
    const uint32_t A = a8(alpha), P = a8(apex_alpha);
    const uint32_t blue = rgba(0, 0, 96, A), teal = rgba(0, 96, 128, A), grey = rgba(128, 128, 128, A);
    const uint32_t blue_0 = rgba(0, 0, 96, 0), blue_p = rgba(0, 0, 96, P), grey_p = rgba(128, 128, 128, P);
    // Each row holds the colours of the apex and of the two base points of one triangle. The
    // outermost base points, and the apex in the two outer triangles, have alpha 0, so the fan
    // fades out at its sides.
    const uint32_t colours[6][3] = {{blue_0, blue_0, blue}, {blue_p, blue, teal}, {grey_p, teal, grey},
                                    {grey_p, grey, grey},   {blue_p, teal, blue}, {blue_0, blue, blue_0}};
    for (int32_t t = 0; t < 6; ++t) {
        const vector3 corners[3] = {*apex, p[t], p[t + 1]};
        sprbatch_add_triangle(corners, colours[t]);
    }
    sprbatch_end();
}
