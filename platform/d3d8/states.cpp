// Render, texture-stage and transform states, the viewport and the material: stored as
// Direct3D keeps them (a reset returns every one to its default) and applied to GL at draw time.
#include "platform/d3d8/d3d8_local.h"

#include <cstring>

// Holds a device's fixed-function state as raw Direct3D values in the device structure and
// translates it to OpenGL when something is drawn. The setters check their arguments and store the
// value without translating it, so a change takes effect at the next d3d8_apply_draw_states. That
// function reads the stored values afresh, lets the lighting, fog and texture helpers do their
// share, and loads the viewport and matrices last. d3d8_states_reset fills the same fields with
// defaults and needs the device's size and presentation parameters in place first. Render states
// are 32-bit words, so those that carry a float are kept as its bit pattern: 1.0f is stored as
// 0x3F800000.
static uint32_t float_bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Clears the whole matrix, then writes ones on the diagonal; an all-zero matrix would collapse
// every vertex to one point.
static void identity(d3d_matrix* m)
{
    std::memset(m, 0, sizeof *m);
    m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

// Writes only the device's own fields and makes no GL call, so the defaults reach GL with the next
// draw. Bound textures and the render target are not touched here; d3d8_textures_unbind_all
// releases those.
void d3d8_states_reset(d3d8_device* device)
{
    uint32_t* rs = device->render_states;
    // The size is taken from the array member because rs is a pointer, whose sizeof would cover
    // only a few bytes. States not named below stay zero, which turns blending, alpha test and fog
    // off and makes the ambient colour come from the material.
    std::memset(rs, 0, sizeof device->render_states);
    // Depth testing starts enabled only when the device was created with an automatic depth
    // buffer, so parameters must already be filled in.
    rs[D3DRS_ZENABLE] = device->parameters.enable_auto_depth_stencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float-valued states go through float_bits; a plain integer 1 here would be read back as a
    // tiny denormal number instead of 1.0.
    rs[D3DRS_FOGSTART] = float_bits(0.0f);
    rs[D3DRS_FOGEND] = float_bits(1.0f);
    rs[D3DRS_FOGDENSITY] = float_bits(1.0f);
    rs[D3DRS_STENCILFAIL] = 1;  // KEEP
    rs[D3DRS_STENCILZFAIL] = 1;
    rs[D3DRS_STENCILPASS] = 1;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = float_bits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = float_bits(0.0f);
    rs[D3DRS_POINTSCALE_A] = float_bits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_POINTSIZE_MAX] = float_bits(64.0f);
    // The low four bits enable red, green, blue and alpha writes in that order, so 0xF writes all
    // four channels.
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    for (int32_t stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        uint32_t* ts = device->stage_states[stage];
        std::memset(ts, 0, sizeof device->stage_states[stage]);
        // Only stage 0 starts active, multiplying the texture by the current colour. A disabled
        // stage ends the cascade in Direct3D, so later stages have no effect until their COLOROP
        // is set.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage n reads texture coordinate set n by default, for example stage 2 reads set 2.
        ts[D3DTSS_TEXCOORDINDEX] = static_cast<uint32_t>(stage);
        ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ts[D3DTSS_MAXANISOTROPY] = 1;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (d3d_matrix& m : device->transforms)
        identity(&m);
    // Covers the device's full width and height with depth range 0 to 1. It uses the device size
    // and not the size of a bound render target.
    device->viewport = {0, 0, device->width, device->height, 0.0f, 1.0f};
    std::memset(&device->material, 0, sizeof device->material);
    std::memset(device->lights, 0, sizeof device->lights);
    std::memset(device->light_enabled, 0, sizeof device->light_enabled);
    // Zero carries no D3DFVF_NORMAL bit, so d3d8_apply_lighting keeps lighting off until a vertex
    // format with normals is set, even though D3DRS_LIGHTING defaults to on.
    device->vertex_shader = 0;
}

// Checks only the state index, which keeps the write inside the array. The value is stored as
// given, and the translation at draw time falls back to a default for values it does not
// recognise.
d3d_result d3d8_device_set_render_state(d3d8_device* device, int32_t state, uint32_t value)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (state < 0 || state >= D3D_RENDER_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    // Recorded after the checks, so a rejected call leaves no entry.
    d3d8_record("SetRenderState", static_cast<uint32_t>(state), value);
    device->render_states[state] = value;
    return D3D_OK;
}

// Returns the stored word unchanged, so a float state comes back as its bit pattern. On failure
// *value is not written.
d3d_result d3d8_device_get_render_state(d3d8_device* device, int32_t state, uint32_t* value)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (state < 0 || state >= D3D_RENDER_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = device->render_states[state];
    return D3D_OK;
}

// Both indexes are checked before the two-dimensional write. The stage is unsigned, so it needs
// only an upper bound, while the signed type needs both.
d3d_result d3d8_device_set_texture_stage_state(d3d8_device* device, uint32_t stage, int32_t type, uint32_t value)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (stage >= static_cast<uint32_t>(D3D_MAX_TEXTURE_STAGES) || type < 0 || type >= D3D_TEXTURE_STAGE_STATE_COUNT)
        return D3DERR_INVALIDCALL;
    // Stage and type share one recorded word, with the stage above the low eight bits: stage 2 and
    // type 5 give 0x205.
    d3d8_record("SetTextureStageState", stage << 8 | static_cast<uint32_t>(type), value);
    device->stage_states[stage][type] = value;
    return D3D_OK;
}

