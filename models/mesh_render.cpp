// Static mesh drawing and the lights of mesh draws. A draw touches no vertex: the buffers were
// filled when the file was read, and each batch is one indexed list.
#include "models/mesh_render.h"

#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_envmap.h"
#include "graphics/gr_view.h"
#include "graphics/sprite_batch.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/static_mesh.h"
#include "world/fast_renderer.h"
#include "world/light.h"

#include <algorithm>
#include <cstring>

// Picks a level of detail for each static mesh, queues it, and draws one LOD at a time from
// buffers already on the device. Queuing measures the view distance once and lets the LOD pick
// choose per submesh. Drawing relies on state that k3d_render_begin sets and k3d_render_end takes
// back, while k3d_render itself sets the world transform, material and lights of one model. The
// light set-up fills a shared array and count that the teardown reads, so the two must be paired
// around a draw.
int32_t Mesh_triangles_drawn = 0;
uint8_t head_draw_flags[2];

namespace {

constexpr uint32_t MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Three position floats, three normal floats and two texture coordinates: 12 + 12 + 8 = 32 bytes.
// It must change together with MESH_FVF and the vertex layout in the buffers.
constexpr uint32_t MESH_STRIDE = 32;
constexpr gr_mode SILHOUETTE_MODE = 0x18000;

// What the last set-up handed to the device, for the teardown and the tests.
int32_t Lights_set = 0;
// Kept apart from Lights_set because the teardown zeroes that one, while this count must still
// answer mesh_lights_described after the draw.
int32_t Lights_described = 0;
mesh_light_info Lights[MESH_LIGHTS_MAX];
float Light0_ambient[3];

// The weights add up to 1.32, so white gives 1.32. The ambient scale divides two such values,
// which cancels the factor, and make_rig clamps the colours it derives.
float luminance(const float c[3]) { return 0.33f * c[0] + 0.66f * c[1] + 0.33f * c[2]; }
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

void world_transform(const vector3* p, const matrix3* m)
{
    // Direct3D multiplies row vectors from the left, so the axes are the first three rows and the
    // translation is the last.
    const float w[16] = {m->right.x,   m->right.y,   m->right.z,   0.0f, m->up.x, m->up.y, m->up.z, 0.0f,
                         m->forward.x, m->forward.y, m->forward.z, 0.0f, p->x,    p->y,    p->z,    1.0f};
    gr_d3d_set_transform(D3DTS_WORLD, w);
}

void world_identity()
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_WORLD, identity);
}

// The three rig lights around a model of sphere radius r; none under flag 0x100 without 0x400.
int32_t make_rig(const mesh_render_params* params, float r, const vector3* position)
{
    const int32_t flags = params->flags;
    if ((flags & MESH_RENDER_NO_RIG_LIGHTS) && !(flags & MESH_RENDER_RIG_ORIENTED))
        return 0;
    float c[3];
    // The byte loses its lowest bit and then maps to 0..127/128: 255 gives 0.992, 128 gives 0.5,
    // and both 0 and 1 give 0.
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<float>(params->rig_color[k] >> 1) / 128.0f;
    const float I = luminance(c);
    // The offsets grow with the sphere radius, so the rig keeps its shape around a model of any
    // size. For r = 2 the lights sit at (4, 2.5, 3), (0, 3, 2) and (-2, -1, -2) from the position.
    const vector3 offsets[3] = {{2.0f * r, 1.25f * r, 1.5f * r}, {0.0f, 1.5f * r, r}, {-r, -0.5f * r, -r}};
    for (int i = 0; i < 3; ++i) {
        vector3 o = offsets[i];
        // Without this turn the offsets stay on the world axes, whichever way the model faces.
        if ((flags & MESH_RENDER_RIG_ORIENTED) || head_draw_flags[1])
            vector_mul_matrix_inplace(&o, &params->rig_orientation);
        mesh_light_info& l = Lights[i];
        l.type = 1;
        l.radius = std::max(4.0f * r, 0.5f);
        vector_add(&o, &l.position, position);
        for (int k = 0; k < 3; ++k) {
            // Light 0 takes the rig colour scaled by its luminance, light 1 is grey, and light 2
            // lies between the two. A rig colour of 128 in each channel gives c = 0.5 and I =
            // 0.66, so the lights get about 0.43, 0.66 and 0.44.
            float v = i == 0 ? I * c[k] * 1.3f : i == 1 ? I : (I + c[k]) * 0.5f * 0.75f;
            l.color[k] = clamp01(v);
        }
    }
    return 3;
}

} // namespace

