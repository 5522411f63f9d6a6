// The texture side of the entity shadows: the square render target and the three modes, the
// caster's silhouette drawn into the target, the clipped polygons put into the sprite batch and
// the soft passes that redraw them under a slowly shrinking texture transform.
#include "effects/shadow.h"

#include <algorithm>

#include "core/matrix.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "graphics/sprite_batch.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/static_mesh.h"
#include "platform/d3d8/d3d8.h"
#include "world/face.h"

namespace {

// Scaling about the centre by 1.75 takes u 0.214 to 0 and 0.786 to 1, so the spot covers the
// middle 57% of the image square.
constexpr float SPOT_SCALE = 1.75f;
constexpr float SPREAD_PER_STEP = 0.05333333f;
// Has to follow SHADOW_FAR_SQUARED. Casters at or past that distance are dropped before a pass
// begins, which keeps the pass count at 1 or more.
constexpr float INV_FAR_SQUARED = 0.0044444446f;  // 1/225 in single precision
// Added to y on devices without D3DRS_ZBIAS, so that the patch does not fight the floor's own
// depth.
constexpr float NO_BIAS_LIFT = 0.15f;
constexpr uint32_t DEPTH_BIAS = 5;
constexpr uint8_t SILHOUETTE_GREY = 64;

// Owned here, null while there is none. It is in the default pool, so Direct3D refuses a device
// reset until it is released.
d3d8_texture* Target;
int32_t Target_size = 128;
int32_t Mode = SHADOW_MODE_OFF;
int32_t Softness = 3;
// Shared by the calls of one shadow: shadow_begin_pass sets it, shadow_build_polygons divides the
// alpha by it and shadow_end_pass draws that many times. At 0 the last two return at once.
int32_t Blur_steps = 3;
float Blur_spread = 0.08f;

// The fan of one polygon: a face record of our own, never one from the level pools, which stop
// the program when a carve has drained them.
g_face Scratch_face;
// The next polygon overwrites these records, so the sprite batch must be done with them when
// sprbatch_add_face returns.
g_face_vertex Scratch_corners[SHADOW_POLY_MAX];
g_vertex Scratch_vertices[SHADOW_POLY_MAX];

// Scales about the image centre: u' = scale * u + (1 - scale) / 2. With 0.9 the offset is 0.05, so
// 0 becomes 0.05, 0.5 stays and 1 becomes 0.95, which makes the image larger on the floor.
void set_texture_matrix(d3d8_device* device, float scale)
{
    float m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With two coordinates the translation sits in the third row.
    m[8] = m[9] = (1.0f - scale) * 0.5f;
    if (device != nullptr) gr_d3d_set_transform(D3DTS_TEXTURE0, m);
}

// Direct3D adds a reference to a surface it hands out, so the fetched ones are given back here. A
// null is one that a failed call left unset.
void release_surfaces(d3d8_surface* a, d3d8_surface* b, d3d8_surface* c)
{
    for (d3d8_surface* s : {a, b, c})
        if (s != nullptr) d3d8_surface_release(s);
}

// The lowest level of detail whose mesh can be drawn, -1 when none.
int32_t lowest_ready_lod(const base_character* base)
{
    // A count of 0 starts the loop at -1, which skips it and gives the -1 result.
    for (int32_t i = std::min(base->lod_count, CHARACTER_MAX_LODS) - 1; i >= 0; --i) {
        const k3d_lod* lod = base->lods[i].first_lod;
        if (lod != nullptr && lod->geometry != nullptr) return i;
    }
    return -1;
}

}  // namespace

// Reads the detail options again and builds the target they ask for. The release at the start
// allows a call while a target still exists. Modes other than silhouette end without a target and
// keep the earlier size and softness.
void shadow_create_target()
{
    shadow_release_target();
    Mode = static_cast<int32_t>(gr_detail_get(GR_DETAIL_SHADOW_MODE));
    if (Mode != SHADOW_MODE_SPOT && Mode != SHADOW_MODE_SILHOUETTE) Mode = SHADOW_MODE_OFF;
    // Overrides what the console switch was set to.
    Shadows = Mode != SHADOW_MODE_OFF;
    if (Mode != SHADOW_MODE_SILHOUETTE) return;
    switch (gr_detail_get(GR_DETAIL_SHADOW_RESOLUTION)) {
    case 0: Target_size = 64; break;
    case 2: Target_size = 256; break;
    default: Target_size = 128; break;
    }
    Softness = static_cast<int32_t>(gr_detail_get(GR_DETAIL_SHADOW_SOFTNESS));
    Blur_spread = SPREAD_PER_STEP * static_cast<float>(Blur_steps);
    const uint32_t side = static_cast<uint32_t>(Target_size);
    // A failure is not reported: the null target makes shadow_draw_mode fall back to spots.
    if (gr_d3d_create_texture(side, side, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &Target) != D3D_OK)
        Target = nullptr;
}