d3d_result d3d8_device_get_texture_stage_state(d3d8_device* device, uint32_t stage, int32_t type, uint32_t* value)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (stage >= static_cast<uint32_t>(D3D_MAX_TEXTURE_STAGES) || type < 0 ||
        type >= D3D_TEXTURE_STAGE_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = device->stage_states[stage][type];
    return D3D_OK;
}

// Copies the matrix, so the caller may change or free its own afterwards. World, view and
// projection are kept apart and multiplied only at draw time, which lets them be set in any order.
d3d_result d3d8_device_set_transform(d3d8_device* device, int32_t state, const d3d_matrix* matrix)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (state < 0 || state >= D3D_TRANSFORM_STATE_COUNT || !matrix)
        return D3DERR_INVALIDCALL;
    d3d8_record("SetTransform", static_cast<uint32_t>(state), 0);
    device->transforms[state] = *matrix;
    return D3D_OK;
}

// The copy handed out is the matrix as it was set, without the depth and y changes made to the
// projection for GL.
d3d_result d3d8_device_get_transform(d3d8_device* device, int32_t state, d3d_matrix* matrix)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (state < 0 || state >= D3D_TRANSFORM_STATE_COUNT || !matrix)
        return D3DERR_INVALIDCALL;
    *matrix = device->transforms[state];
    return D3D_OK;
}

// The rectangle must be non-empty and lie wholly inside the current target, so a viewport for a
// larger target has to be set after that target is bound.
d3d_result d3d8_device_set_viewport(d3d8_device* device, const d3d_viewport* viewport)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The sums are made in 64 bits because a 32-bit sum could wrap: x = 0xFFFFFFFF with width 2
    // would become 1 and pass, whereas here it is 0x100000001 and fails.
    if (!viewport || viewport->width == 0 || viewport->height == 0 ||
        static_cast<uint64_t>(viewport->x) + viewport->width > d3d8_target_width(device) ||
        static_cast<uint64_t>(viewport->y) + viewport->height > d3d8_target_height(device))
        return D3DERR_INVALIDCALL;
    d3d8_record("SetViewport", viewport->width, viewport->height);
    device->viewport = *viewport;
    return D3D_OK;
}

d3d_result d3d8_device_get_viewport(d3d8_device* device, d3d_viewport* viewport)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = device->viewport;
    return D3D_OK;
}

// The specular power is stored as given and clamped to GL's range only when lighting is applied.
d3d_result d3d8_device_set_material(d3d8_device* device, const d3d_material* material)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!material)
        return D3DERR_INVALIDCALL;
    device->material = *material;
    return D3D_OK;
}

