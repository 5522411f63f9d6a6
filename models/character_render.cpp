// Character drawing: every draw skins the chosen LOD on the processor into its dynamic vertex
// buffer (four weighted bones per vertex, a facial morph on LOD 0), sorts the translucent
// batches of a character right in front of the camera, and draws batch by batch.
#include "models/mesh_render.h"

#include "graphics/color_cycle.h"
#include "graphics/sprite_batch.h"
#include "graphics/bitmap.h"
#include "models/gr_color_cycle.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_envmap.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "world/fast_renderer.h"

#include <algorithm>
#include <cstring>

// Draws skinned characters from the instance's posed bones. Queueing picks a LOD and hands it to
// the mesh queue; drawing then poses the bones, refreshes the skinning matrices, fills the vertex
// buffer on the processor and sends each batch with its own texture, blend and environment map.
// Close to the camera, the index buffer is also rewritten so that translucent triangles go from
// far to near. The morph, sort and last-state scratch is global, so only one character can be
// drawn at a time.
int32_t Character_triangles_drawn = 0;
bool Character_sort_suppressed = false;

namespace {

constexpr uint32_t MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr uint32_t MESH_STRIDE = 32;
constexpr gr_mode SILHOUETTE_MODE = 0x18000;
constexpr int32_t SORT_BATCHES_MAX = 500;
constexpr int32_t SORT_TRIANGLES_MAX = 10000;
// Compared with a squared distance, so sorting applies within about 4.5 units of the camera.
constexpr float SORT_DISTANCE_SQUARED = 20.0f;

struct skinned_vertex {
    vector3 position, normal;
    float u, v;
};
// The structure is written straight into the vertex buffer, so it must match MESH_FVF: 12 bytes of
// position, 12 of normal and 8 of texture coordinates make 32.
static_assert(sizeof(skinned_vertex) == MESH_STRIDE);

// The swap pairs, and the two environment maps, loaded whenever a character LOD is built.
const char* const SWAP_NAMES[3][2] = {
    {"mschopperX01.tga", "mschopperX07.tga"}, {"schopper01.tga", "schopper07.tga"}, {"pchopper01.tga", "pchopper07.tga"}};
int32_t Swap_bitmaps[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
int32_t Chrome_weapon_bitmap = -1;
int32_t Chrome_cloak_bitmap = -1;

// Indexed by morph index, not by vertex, so several vertices can share one morphed position.
// Morph_present tells which entries belong to the current draw.
vector3 Morph_positions[K3D_MAX_MORPH_INDEX];
uint8_t Morph_present[K3D_MAX_MORPH_INDEX];
vector3 Morph_sample[ANIM_MAX_MORPH];
uint16_t Morph_sample_indices[ANIM_MAX_MORPH];

struct sort_key {
    float d2;
    int32_t triangle;
};
// Reused for each batch, which is why a batch with more triangles than this is not sorted.
sort_key Sort_keys[SORT_TRIANGLES_MAX];

// The last batch's state, so that unchanged mode and textures are not sent again.
gr_mode Last_mode;
int32_t Last_textures[2];

// Rotates first and then adds the origin; normals take only the rotation and so do not use this.
void point(const vector3* p, const matrix43* m, vector3* out)
{
    vector_mul_matrix(p, out, &m->rot);
    vector_add_in_place(out, &m->origin);
}

// Tells whether the bitmap belongs to the base's color cycle; character_render shows such batches
// only during cycling or a hit flash.
bool cycled_texture(const base_character* base, int32_t bitmap)
{
    if (base->color_cycle < 0)
        return false;
    const color_cycle_entry* e = color_cycle_get(base->color_cycle);
    if (e == nullptr)
        return false;
    for (int32_t i = 0; i < e->texture_count && i < COLOR_CYCLE_MAX_TEXTURES; ++i)
        if (e->textures[i] == bitmap)
            return true;
    return false;
}

// Skinning matrices of the bones whose stamp is behind the pose.
void update_skin(character_instance* ci, int32_t bone_count)
{
    const base_character* base = ci->base;
    for (int32_t b = 0; b < bone_count; ++b) {
        bone_override& o = ci->overrides[b];
        // The skin has its own stamp, so a second draw in the same pose does not repeat this work.
        // The bones must be posed first, since the posed matrices are read here.
        if (o.skin_stamp == ci->pose_stamp)
            continue;
        o.skin_stamp = ci->pose_stamp;
        const matrix43& rest = base->bones[b].rest;
        const matrix43& posed = ci->posed[b];
        matrix43& s = ci->skin[b];
        // Builds rest times posed, row by row: the rest axes and origin are turned by the posed
        // rotation, then the posed origin is added. One matrix then takes a vertex from the mesh
        // to the posed character.
        vector_mul_matrix(&rest.rot.right, &s.rot.right, &posed.rot);
        vector_mul_matrix(&rest.rot.up, &s.rot.up, &posed.rot);
        vector_mul_matrix(&rest.rot.forward, &s.rot.forward, &posed.rot);
        vector_mul_matrix(&rest.origin, &s.origin, &posed.rot);
        vector_add_in_place(&s.origin, &posed.origin);
    }
}

// Writes the translucent batches' triangles farthest first; others keep file order.
void sort_translucent(const k3d_geometry* g, const skinned_vertex* v, const vector3* position,
                      const matrix3* orientation)
{
    // Too many batches for the local array: the index buffer is left as it is, so the triangles
    // are still drawn, only unsorted.
    if (g->batch_count > SORT_BATCHES_MAX)
        return;
    bool translucent[SORT_BATCHES_MAX];
    bool any = false;
    for (int32_t i = 0; i < g->batch_count; ++i) {
        const k3d_batch& b = g->batches[i];
        int32_t bm = b.texture >= 0 && b.texture < g->texture_count ? g->textures[b.texture] : -1;
        // A batch too large for Sort_keys counts as not translucent here, so it is written in file
        // order.
        translucent[i] = bm >= 0 && bm_is_translucent(bm) && b.triangle_count <= SORT_TRIANGLES_MAX &&
                         b.triangles != nullptr;
        any = any || translucent[i];
    }
    if (!any)
        return;
    uint8_t* ip = nullptr;
    if (gr_d3d_ib_lock(g->index_buffer, 0, 0, &ip, 0) != D3D_OK || ip == nullptr)
        return;
    auto* out = reinterpret_cast<uint16_t*>(ip);
    for (int32_t i = 0; i < g->batch_count; ++i) {
        const k3d_batch& b = g->batches[i];
        uint16_t* index = out + b.first_index;
        // The other batches are written too, each from its own first_index, so the buffer holds a
        // full set of indices after the pass.
        if (!translucent[i]) {
            for (int32_t t = 0; t < b.triangle_count && b.triangles != nullptr; ++t)
                for (int c = 0; c < 3; ++c)
                    *index++ = static_cast<uint16_t>(b.triangles[t].index[c]);
            continue;
        }
        for (int32_t t = 0; t < b.triangle_count; ++t) {
            vector3 centre{0, 0, 0};
            for (int c = 0; c < 3; ++c)
                vector_add_in_place(&centre, &v[b.triangles[t].index[c]].position);
            // The mean of the three corners stands for the whole triangle. It is moved to world
            // space because the camera position is in world space.
            vector_scale_in_place(&centre, 1.0f / 3.0f);
            vector_local_to_world_point(&centre, position, orientation);
            vector3 d;
            vector_sub(&d, &centre, &gr_view.camera_copy);
            // Squared distance is enough for ordering and saves a square root per triangle.
            Sort_keys[t] = {d.x * d.x + d.y * d.y + d.z * d.z, t};
        }
        std::sort(Sort_keys, Sort_keys + b.triangle_count,
                  [](const sort_key& a, const sort_key& k) { return a.d2 > k.d2; });
        for (int32_t t = 0; t < b.triangle_count; ++t)
            for (int c = 0; c < 3; ++c)
                *index++ = static_cast<uint16_t>(b.triangles[Sort_keys[t].triangle].index[c]);
    }
    gr_d3d_ib_unlock(g->index_buffer);
}

} // namespace

void character_load_render_bitmaps()
{
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 2; ++k)
            Swap_bitmaps[p][k] = bm_load(SWAP_NAMES[p][k]);
    Chrome_weapon_bitmap = bm_load("chromewep.tga");
    Chrome_cloak_bitmap = bm_load("Chrome_cloak.tga");
}