// Answers null when nothing should be drawn, so callers must test the result. Forced levels are
// settled before the distance is looked at.
k3d_lod* k3d_pick_lod(k3d_mesh* mesh, int32_t submesh, int32_t forced, float distance)
{
    if (mesh == nullptr || mesh->lods == nullptr || submesh < 0)
        return nullptr;
    // Without a submesh record for this index, the index is used directly on the flat LOD array,
    // and neither the forced level nor the distance matters.
    if (mesh->submeshes == nullptr || submesh >= mesh->submesh_count)
        return submesh < mesh->lod_count ? &mesh->lods[submesh] : nullptr;
    k3d_submesh& s = mesh->submeshes[submesh];
    if (s.lod_count <= 0)
        return nullptr;
    if (forced == -2)
        return s.lods[s.lod_count - 1];
    // A forced level the submesh lacks answers null and does not fall back to a coarser one:
    // forcing 2 on a submesh with two levels draws nothing.
    if (forced >= 0 && forced <= 2)
        return forced < s.lod_count ? s.lods[forced] : nullptr;
    // The first switch distance strictly above the view distance wins. With distances 10 and 30, a
    // view distance of 9 picks level 0, while 10 and 12 pick level 1.
    for (int32_t i = 0; i < s.lod_count; ++i)
        if (s.switch_distance[i] > distance)
            return s.lods[i];
    // Past every switch distance: the flat LOD at the submesh's own index.
    return submesh < mesh->lod_count ? &mesh->lods[submesh] : nullptr;
}

int32_t k3d_queue_render(k3d_mesh* mesh, const vector3* position, const matrix3* orientation,
                         const mesh_render_params* params, int32_t submesh, mesh_queue_entry** entry_out)
{
    // Cleared before any return, so the caller never reads a stale entry. It also stays null when
    // all submeshes are queued, since no single entry could stand for them.
    if (entry_out != nullptr)
        *entry_out = nullptr;
    if (mesh == nullptr)
        return 0;
    // One distance serves all submeshes, so they switch by the same measure. A larger scale makes
    // the model count as farther away and reach its coarser levels sooner.
    const float distance = gr_lod_distance(position) * Mesh_lod_scale;
    auto one = [&](int32_t s) -> mesh_queue_entry* {
        k3d_lod* lod = k3d_pick_lod(mesh, s, params->lod_index, distance);
        return lod != nullptr ? mesh_queue_add_k3d(mesh, lod, position, orientation, params, 1) : nullptr;
    };
    if (submesh == -1) {
        const int32_t n = k3d_submesh_count(mesh);
        for (int32_t s = 0; s < n; ++s)
            one(s);
        // This is the submesh count, not the number of entries added; a submesh without a LOD to
        // draw is still counted.
        return n;
    }
    mesh_queue_entry* e = one(submesh);
    if (entry_out != nullptr)
        *entry_out = e;
    return e != nullptr ? 1 : 0;
}

void k3d_render_begin()
{
    // Pending 2D work has to go out before the states below change, or it would be drawn with the
    // mesh settings.
    gr_d3d_flush();
    sprbatch_flush();
    sprbatch_disable();
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    gr_d3d_set_lighting(0);
    gr_d3d_set_vertex_shader(MESH_FVF);
    if (gr_d3d_device.device != nullptr)
        d3d8_device_set_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
}