void shadow_release_target()
{
    if (Target == nullptr) return;
    // No stage holds it here: the soft passes unbind it as they end.
    d3d8_texture_release(Target);
    Target = nullptr;
}

bool shadow_target_exists() { return Target != nullptr; }

int32_t shadow_draw_mode()
{
    if (Mode == SHADOW_MODE_SILHOUETTE && Target == nullptr) return SHADOW_MODE_SPOT;
    return Mode;
}

int32_t shadow_target_size() { return Target_size; }
int32_t shadow_softness() { return Softness; }
float shadow_blur_spread() { return Blur_spread; }
int32_t shadow_blur_steps() { return Blur_steps; }

bool shadow_render_caster(const shadow_caster* caster, const shadow_volume* volume)
{
    return shadow_draw_entities(caster, volume);
}

// Draws the caster's silhouette into the target, seen from the volume's light, and puts the
// screen's target, clip and view back. False means that no new silhouette was drawn.
bool shadow_draw_entities(const shadow_caster* caster, const shadow_volume* volume)
{
    if (shadow_draw_mode() != SHADOW_MODE_SILHOUETTE || Blur_steps < 1) return false;
    // Sprites still waiting belong to the screen and must be drawn before the target changes.
    sprbatch_flush();
    character_instance* ci = caster->character;
    if (ci == nullptr || ci->base == nullptr) return false;
    const int32_t lod = lowest_ready_lod(ci->base);
    d3d8_device* device = gr_d3d_device.device;
    if (lod < 0 || device == nullptr) return false;

    int32_t cx, cy, cw, ch;
    gr_get_clip(&cx, &cy, &cw, &ch);
    d3d8_surface* screen = nullptr;
    d3d8_surface* depth = nullptr;
    d3d8_surface* level = nullptr;
    d3d8_device_get_render_target(device, &screen);
    d3d8_device_get_depth_stencil_surface(device, &depth);
    // The screen's depth surface stays attached, so the clear below is limited to colour: clearing
    // depth too would wipe the scene's depth. Colour 0 leaves uncovered texels transparent.
    if (d3d8_texture_get_surface_level(Target, 0, &level) != D3D_OK ||
        d3d8_device_set_render_target(device, level, depth) != D3D_OK) {
        release_surfaces(screen, depth, level);
        return false;
    }
    gr_set_clip(0, 0, Target_size, Target_size, false);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);

    // The camera looks straight down on the caster in its own model space from the light's height.
    vector3 root{0, 0, 0};
    matrix3 root_orientation;
    if (caster->root_bone >= 0) character_instance_get_tag(ci, caster->root_bone, &root, &root_orientation);
    // For an upright caster this is the root's height plus three radii: radius 1 and a root at 0.9
    // put the eye at 3.9.
    const vector3 eye = {root.x, volume->light.y - caster->origin.y, root.z};
    // An upright caster has r.y = 0 and flat = 1, so image right is model x and image up is model
    // z. The u and v axes of shadow_volume_build's frame rely on this layout.
    const vector3& r = caster->orientation.right;
    const float flat = r.x * r.x + r.z * r.z;
    matrix3 view;
    view.right = {flat, r.x * r.y, 0.0f};
    view.up = {0.0f, r.z * r.y, flat};
    view.forward = {0.0f, -1.0f, 0.0f};
    gr_view_save();
    // The target is square, so the view is set up with aspect 1 and the screen's value goes back
    // straight after.
    const float aspect = gr_get_aspect();
    gr_set_aspect(1.0f);
    // The same angle as the pyramid's, turned from radians into degrees, so that image and volume
    // agree.
    gr_setup_3d(&view, &eye, volume->cone_angle * 57.295776f, false, 0, false, false);
    gr_set_aspect(aspect);

    mesh_render_params params;
    mesh_render_params_init(&params);
    params.flags |= MESH_RENDER_SILHOUETTE | MESH_RENDER_UNLIT | MESH_RENDER_NO_TEXTURES;
    params.lod_index = -2;
    params.rig_color[0] = params.rig_color[1] = params.rig_color[2] = SILHOUETTE_GREY;
    params.alpha = 255;
    const vector3 zero = {0, 0, 0};
    matrix3 identity;
    matrix_identity(&identity);
    // The silhouette is skinned in model space: the world transform is the identity.
    static const float World[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_WORLD, World);
    mesh_queue_begin();
    mesh_queue_add_character(&ci->base->lods[lod], ci, &zero, &identity, &params, 1);
    mesh_queue_draw();

    // The clip follows the target because binding a target resets the Direct3D viewport.
    d3d8_device_set_render_target(device, screen, depth);
    gr_set_clip(cx, cy, cw, ch, false);
    gr_view_restore();
    release_surfaces(screen, depth, level);
    return true;
}