// Stores the description without enabling the light; d3d8_device_light_enable holds that
// separately, so the two calls may come in either order.
d3d_result d3d8_device_set_light(d3d8_device* device, uint32_t index, const d3d_light* light)
{
    if (!device || !light || index >= D3D_MAX_ACTIVE_LIGHTS)
        return D3DERR_INVALIDCALL;
    device->lights[index] = *light;
    return D3D_OK;
}

d3d_result d3d8_device_get_light(d3d8_device* device, uint32_t index, d3d_light* light)
{
    if (!device || !light || index >= D3D_MAX_ACTIVE_LIGHTS)
        return D3DERR_INVALIDCALL;
    *light = device->lights[index];
    return D3D_OK;
}

// Any non-zero value enables the light and is stored as plain true, so passing 256 cannot be lost
// in a narrower field. The light's description is kept while it is disabled.
d3d_result d3d8_device_light_enable(d3d8_device* device, uint32_t index, int32_t enable)
{
    if (!device || index >= D3D_MAX_ACTIVE_LIGHTS)
        return D3DERR_INVALIDCALL;
    device->light_enabled[index] = enable != 0;
    return D3D_OK;
}

d3d_result d3d8_device_get_material(d3d8_device* device, d3d_material* material)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = device->material;
    return D3D_OK;
}

