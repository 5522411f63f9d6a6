// Texture stages and fog applied to GL at draw time. Direct3D keeps samplers per stage and GL
// per texture object, so each draw sets the bound texture's sampler from its stage. Stages
// run up to the first one whose colour operation is DISABLE, as in Direct3D; the combiners go
// through GL_COMBINE with the ATI extension's MODULATE_ADD for the two add-after-modulate ops.
#include "platform/d3d8/d3d8_local.h"

#include <cstring>

#ifndef GL_MODULATE_ADD_ATI
#define GL_MODULATE_ADD_ATI 0x8744
#endif
#ifndef GL_FOG_DISTANCE_MODE_NV
#define GL_FOG_DISTANCE_MODE_NV 0x855A
#define GL_EYE_RADIAL_NV 0x855B
#define GL_EYE_PLANE_ABSOLUTE_NV 0x855C
#endif

static float bits_float(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

static void color4(uint32_t argb, float out[4])
{
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

static GLuint null_texture(d3d8_device* device)
{
    if (!device->null_texture) {
        const uint32_t texel = D3D8_NULL_TEXEL;
        glGenTextures(1, &device->null_texture);
        glBindTexture(GL_TEXTURE_2D, device->null_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &texel);
    }
    return device->null_texture;
}

static GLint gl_address(uint32_t mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

static void apply_sampler(const uint32_t* ts, uint32_t levels)
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_address(ts[D3DTSS_ADDRESSU]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_address(ts[D3DTSS_ADDRESSV]));
    float border[4];
    color4(ts[D3DTSS_BORDERCOLOR], border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    bool mag_linear = ts[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR;
    // NONE acts as POINT.
    bool min_linear = ts[D3DTSS_MINFILTER] == D3DTEXF_LINEAR;
    GLint min = min_linear ? GL_LINEAR : GL_NEAREST;
    if (levels > 1 && ts[D3DTSS_MIPFILTER] == D3DTEXF_POINT)
        min = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (levels > 1 && ts[D3DTSS_MIPFILTER] == D3DTEXF_LINEAR)
        min = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, bits_float(ts[D3DTSS_MIPMAPLODBIAS]));
}

// A Direct3D argument as a GL source and operand; alpha operands take the alpha channel.
static void gl_argument(uint32_t arg, bool alpha, GLenum* source, GLenum* operand)
{
    switch (arg & 0xF) {
    case D3DTA_CURRENT: *source = GL_PREVIOUS; break;
    case D3DTA_TEXTURE: *source = GL_TEXTURE; break;
    case D3DTA_TFACTOR: *source = GL_CONSTANT; break;
    default: *source = GL_PRIMARY_COLOR; break;  // DIFFUSE, and SPECULAR as its nearest
    }
    bool complement = (arg & 0x10) != 0;
    bool replicate = alpha || (arg & 0x20) != 0;
    if (replicate)
        *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

static void set_source(bool alpha, int index, GLenum source, GLenum operand)
{
    static const GLenum Rgb_sources[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    static const GLenum Rgb_operands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum Alpha_sources[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    static const GLenum Alpha_operands[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    glTexEnvi(GL_TEXTURE_ENV, alpha ? Alpha_sources[index] : Rgb_sources[index], static_cast<GLint>(source));
    glTexEnvi(GL_TEXTURE_ENV, alpha ? Alpha_operands[index] : Rgb_operands[index], static_cast<GLint>(operand));
}

// One half (colour or alpha) of a stage's combiner.
static void apply_combiner(bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    GLenum s1, o1, s2, o2;
    gl_argument(arg1, alpha, &s1, &o1);
    gl_argument(arg2, alpha, &s2, &o2);
    GLenum combine = GL_REPLACE;
    float scale = 1.0f;
    switch (op) {
    case D3DTOP_SELECTARG1: set_source(alpha, 0, s1, o1); break;
    case D3DTOP_SELECTARG2: set_source(alpha, 0, s2, o2); break;
    case D3DTOP_MODULATE4X: scale *= 2.0f; [[fallthrough]];
    case D3DTOP_MODULATE2X: scale *= 2.0f; [[fallthrough]];
    case D3DTOP_MODULATE:
        combine = GL_MODULATE;
        set_source(alpha, 0, s1, o1);
        set_source(alpha, 1, s2, o2);
        break;
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case 10:  // SUBTRACT
        combine = op == D3DTOP_ADD ? GL_ADD : op == D3DTOP_ADDSIGNED ? GL_ADD_SIGNED : GL_SUBTRACT;
        set_source(alpha, 0, s1, o1);
        set_source(alpha, 1, s2, o2);
        break;
    case D3DTOP_MODULATEALPHA_ADDCOLOR:  // arg1 + arg1.a x arg2
        combine = GL_MODULATE_ADD_ATI;
        set_source(alpha, 0, s1, alpha ? o1 : GL_SRC_ALPHA);
        set_source(alpha, 2, s2, o2);
        set_source(alpha, 1, s1, o1);
        break;
    case D3DTOP_MODULATECOLOR_ADDALPHA:  // arg1 x arg2 + arg1.a
        combine = GL_MODULATE_ADD_ATI;
        set_source(alpha, 0, s1, o1);
        set_source(alpha, 2, s2, o2);
        set_source(alpha, 1, s1, GL_SRC_ALPHA);
        break;
    case D3DTOP_BLENDFACTORALPHA:  // arg1 x factor.a + arg2 x (1 - factor.a)
        combine = GL_INTERPOLATE;
        set_source(alpha, 0, s1, o1);
        set_source(alpha, 1, s2, o2);
        set_source(alpha, 2, GL_CONSTANT, GL_SRC_ALPHA);
        break;
    case D3DTOP_DOTPRODUCT3:
        combine = alpha ? GL_REPLACE : GL_DOT3_RGBA;
        set_source(alpha, 0, s1, o1);
        set_source(alpha, 1, s2, o2);
        break;
    default:
        // Alpha DISABLE on a running stage (and anything unknown) passes the previous value on.
        set_source(alpha, 0, GL_PREVIOUS, alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(combine));
    glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
}

// COUNT2 takes (u, v, 1) through the matrix, so Direct3D keeps a 2D translation in the third
// row; GL's coordinates are (s, t, 0, 1), so that row moves to the fourth.
static void apply_texture_transform(d3d8_device* device, int unit)
{
    glMatrixMode(GL_TEXTURE);
    if (device->stage_states[unit][D3DTSS_TEXTURETRANSFORMFLAGS] == D3DTTFF_COUNT2) {
        const d3d_matrix& t = device->transforms[D3DTS_TEXTURE0 + unit];
        const float m[4][4] = {{t.m[0][0], t.m[0][1], 0, 0},
                               {t.m[1][0], t.m[1][1], 0, 0},
                               {0, 0, 1, 0},
                               {t.m[2][0], t.m[2][1], 0, 1}};
        glLoadMatrixf(&m[0][0]);
    } else {
        glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
}

void d3d8_apply_texture_stages(d3d8_device* device)
{
    int units = device->root->texture_units < D3D_MAX_TEXTURE_STAGES ? device->root->texture_units
                                                                     : D3D_MAX_TEXTURE_STAGES;
    float factor[4];
    color4(device->render_states[D3DRS_TEXTUREFACTOR], factor);
    bool running = true;
    for (int unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        const uint32_t* ts = device->stage_states[unit];
        running = running && ts[D3DTSS_COLOROP] != D3DTOP_DISABLE;
        if (!running) {
            glDisable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
            continue;
        }
        glEnable(GL_TEXTURE_2D);
        d3d8_texture* t = device->textures[unit];
        // A target being drawn into cannot be sampled at the same time.
        bool usable = t && !(device->render_target && device->render_target->texture == t);
        glBindTexture(GL_TEXTURE_2D, usable ? d3d8_gl_texture_name(t) : null_texture(device));
        apply_sampler(ts, usable ? t->levels : 1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
        apply_combiner(false, ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]);
        apply_combiner(true, ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]);
        apply_texture_transform(device, unit);
    }
    glActiveTexture(GL_TEXTURE0);
    d3d8_target_drawn(device);
}

void d3d8_apply_texture_generation(d3d8_device* device, bool pretransformed)
{
    int units = device->root->texture_units < D3D_MAX_TEXTURE_STAGES ? device->root->texture_units
                                                                     : D3D_MAX_TEXTURE_STAGES;
    for (int unit = 0; unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // Camera-space normals as (u, v): GL's eye space is Direct3D's camera space here (the
        // y turn is in the projection). Screen-space vertices have no normals to turn.
        uint32_t index = device->stage_states[unit][D3DTSS_TEXCOORDINDEX];
        if (!pretransformed && (index & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACENORMAL) {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
        }
    }
    glActiveTexture(GL_TEXTURE0);
}

void d3d8_apply_fog(d3d8_device* device, bool pretransformed)
{
    const uint32_t* rs = device->render_states;
    if (!rs[D3DRS_FOGENABLE]) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    float color[4];
    color4(rs[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    if (pretransformed) {
        // Screen-space vertices take their fog from the specular alpha, which every body
        // writes as 0: fully fogged.
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        glFogf(GL_FOG_START, 0.0f);
        glFogf(GL_FOG_END, 1.0f);
        glFogCoordf(1.0f);
        return;
    }
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    glFogf(GL_FOG_START, bits_float(rs[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, bits_float(rs[D3DRS_FOGEND]));
    glFogi(GL_FOG_DISTANCE_MODE_NV, rs[D3DRS_RANGEFOGENABLE] ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
}