// Chooses the LOD and queues the character; nothing is drawn here. The parameters are copied
// first, so the changes below do not reach the caller's structure.
mesh_queue_entry* character_instance_queue_render(character_instance* ci, const vector3* position,
                                                  const matrix3* orientation, const mesh_render_params* params)
{
    if (ci == nullptr || ci->base == nullptr)
        return nullptr;
    base_character* base = ci->base;
    mesh_render_params p = *params;
    if (High_lod)
        p.lod_index = 0;
    int32_t lod = 0;
    if (base->lod_count >= 2) {
        // An explicit LOD is taken as it is, but one that this base does not have means that
        // nothing is queued.
        if (p.lod_index >= 0 && p.lod_index <= 2) {
            if (p.lod_index >= base->lod_count)
                return nullptr;
            lod = p.lod_index;
        } else if (p.lod_index == -2) {
            // An index of -2 asks for the coarsest LOD, whatever the count.
            lod = base->lod_count - 1;
        } else {
            const float distance = gr_lod_distance(position) * Mesh_lod_scale;
            lod = 0;
            for (int32_t i = 0; i < base->lod_count; ++i) {
                const k3d_mesh& m = base->lods[i].mesh;
                // Takes the first LOD whose switch distance lies beyond the scaled distance: with
                // switch distances of 10 and 30, a character at 20 gets LOD 1.
                if (m.submeshes != nullptr && m.submesh_count > 0 && m.submeshes[0].switch_distance[0] > distance) {
                    lod = i;
                    break;
                }
            }
        }
    } else if (base->lod_count < 1) {
        return nullptr;
    }
    if (ci->texture_override_on)
        p.texture_overrides = ci->texture_overrides;
    return mesh_queue_add_character(&base->lods[lod], ci, position, orientation, &p, 1);
}