// Gives back what k3d_render_begin and the draws changed. The material sources return to the
// vertex colour because k3d_render points them at the material.
void k3d_render_end()
{
    gr_d3d_set_lighting(0);
    gr_envmap_stage_clear();
    gr_d3d_set_cull_mode(D3DCULL_NONE);
    if (d3d8_device* d = gr_d3d_device.device) {
        d3d8_device_set_texture_stage_state(d, 0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        d3d8_device_set_render_state(d, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        d3d8_device_set_render_state(d, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    }
    sprbatch_enable();
}

void k3d_render(k3d_lod* lod, const vector3* position, const matrix3* orientation, const mesh_render_params* params,
                gr_mode mode)
{
    d3d8_device* device = gr_d3d_device.device;
    if (lod == nullptr || lod->geometry == nullptr || device == nullptr)
        return;
    k3d_geometry* g = lod->geometry;
    if (g->vertex_buffer < 0 || g->index_buffer < 0)
        return;   // a LOD without buffers has nothing to draw
    vector3 d;
    vector_sub(&d, position, &gr_view.camera_copy);
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 - g->sphere_radius * g->sphere_radius > Level_far_clip * Level_far_clip)
        return;
    world_transform(position, orientation);

    const int32_t vision = gr_vision_mode_get();
    // Alpha 255 is fully opaque; vision mode 1 halves the result, so 255 becomes 0.5.
    float opacity = static_cast<float>(params->alpha) / 255.0f;
    if (vision == 1)
        opacity *= 0.5f;
    // MESH_FVF carries no vertex colour, so the model's opacity reaches the device through the
    // material's alpha.
    d3d_material material{};
    material.diffuse = {1.0f, 1.0f, 1.0f, opacity};
    material.ambient = {1.0f, 1.0f, 1.0f, opacity};
    d3d8_device_set_material(device, &material);
    d3d8_device_set_render_state(device, D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d3d8_device_set_render_state(device, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    gr_d3d_set_stream_source(0, g->vertex_buffer, MESH_STRIDE);
    gr_d3d_set_indices(g->index_buffer, 0);

    const bool silhouette = (params->flags & MESH_RENDER_SILHOUETTE) != 0;
    // The unlit flag gives way to the light rig and to extra lights: a single one in
    // Light_extra_count sends the draw through the light set-up.
    const bool unlit = (params->flags & MESH_RENDER_UNLIT) && !(params->flags & MESH_RENDER_LIGHT_RIG) &&
                       Light_extra_count == 0;
    bool lights_set = false;
    // Lighting is on but this draw describes no lights, and the caller's mode word is replaced.
    // The batch loop drops textures and reflections to match.
    if (silhouette) {
        gr_d3d_set_lighting(1);
        mode = SILHOUETTE_MODE;
    } else if (unlit) {
        gr_d3d_set_lighting(0);
    } else {
        mesh_lights_setup(g, params, position, orientation);
        lights_set = true;
    }
    mode = mesh_vision_mode_word(mode, vision);

    for (int32_t i = 0; i < g->batch_count; ++i) {
        const k3d_batch& b = g->batches[i];
        int32_t texture = b.texture >= 0 && b.texture < g->texture_count ? g->textures[b.texture] : -1;
        // Overrides are indexed by the batch's texture index, not by bitmap handle, and are
        // applied after the LOD's own lookup so that they win.
        if (params->texture_overrides != nullptr && b.texture >= 0 && b.texture < CHARACTER_TEXTURE_OVERRIDES &&
            params->texture_overrides[b.texture] >= 0)
            texture = params->texture_overrides[b.texture];
        float amount = b.reflection;
        int32_t envmap = -1;
        if (amount > 0.0f && b.material >= 0 && b.material < lod->material_count)
            envmap = lod->materials[b.material].reflection_bitmap;
        if (silhouette) {
            texture = envmap = -1;
            amount = 0.0f;
        }
        if (texture >= 0) {
            gr_d3d_set_mode_textures(mode, texture, envmap);
        } else {
            // Unbound, not a 2D batch: these triangles come from the mesh's own buffers.
            gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr);
            gr_d3d_set_texture(-1, 0, 1, nullptr, nullptr);
            gr_d3d_set_render_mode(mode);
        }
        // Set or cleared for each batch, because a reflection left over from the previous batch
        // would otherwise show on this one.
        if (envmap >= 0)
            gr_envmap_stage_set(amount);
        else
            gr_envmap_stage_clear();
        if (b.triangle_count <= 0)
            continue;
        // Both ends are inclusive: first 10 and last 13 make 4 vertices.
        const uint32_t vertices = static_cast<uint32_t>(b.last_vertex - b.first_vertex + 1);
        if (d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, static_cast<uint32_t>(b.first_vertex),
                                               vertices, static_cast<uint32_t>(b.first_index),
                                               static_cast<uint32_t>(b.triangle_count)) != D3D_OK)
            return;
        Mesh_triangles_drawn += b.triangle_count;
    }
    if (lights_set)
        mesh_lights_teardown(params);
    else
        gr_d3d_set_lighting(0);
    // Later draws whose vertices are already in world space would otherwise be moved by this
    // model's transform.
    world_identity();
}

gr_mode mesh_vision_mode_word(gr_mode mode, int32_t vision)
{
    // Only words with this colour operation and blend are changed; others pass through in every
    // vision mode.
    if (gr_mode_field(mode, GR_MODE_COLOR_OP) != 2 || gr_mode_field(mode, GR_MODE_BLEND) != 3)
        return mode;
    // Clears one field of the word and writes the new value in its place, leaving the neighbouring
    // fields alone.
    auto set = [&](uint32_t shift, uint32_t value) {
        mode = (mode & ~(GR_MODE_FIELD_MASK << shift)) | (value & GR_MODE_FIELD_MASK) << shift;
    };
    if (vision == 1) {
        set(GR_MODE_COLOR_OP, 6);
        set(GR_MODE_ALPHA_OP, 2);
        mode &= 0x3FFFFFFFu;
    } else if (vision == 2) {
        set(GR_MODE_COLOR_OP, 1);
    }
    return mode;
}

void mesh_lights_setup(const k3d_geometry* geometry, const mesh_render_params* params, const vector3* position,
                       const matrix3*)
{
    gr_d3d_set_lighting(1);
    d3d8_device* device = gr_d3d_device.device;
    int32_t n = 0;
    if (params->flags & MESH_RENDER_LIGHT_RIG) {
        // The level's lights must not mix with the rig. The teardown clears the list again under
        // the same flag.
        light_list_clear();
        n = make_rig(params, geometry->sphere_radius, position);
    } else {
        // The lights the list holds for the lit point: the level's (rooms carry none yet) and
        // those the front end appended.
        light_list_apply();
        // Capped to the size of Lights; entries of the list beyond the third are ignored.
        n = std::min(light_list_count(), MESH_LIGHTS_MAX);
        for (int32_t i = 0; i < n; ++i) {
            const light* l = light_list_get(i);
            Lights[i] = {l->type == 1 || l->type == 2 ? l->type : 3, l->position, l->radius, {l->r, l->g, l->b}};
        }
    }
    Lights_set = Lights_described = std::min(n, MESH_LIGHTS_MAX);
    Light0_ambient[0] = Light0_ambient[1] = Light0_ambient[2] = 0.0f;
    for (int32_t i = 0; i < Lights_set; ++i) {
        const mesh_light_info& l = Lights[i];
        d3d_light light{};
        light.type = l.type == 1 ? D3DLIGHT_POINT : l.type == 2 ? D3DLIGHT_SPOT : D3DLIGHT_DIRECTIONAL;
        light.position[0] = l.position.x;
        light.position[1] = l.position.y;
        light.position[2] = l.position.z;
        // With a constant attenuation of 1 and this fixed range, brightness does not fall off with
        // distance inside the range. The light's own radius is reported but does not shape the
        // draw.
        light.range = 10000.0f;
        light.attenuation0 = 1.0f;
        light.diffuse = {l.color[0], l.color[1], l.color[2], 1.0f};
        // Light 0 alone carries the ambient, in its own hue but at the luminance of the level's
        // ambient. Ambient (0.2, 0.2, 0.2) has luminance 0.264 and light (1, 0.5, 0) has 0.66, so
        // the scale is 0.4 and the result (0.4, 0.2, 0). A black light gives no ambient, which
        // also avoids dividing by zero.
        if (i == 0) {
            float a[3];
            light_get_ambient(&a[0], &a[1], &a[2]);
            if (Models_game_calls.multiplayer && Models_game_calls.multiplayer())
                for (float& v : a)
                    v *= 2.0f;
            const float l0 = luminance(l.color);
            const float scale = l0 > 0.0f ? luminance(a) / l0 : 0.0f;
            for (int k = 0; k < 3; ++k)
                Light0_ambient[k] = l0 > 0.0f ? scale * l.color[k] : 0.0f;
            light.ambient = {Light0_ambient[0], Light0_ambient[1], Light0_ambient[2], 1.0f};
        }
        if (device != nullptr) {
            d3d8_device_set_light(device, static_cast<uint32_t>(i), &light);
            d3d8_device_light_enable(device, static_cast<uint32_t>(i), 1);
        }
    }
    if (device != nullptr) {
        // The global ambient is zeroed so that it does not add to the ambient carried by light 0.
        d3d8_device_set_render_state(device, D3DRS_AMBIENT, 0);
        d3d8_device_set_render_state(device, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    }
}

// Needs the same params as the set-up, since the rig flag decides whether the list is cleared.
// Only the lights that set-up enabled are switched off.
void mesh_lights_teardown(const mesh_render_params* params)
{
    gr_d3d_set_lighting(0);
    if (d3d8_device* device = gr_d3d_device.device)
        for (int32_t i = 0; i < Lights_set; ++i)
            d3d8_device_light_enable(device, static_cast<uint32_t>(i), 0);
    if (params->flags & MESH_RENDER_LIGHT_RIG)
        light_list_clear();   // the rig's lights were never the level's
    Lights_set = 0;
}

// Remains valid after the teardown, until the next set-up. Entries of out past the returned count
// are left untouched.
int32_t mesh_lights_described(mesh_light_info out[MESH_LIGHTS_MAX], float ambient[3])
{
    for (int32_t i = 0; i < Lights_described; ++i)
        out[i] = Lights[i];
    for (int k = 0; k < 3; ++k)
        ambient[k] = Light0_ambient[k];
    return Lights_described;
}