// Serves both the depth and the alpha test. D3DCMP_ALWAYS and unknown values take the default, so
// a bad value lets pixels through rather than raising a GL error.
static GLenum gl_compare(uint32_t func)
{
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// D3DBLEND_ONE and unknown values fall to the default. So do the two BOTH factors, which set
// source and destination together and are replaced by the caller.
static GLenum gl_blend(uint32_t blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Spreads the colour into an array because the GL calls that use it take a pointer to four floats
// in red, green, blue, alpha order.
static void gl_colour(const d3d_colorvalue& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Lights are placed in the view space of the current view transform, as Direct3D gives them in
// world space. The vertex colour stands in for a material colour whose source names it.
static void d3d8_apply_lighting(d3d8_device* device, bool pretransformed)
{
    const uint32_t* rs = device->render_states;
    // Lighting needs a normal and untransformed vertices. Without them the vertex colour is used
    // directly, so colour tracking is switched off as well.
    if (pretransformed || !rs[D3DRS_LIGHTING] || !(device->vertex_shader & D3DFVF_NORMAL)) {
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        return;
    }
    glEnable(GL_LIGHTING);
    // The modelview matrix also transforms normals, so a scaled world matrix would change their
    // length and with it the brightness; GL_NORMALIZE restores unit length.
    glEnable(GL_NORMALIZE);
    // The ambient state is packed as ARGB: 0xFF336699 gives red 0x33 / 255 = 0.2, green 0.4, blue
    // 0.6 and alpha 1.0.
    const uint32_t a = rs[D3DRS_AMBIENT];
    float ambient[4] = {float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f, float(a & 0xFF) / 255.0f,
                        float(a >> 24) / 255.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    const d3d_material& m = device->material;
    float c[4];
    gl_colour(m.diffuse, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
    gl_colour(m.ambient, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
    gl_colour(m.specular, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
    gl_colour(m.emissive, c);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
    // GL accepts a shininess from 0 to 128 only and would reject anything else, leaving the
    // previous value in force.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.power < 0.0f ? 0.0f : m.power > 128.0f ? 128.0f : m.power);
    // The vertex colour can replace a material colour only if the vertex format carries one and
    // D3DRS_COLORVERTEX allows it.
    const bool has_colour = (device->vertex_shader & D3DFVF_DIFFUSE) != 0 && rs[D3DRS_COLORVERTEX];
    const bool diffuse_vc = has_colour && rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    const bool ambient_vc = has_colour && rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    if (diffuse_vc || ambient_vc) {
        // The tracked property is chosen before tracking is enabled. In the other order the
        // current colour would at once overwrite whatever property was tracked before.
        glColorMaterial(GL_FRONT_AND_BACK, diffuse_vc && ambient_vc ? GL_AMBIENT_AND_DIFFUSE
                                           : diffuse_vc             ? GL_DIFFUSE
                                                                    : GL_AMBIENT);
        glEnable(GL_COLOR_MATERIAL);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    // GL transforms a light's position and spot direction by the modelview matrix current at the
    // time of the call, so the view alone must be loaded before the loop. The draw's full
    // modelview replaces it at the end of d3d8_apply_draw_states.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&device->transforms[D3DTS_VIEW].m[0][0]);
    for (int i = 0; i < D3D_MAX_ACTIVE_LIGHTS; ++i) {
        const GLenum id = GL_LIGHT0 + static_cast<GLenum>(i);
        // Disabled lights are turned off explicitly, since one enabled for an earlier draw would
        // otherwise stay on.
        if (!device->light_enabled[i]) {
            glDisable(id);
            continue;
        }
        const d3d_light& l = device->lights[i];
        gl_colour(l.diffuse, c);
        glLightfv(id, GL_DIFFUSE, c);
        gl_colour(l.specular, c);
        glLightfv(id, GL_SPECULAR, c);
        gl_colour(l.ambient, c);
        glLightfv(id, GL_AMBIENT, c);
        // The fourth component tells GL the kind of light: 0 marks a direction, 1 a position.
        float where[4];
        if (l.type == D3DLIGHT_DIRECTIONAL) {
            // GL names the direction toward the light.
            where[0] = -l.direction[0], where[1] = -l.direction[1], where[2] = -l.direction[2], where[3] = 0.0f;
        } else {
            where[0] = l.position[0], where[1] = l.position[1], where[2] = l.position[2], where[3] = 1.0f;
        }
        glLightfv(id, GL_POSITION, where);
        if (l.type == D3DLIGHT_SPOT) {
            glLightfv(id, GL_SPOT_DIRECTION, l.direction);
            // Phi is the full cone angle in radians, whereas GL wants half of it in degrees:
            // 1.5708 * 0.5 * 57.29578 is about 45. The clamp keeps it within the 0 to 90 that GL
            // accepts for a cone.
            float cutoff = l.phi * 0.5f * 57.29578f;
            glLightf(id, GL_SPOT_CUTOFF, cutoff > 90.0f ? 90.0f : cutoff < 0.0f ? 0.0f : cutoff);
            glLightf(id, GL_SPOT_EXPONENT, l.falloff < 0.0f ? 0.0f : l.falloff > 128.0f ? 128.0f : l.falloff);
        } else {
            // 180 is GL's special value for light in all directions. It must be set again here
            // because the same GL light may have been a spot earlier.
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        }
        const bool directional = l.type == D3DLIGHT_DIRECTIONAL;
        // GL divides by constant + linear * d + quadratic * d * d. A constant that is not positive
        // becomes 1, since GL rejects negative factors and three zeros would leave nothing to
        // divide by. Directional lights get 1, 0, 0 and so do not fade.
        glLightf(id, GL_CONSTANT_ATTENUATION, directional || l.attenuation0 <= 0.0f ? 1.0f : l.attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, directional ? 0.0f : l.attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, directional ? 0.0f : l.attenuation2);
        glEnable(id);
    }
}

// Every state the draw path honours, the texture stages and fog among them.
void d3d8_apply_draw_states(d3d8_device* device, bool pretransformed)
{
    // Both outcomes of each switch below are written out, because GL keeps its state between draws
    // and a skipped disable would carry over.
    const uint32_t* rs = device->render_states;
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                             : GL_FILL);
    glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (rs[D3DRS_DITHERENABLE])
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);

    // Rows are stored top-down, which turns Direct3D's clockwise front faces into GL's CCW.
    glFrontFace(GL_CCW);
    // Direct3D names the winding to discard, GL the face. With counter-clockwise as GL's front,
    // D3DCULL_CCW discards back faces and D3DCULL_CW front faces.
    if (rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else if (rs[D3DRS_CULLMODE] == D3DCULL_CW) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }

    // Testing needs an actual depth buffer as well as the state. Any value other than D3DZB_FALSE
    // counts as enabled.
    bool depth = device->depth_renderbuffer != 0 && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(gl_compare(rs[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // One bit per channel, lowest first: 7 writes red, green and blue but leaves the target's
    // alpha alone.
    uint32_t cw = rs[D3DRS_COLORWRITEENABLE];
    glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                cw & 8 ? GL_TRUE : GL_FALSE);

    if (rs[D3DRS_ALPHATESTENABLE]) {
        glEnable(GL_ALPHA_TEST);
        // Direct3D compares 8-bit alpha with the integer reference.
        glAlphaFunc(gl_compare(rs[D3DRS_ALPHAFUNC]), static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        GLenum src = gl_blend(rs[D3DRS_SRCBLEND]);
        GLenum dst = gl_blend(rs[D3DRS_DESTBLEND]);
        // The BOTH factors are looked for in the source state alone and set both GL factors, so
        // the stored destination factor is ignored.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        glBlendFunc(src, dst);
        switch (rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT: glBlendEquation(GL_FUNC_SUBTRACT); break;
        case D3DBLENDOP_REVSUBTRACT: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); break;
        case D3DBLENDOP_MIN: glBlendEquation(GL_MIN); break;
        case D3DBLENDOP_MAX: glBlendEquation(GL_MAX); break;
        default: glBlendEquation(GL_FUNC_ADD); break;
        }
    } else {
        glDisable(GL_BLEND);
    }

    // Direct3D's bias is a constant step toward the eye; the slope term keeps decals on
    // oblique faces from fighting the face under them.
    if (rs[D3DRS_ZBIAS] != 0) {
        // The bias is held to 16 and negated, as a negative offset moves the surface nearer: a
        // stored 20 becomes -16 for both the slope factor and the constant units.
        float bias = static_cast<float>(rs[D3DRS_ZBIAS] > 16 ? 16 : rs[D3DRS_ZBIAS]);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-bias, -bias);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Lighting loads the view matrix into GL's modelview, so it has to run before the final
    // matrices are loaded below.
    d3d8_apply_lighting(device, pretransformed);
    d3d8_apply_fog(device, pretransformed);
    glDisable(GL_STENCIL_TEST);
    if (rs[D3DRS_SPECULARENABLE])
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);
    d3d8_apply_texture_stages(device);
    d3d8_apply_texture_generation(device, pretransformed);

    const d3d_viewport& vp = device->viewport;
    if (pretransformed) {
        // Screen-space vertices: the whole target, clipped to the viewport as Direct3D does.
        glViewport(0, 0, static_cast<GLsizei>(d3d8_target_width(device)), static_cast<GLsizei>(d3d8_target_height(device)));
        // The viewport's own depth range applies only to the transformed path; here depth maps
        // over the full 0 to 1.
        glDepthRange(0.0, 1.0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
                  static_cast<GLsizei>(vp.height));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    } else {
        // The viewport's y is passed without turning it over, because row 0 of the target is
        // already the top row.
        glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width),
                   static_cast<GLsizei>(vp.height));
        glDepthRange(vp.min_z, vp.max_z);
        glDisable(GL_SCISSOR_TEST);
        // GL's matrices are the row-vector ones as stored; the projection gets Direct3D's 0..w
        // depth turned into GL's -w..w and y turned over for the top-down rows.
        static const float fix[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}};
        // With row vectors the correction multiplies on the right, after the projection. Its third
        // column gives z' = 2z - w, so z = 0 becomes -w and z = w becomes w; its second column
        // negates y.
        const d3d_matrix& p = device->transforms[D3DTS_PROJECTION];
        float projection[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += p.m[r][k] * fix[k][c];
                projection[r][c] = sum;
            }
        // World comes first and view second, because a row vector meets the leftmost matrix first.
        // The lights were placed with the view alone, so both end up in the same eye space.
        const d3d_matrix& w = device->transforms[D3DTS_WORLD];
        const d3d_matrix& v = device->transforms[D3DTS_VIEW];
        float modelview[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += w.m[r][k] * v.m[k][c];
                modelview[r][c] = sum;
            }
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection[0][0]);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&modelview[0][0]);
    }
}