// Flushes whatever is batched before the device state changes, so that earlier work is drawn with
// the state it was queued under. character_render_end is the counterpart and turns the sprite
// batch on again.
void character_render_begin()
{
    gr_d3d_flush();
    sprbatch_flush();
    sprbatch_disable();
    gr_d3d_set_lighting(1);
    gr_d3d_set_vertex_shader(MESH_FVF);
    if (gr_d3d_device.device != nullptr)
        d3d8_device_set_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
}

void character_render_end()
{
    if (d3d8_device* d = gr_d3d_device.device) {
        d3d8_device_set_texture_stage_state(d, 0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        // character_render takes the colors from the material; this returns to vertex colors for
        // the drawing that follows.
        d3d8_device_set_render_state(d, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        d3d8_device_set_render_state(d, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        d3d8_device_set_render_state(d, D3DRS_VERTEXBLEND, 0);
    }
    gr_envmap_stage_clear();
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    sprbatch_enable();
}

int32_t character_batch_texture(const character_lod_slot* slot, const k3d_batch* batch,
                                const mesh_render_params* params)
{
    const k3d_geometry* g = slot->first_lod != nullptr ? slot->first_lod->geometry : nullptr;
    int32_t bm = g != nullptr && batch->texture >= 0 && batch->texture < g->texture_count ? g->textures[batch->texture]
                                                                                            : -1;
    // An override replaces the geometry's own bitmap, and the result still goes through the swap
    // below.
    if (params->texture_overrides != nullptr && batch->texture >= 0 && batch->texture < CHARACTER_TEXTURE_OVERRIDES &&
        params->texture_overrides[batch->texture] >= 0)
        bm = params->texture_overrides[batch->texture];
    // Each pair works in both directions: a batch with the first bitmap gets the second, and the
    // other way round. The test for zero or more keeps a missing bitmap, -1, from matching a pair
    // that has not been loaded.
    for (const auto& pair : Swap_bitmaps) {
        if (bm >= 0 && bm == pair[0])
            return pair[1];
        if (bm >= 0 && bm == pair[1])
            return pair[0];
    }
    return bm;
}

// Writes all vertices in the character's own space; the world transform is left to the device.
// Answers the number written, or 0 if data is missing or the buffer cannot be locked.
int32_t character_skin_vertices(character_instance* ci, const k3d_geometry* g, bool morph, const vector3* position,
                                const matrix3* orientation)
{
    if (ci->base->bones == nullptr || g->weights == nullptr || g->positions == nullptr)
        return 0;   // no bones: nothing to skin
    uint8_t* vp = nullptr;
    // The whole buffer is rewritten on each draw, so its old contents can be discarded and the
    // processor need not wait for the graphics card.
    if (gr_d3d_vb_lock(g->vertex_buffer, 0, 0, &vp, D3DLOCK_DISCARD) != D3D_OK || vp == nullptr)
        return 0;
    auto* out = reinterpret_cast<skinned_vertex*>(vp);
    const int32_t bones = std::min(ci->base->bone_count, K3D_MAX_BONES);
    for (int32_t i = 0; i < g->vertex_count; ++i) {
        const k3d_vertex_weights& w = g->weights[i];
        const uint16_t mi = morph && g->morph_indices != nullptr ? g->morph_indices[i] : 0;
        // A morph replaces the position before skinning, so the face still follows the head bone.
        // Vertices without a sample keep their rest position.
        const vector3* source =
            morph && g->morph_indices != nullptr && mi < K3D_MAX_MORPH_INDEX && Morph_present[mi] ? &Morph_positions[mi]
                                                                                                  : &g->positions[i];
        vector3 p{0, 0, 0}, n{0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            // Unused weights and bones beyond the limit add nothing. The remaining weights are not
            // scaled up to make up for them.
            if (!(w.weight[k] > 0.0f) || w.bone[k] >= bones)
                continue;
            const matrix43& m = ci->skin[w.bone[k]];
            vector3 tp, tn;
            point(source, &m, &tp);
            vector_scale_in_place(&tp, w.weight[k]);
            vector_add_in_place(&p, &tp);
            if (g->normals != nullptr) {
                vector_mul_matrix(&g->normals[i], &tn, &m.rot);
                vector_scale_in_place(&tn, w.weight[k]);
                vector_add_in_place(&n, &tn);
            }
        }
        out[i] = {p, n, g->uv != nullptr ? g->uv[i * 2] : 0.0f, g->uv != nullptr ? g->uv[i * 2 + 1] : 0.0f};
    }
    vector3 d;
    vector_sub(&d, position, &gr_view.camera_copy);
    // Has to happen before the unlock, because the sort reads the finished positions from the
    // locked vertex buffer.
    if (d.x * d.x + d.y * d.y + d.z * d.z < SORT_DISTANCE_SQUARED && !Character_sort_suppressed && !head_draw_flags[0])
        sort_translucent(g, out, position, orientation);
    gr_d3d_vb_unlock(g->vertex_buffer);
    return g->vertex_count;
}

// Draws one character at one LOD. character_render_begin and character_render_end are meant to
// stand around a run of these calls.
void character_render(character_lod_slot* slot, character_instance* ci, const vector3* position,
                      const matrix3* orientation, const mesh_render_params* params)
{
    d3d8_device* device = gr_d3d_device.device;
    if (slot == nullptr || ci == nullptr || ci->base == nullptr || slot->first_lod == nullptr || device == nullptr)
        return;
    k3d_lod* lod = slot->first_lod;
    k3d_geometry* g = lod->geometry;
    if (g == nullptr || g->vertex_buffer < 0 || g->index_buffer < 0)
        return;
    base_character* base = ci->base;
    vector3 d;
    vector_sub(&d, position, &gr_view.camera_copy);
    // Keeps characters whose bounding sphere still reaches inside the far clip: at distance 101
    // with radius 15 and a clip of 100, 10201 - 225 = 9976 is below 10000, so it is drawn.
    if (d.x * d.x + d.y * d.y + d.z * d.z - g->sphere_radius * g->sphere_radius > Level_far_clip * Level_far_clip)
        return;
    float opacity = static_cast<float>(params->alpha) / 255.0f;
    if (!(opacity > 0.0f))
        return;
    const bool silhouette = (params->flags & MESH_RENDER_SILHOUETTE) != 0;
    if (silhouette)
        gr_d3d_set_lighting(1);
    else
        mesh_lights_setup(g, params, position, orientation);
    gr_d3d_set_stream_source(0, g->vertex_buffer, MESH_STRIDE);
    gr_d3d_set_indices(g->index_buffer, 0);

    // Limits the count to the size of the local bone list and of the skinning arrays.
    const int32_t bone_count = std::min(base->bone_count, K3D_MAX_BONES);
    // A silhouette skips posing and reuses the skinning matrices that are already in the instance.
    if (!silhouette && base->bones != nullptr) {
        int32_t bones[K3D_MAX_BONES];
        for (int32_t b = 0; b < bone_count; ++b)
            bones[b] = b;
        // All bones are listed in index order, so this relies on parents having lower indices than
        // their children unless they are posed already.
        character_instance_pose(bone_count, bones, ci);
        update_skin(ci, bone_count);
    }
    // The facial morph: only on LOD 0, and only with vertex morphing on.
    std::memset(Morph_present, 0, sizeof Morph_present);
    bool morph = false;
    // The slot is compared by address, so it must be an element of the base's own array, as
    // character_instance_queue_render passes it.
    if (ci->morph_channel >= 0 && ci->morph_channel < ci->channel_count && slot == &base->lods[0] &&
        gr_detail_get(GR_DETAIL_VERTEX_MORPHING) != 0) {
        const anim_channel& ch = ci->channels[ci->morph_channel];
        if (animation* a = anim_by_index(ch.anim)) {
            int32_t n = std::min(anim_sample_morph(a, Morph_sample, Morph_sample_indices, ch.tick), ANIM_MAX_MORPH);
            for (int32_t i = 0; i < n; ++i)
                if (Morph_sample_indices[i] < K3D_MAX_MORPH_INDEX) {
                    Morph_present[Morph_sample_indices[i]] = 1;
                    Morph_positions[Morph_sample_indices[i]] = Morph_sample[i];
                }
            morph = n > 0;
        }
    }
    if (!silhouette) {
        // Axes in the first three rows and the position in the last, the row-vector layout that
        // Direct3D expects.
        const float w[16] = {orientation->right.x,   orientation->right.y,   orientation->right.z,   0.0f,
                             orientation->up.x,      orientation->up.y,      orientation->up.z,      0.0f,
                             orientation->forward.x, orientation->forward.y, orientation->forward.z, 0.0f,
                             position->x,            position->y,            position->z,            1.0f};
        gr_d3d_set_transform(D3DTS_WORLD, w);
    }
    const bool cloaked = (base->flags & BASE_CHARACTER_CLOAKED) != 0;
    const int32_t vision = gr_vision_mode_get();
    // Both reductions can apply: full alpha on a cloaked character in vision mode 1 gives 1 / 3 *
    // 0.5, about 0.17.
    if (cloaked)
        opacity /= 3.0f;
    if (vision == 1)
        opacity *= 0.5f;
    d3d_material material{};
    material.diffuse = {1.0f, 1.0f, 1.0f, opacity};
    material.ambient = {1.0f, 1.0f, 1.0f, opacity};
    d3d8_device_set_material(device, &material);
    // The vertex format carries no color, so diffuse and ambient come from the material, and with
    // them the opacity.
    d3d8_device_set_render_state(device, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d3d8_device_set_render_state(device, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    d3d8_device_set_render_state(device, D3DRS_ZBIAS, 0);

    if (!silhouette)
        gr_color_cycle_update(ci);
    character_skin_vertices(ci, g, morph, position, orientation);

    // Other drawing may have changed the device since the last character, so the first batch must
    // always send its state. For textures -2 is used because -1 already means no texture.
    Last_mode = 0xFFFFFFFFu;
    Last_textures[0] = Last_textures[1] = -2;
    for (int32_t i = 0; i < g->batch_count; ++i) {
        const k3d_batch& b = g->batches[i];
        int32_t texture = character_batch_texture(slot, &b, params);
        bool translucent = b.material >= 0 && b.material < lod->material_count && lod->materials[b.material].translucent;
        if (!silhouette && cycled_texture(base, texture)) {
            // The cycled layer is an extra that shows only during color cycling or a hit flash; at
            // other times its batches are left out.
            if (!ci->color_cycling && !ci->hit_flash)
                continue;
            translucent = true;
        }
        // Batch state.
        gr_mode mode = Gr_mesh_mode;
        float amount = b.reflection;
        // A cloak wins over chrome, and chrome over the material's own reflection map.
        int32_t envmap = cloaked ? Chrome_cloak_bitmap
                         : (base->flags & BASE_CHARACTER_CHROME)
                             ? Chrome_weapon_bitmap
                             : (b.material >= 0 && b.material < lod->material_count ? lod->materials[b.material].reflection_bitmap
                                                                                    : -1);
        if (silhouette) {
            envmap = -1;
            mode = SILHOUETTE_MODE;
        } else {
            d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
            // Without a reflection amount no map is bound, and that holds for cloaked and chrome
            // characters as well.
            if (!(amount > 0.0f))
                envmap = -1;
            // Clears only the blend field and sets it to 2, leaving the other fields of the mode
            // as they were.
            if (translucent)
                mode = (mode & ~(GR_MODE_FIELD_MASK << GR_MODE_BLEND)) | 2u << GR_MODE_BLEND;
        }
        mode = mesh_vision_mode_word(mode, vision);
        // Runs after the choices above so that it overrules them: these draws have neither a
        // texture nor a reflection.
        if (silhouette || (params->flags & MESH_RENDER_NO_TEXTURES)) {
            texture = envmap = -1;
            amount = 0.0f;
        }
        // Texture and mode changes are sent only when they differ from the last batch. Color
        // cycle, environment stage and culling below are set for every batch.
        if (mode != Last_mode || texture != Last_textures[0] || envmap != Last_textures[1]) {
            if (texture >= 0) {
                gr_d3d_set_mode_textures(mode, texture, envmap);
            } else {
                gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr);
                gr_d3d_set_texture(-1, 0, 1, nullptr, nullptr);
                gr_d3d_set_render_mode(mode);
            }
            Last_mode = mode;
            Last_textures[0] = texture;
            Last_textures[1] = envmap;
        }
        if (texture >= 0)
            gr_color_cycle_select(ci, texture);
        // no_envmap turns reflections off for the instance, unless its base is marked as
        // environment mapped. A cloak reflects at full strength whatever the batch's amount is.
        if (envmap >= 0 && amount > 0.0f && (!ci->no_envmap || (base->flags & BASE_CHARACTER_ENVIRONMENT_MAPPED)))
            gr_envmap_stage_set(cloaked ? 1.0f : amount);
        else
            gr_envmap_stage_clear();
        // Characters are normally drawn from both sides; a cloaked one drops the counter-clockwise
        // faces.
        gr_d3d_set_cull_mode(cloaked ? D3DCULL_CCW : D3DCULL_NONE);
        // An empty batch, or one with a reversed vertex range, would make the count passed to the
        // device meaningless.
        if (b.triangle_count <= 0 || b.last_vertex < b.first_vertex)
            continue;
        // Both ends of the vertex range are included, hence the 1: vertices 10 to 19 make 10.
        if (d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, static_cast<uint32_t>(b.first_vertex),
                                               static_cast<uint32_t>(b.last_vertex - b.first_vertex + 1),
                                               static_cast<uint32_t>(b.first_index),
                                               static_cast<uint32_t>(b.triangle_count)) != D3D_OK)
            return;
        Character_triangles_drawn += b.triangle_count;
        gr_envmap_restore_stages();
    }
    if (silhouette)
        gr_d3d_set_lighting(0);
    else
        mesh_lights_teardown(params);
    // The world transform is put back to identity so that later drawing in world coordinates is
    // not moved along with this character.
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_WORLD, identity);
}