// Chooses how many times the shadow is drawn and opens the sprite batch. It must run before the
// polygons are built, as their alpha depends on the count.
void shadow_begin_pass(float distance_squared)
{
    const int32_t mode = shadow_draw_mode();
    // Silhouettes have no bitmap handle: shadow_end_pass binds the target itself before drawing.
    int32_t bitmap = SPRBATCH_BITMAP_CALLER;
    if (mode == SHADOW_MODE_OFF) {
        // The shadows switch turned on by hand while the option says none: there is nothing to draw with.
        Blur_steps = 0;
    } else if (mode == SHADOW_MODE_SPOT) {
        Blur_steps = 1;
        bitmap = bm_load("shadow_spot.tga");
    } else {
        // Near shadows get more passes. With softness 3, squared distance 0 gives 4, 112.5 gives
        // 1.5, cut to 1, plus 1 = 2, and 200 gives 1.
        const int32_t steps = static_cast<int32_t>((1.0f - distance_squared * INV_FAR_SQUARED) * static_cast<float>(Softness)) + 1;
        Blur_steps = std::clamp(steps, 0, Softness + 1);
    }
    if (Blur_steps < 1) return;
    sprbatch_flush();
    const gr_mode word = gr_mode_make(mode == SHADOW_MODE_SPOT ? 2 : 1, 2, 3, 3, 1, 0);
    sprbatch_begin(word, bitmap, 1);
}

void shadow_build_polygons(int32_t count, const vector3* points, const float* u, const float* v, const float* alpha)
{
    if (count < 3 || Blur_steps < 1) return;
    const int32_t n = std::min(count, SHADOW_POLY_MAX);
    const bool lift = !(gr_d3d_device.caps.raster_caps & D3DPRASTERCAPS_ZBIAS);
    const bool spot = shadow_draw_mode() == SHADOW_MODE_SPOT;
    const color c = gr_screen.current_color;
    g_face& face = Scratch_face;
    face = g_face{};
    face.texture = 0;
    face.corner_count = n;
    face.ring = &Scratch_corners[0];
    for (int32_t k = 0; k < n; ++k) {
        g_vertex& vertex = Scratch_vertices[k];
        vertex.position = points[k];
        if (lift) vertex.position.y += NO_BIAS_LIFT;
        // Shares the darkness among the passes. The 3 undoes the alpha of 1/3 that a face at the
        // caster's centre height gets. An alpha of 0.25 gives 0.1875 per pass over four passes,
        // stored as 47.
        const float w = alpha[k] * 3.0f / static_cast<float>(Blur_steps);
        g_face_vertex& corner = Scratch_corners[k];
        corner = g_face_vertex{};
        corner.vertex = &vertex;
        corner.u = u[k];
        corner.v = v[k];
        if (spot) {
            corner.r = corner.g = corner.b = 0;
            // Clamped before the cast, since a float too large for the byte has no defined result.
            corner.a = static_cast<uint8_t>(std::clamp(0.75f * w, 0.0f, 1.0f) * 255.0f);
        } else {
            corner.r = c.r;
            corner.g = c.g;
            corner.b = c.b;
            corner.a = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(w * 255.0f), 0, 255));
        }
        corner.face = &face;
        // Closes the ring: with four corners, 3 leads on to 0 and 0 leads back to 3.
        corner.next = &Scratch_corners[(k + 1) % n];
        corner.prev = &Scratch_corners[(k + n - 1) % n];
    }
    sprbatch_add_face(&face);
}

void shadow_end_pass()
{
    if (Blur_steps < 1) return;
    const int32_t mode = shadow_draw_mode();
    const float step = Blur_spread / static_cast<float>(Blur_steps);
    sprbatch_end();
    d3d8_device* device = gr_d3d_device.device;
    if (device != nullptr) {
        d3d8_device_set_render_state(device, D3DRS_ZBIAS, DEPTH_BIAS);
        if (mode == SHADOW_MODE_SILHOUETTE) d3d8_device_set_texture(device, 0, Target);
        // Without this flag the device ignores the matrix set below.
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_BORDERCOLOR, 0);
    }
    if (mode == SHADOW_MODE_SPOT) {
        set_texture_matrix(device, SPOT_SCALE);
        sprbatch_flush();
    } else {
        set_texture_matrix(device, 1.0f);
        if (Blur_steps == 1) sprbatch_draw();
        else sprbatch_draw_queued();
        // The last pass uses sprbatch_draw; the earlier ones use sprbatch_draw_queued, as the
        // polygons must stay queued for the next.
        for (int32_t i = 1; i < Blur_steps; ++i) {
            set_texture_matrix(device, 1.0f - static_cast<float>(i) * step);
            if (i == Blur_steps - 1) sprbatch_draw();
            else sprbatch_draw_queued();
        }
    }
    // Matrix and transform flag are put back, or later textures on stage 0 would be scaled too.
    set_texture_matrix(device, 1.0f);
    if (device != nullptr) {
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        // The target was bound behind the texture layer's back: its record of stage 0 is stale.
        if (mode == SHADOW_MODE_SILHOUETTE) gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr);
    }
    sprbatch_flush();
}
