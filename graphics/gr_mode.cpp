// The render-mode word into device states: texture stages by the texture field, the two
// vertex-colour flags, blending, depth with alpha test, and fog. A word equal to the cached
// one costs nothing; a change inside an open batch starts a new batch so that queued
// primitives keep the states they were queued under.
#include "graphics/gr_mode.h"

#include "core/console.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_state_cache.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"

#include <cstring>

// Splits a mode word into its six fields and passes them to one helper after another; the blend
// step may replace the fog value before the fog step sees it. Some field values have no case and
// keep what the previous mode left, so the resulting states can depend on the mode before.
// Cached_mode decides whether a call does work and has to be forgotten when the device loses its
// states. The colour and alpha flags are a by-product of the same pass. The console commands at
// the end write filter states directly, past the cache.
gr_mode GR_MODE_2D_BITMAP = 0x6018C44;
// Reads from the low bits up as texture 4, colour 2, alpha 3, blend 3, depth 0, fog 0. The word
// above differs only in its fog field, 3, which turns fog off.
gr_mode GR_MODE_BITMAP_FOG = 0x18C44;
gr_mode GR_MODE_TEX_VERTEX_ALPHA = 0x18021;
gr_mode GR_MODE_2D_TEX = 0x6018C41;
gr_mode GR_MODE_TEX_VERTEX_ALPHA_ADD = 0x10021;
gr_mode GR_MODE_2D_FLAT = 0x6018000;
gr_mode GR_MODE_2D_FLAT_2 = 0x6018000;
gr_mode GR_MODE_FLAT = 0x18000;
gr_mode GR_MODE_CLAMP_ZTEST = 0x118C42;
gr_mode GR_MODE_CLAMP_ZTEST_2 = 0x118C42;
gr_mode GR_MODE_FLAT_ZWRITE = 0x418000;
gr_mode GR_MODE_FLAT_ZTEST = 0x118000;
gr_mode GR_MODE_TEX_TEXALPHA = 0x18821;
gr_mode GR_MODE_TEX = 0x18C41;
gr_mode GR_MODE_CLAMP_ADD_ZTEST = 0x6110C42;
gr_mode GR_MODE_TEX_ADD_ZTEST = 0x110C41;
gr_mode GR_MODE_TEX_ADD = 0x10C41;
gr_mode GR_MODE_TEX_VERTEX_ALPHA_ZWRITE = 0x418041;
gr_mode GR_MODE_TEX2X_VERTEX_ALPHA_ZWRITE = 0x418081;
gr_mode GR_MODE_TEX2X_ZWRITE = 0x418C81;
gr_mode GR_MODE_TEX_ZWRITE = 0x418C41;
gr_mode GR_MODE_TEX_ZTEST = 0x118C41;
gr_mode GR_MODE_TEX_ZTEST_2 = 0x118C41;
gr_mode GR_MODE_CLAMP_OPAQUE = 0x2400042;
// Blend field 2 turns fog off whatever the fog field holds, so this word ends in the same device
// states as 0x6110C42.
gr_mode GR_MODE_CLAMP_ADD_ZTEST_FOG = 0x2110C42;
gr_mode GR_MODE_TEX_MULTIPLY = 0x4428821;
gr_mode GR_MODE_FLAT_ADD_ZTEST = 0x110000;
gr_mode GR_MODE_LIGHTMAP_ZWRITE = 0x418C45;
gr_mode GR_MODE_LIGHTMAP2X_ZWRITE = 0x418C46;
gr_mode GR_MODE_LIGHTMAP_ADD_ZTEST = 0x110C45;
gr_mode GR_MODE_LIGHTMAP_ADD_ZWRITE = 0x410C45;
gr_mode GR_MODE_TEX_TEXALPHA_ZWRITE = 0x418821;

uint8_t gr_mode_uses_color;
uint8_t gr_mode_uses_alpha;
uint8_t gr_mode_vertex_fog;
float Direct3d_mipmap_bias = -0.75f;
uint8_t Gr_trilinear;
uint8_t Gr_detail_textures = 1;

// Wider than a mode word so that -1 can equal no 32-bit word; after a forget the next call
// therefore writes its states in full.
static int64_t Cached_mode = -1;

int64_t gr_d3d_render_mode_cached() { return Cached_mode; }
void gr_d3d_render_mode_forget() { Cached_mode = -1; }

// The device takes every state as a 32-bit integer, and the LOD bias is read back as the bit
// pattern of a float: -0.75 has to arrive as 0xBF400000, not as a converted integer.
static uint32_t float_bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

static void rs(int32_t state, uint32_t value) { d3d8_device_set_render_state(gr_d3d_device.device, state, value); }
static void ts(uint32_t stage, int32_t type, uint32_t value)
{
    d3d8_device_set_texture_stage_state(gr_d3d_device.device, stage, type, value);
}

static void filters(uint32_t stage)
{
    ts(stage, D3DTSS_MINFILTER, gr_d3d_texture_filter(2));
    ts(stage, D3DTSS_MAGFILTER, gr_d3d_texture_filter(2));
    ts(stage, D3DTSS_MIPFILTER, gr_d3d_mip_filter(2));
}

static void address(uint32_t stage, uint32_t u, uint32_t v)
{
    ts(stage, D3DTSS_ADDRESSU, u);
    ts(stage, D3DTSS_ADDRESSV, v);
}

// Values 0, 1 and those above 7 show the texture alone, through SELECTARG1 with the texture as
// first argument.
static void color_by_cf(uint32_t cf)
{
    uint32_t op;
    switch (cf) {
    case 2: op = D3DTOP_MODULATE; break;
    case 3: op = D3DTOP_ADD; break;
    case 4: op = D3DTOP_MODULATE2X; break;
    case 5: op = D3DTOP_MODULATE4X; break;
    case 6: op = D3DTOP_MODULATECOLOR_ADDALPHA; break;
    case 7: op = D3DTOP_MODULATEALPHA_ADDCOLOR; break;
    default: op = D3DTOP_SELECTARG1; break;
    }
    ts(0, D3DTSS_COLOROP, op);
    // The two add ops take the vertex colour as their first argument.
    bool diffuse_first = cf == 6 || cf == 7;
    ts(0, D3DTSS_COLORARG1, diffuse_first ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
    ts(0, D3DTSS_COLORARG2, diffuse_first ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
}

// Relies on the caller to set the texture as argument 1 and the vertex as argument 2: field 2 then
// means texture alpha, 0 vertex alpha and 3 their product. Other values write no op, so the one
// from the previous mode stays.
static void alpha_by_af(uint32_t af)
{
    switch (af) {
    case 3: ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE); break;
    case 2: ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1); break;
    case 0: ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2); break;
    default: break;
    }
}

// Stage 0 as texture against diffuse for both colour and alpha, in the calls' fixed order.
static void stage0_ops(uint32_t color_op, uint32_t alpha_op)
{
    ts(0, D3DTSS_COLOROP, color_op);
    ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ts(0, D3DTSS_ALPHAOP, alpha_op);
    ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Stage 0 of fields 6, 9, 10 and 11: e and f ops on texture and diffuse.
static void stage0_ef(uint32_t cf, uint32_t af, uint32_t u, uint32_t v)
{
    filters(0);
    stage0_ops(cf == 2 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1, af == 3 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
    address(0, u, v);
    ts(0, D3DTSS_TEXCOORDINDEX, 0);
}

// Sets up the second texture over the result of stage 0, read with the second set of texture
// coordinates. alpha_arg2 is false for callers whose alpha op selects argument 1, where the second
// argument is not read.
static void stage1(uint32_t color_op, uint32_t alpha_op, uint32_t alpha_arg1, bool alpha_arg2, uint32_t addr)
{
    filters(1);
    ts(1, D3DTSS_COLOROP, color_op);
    ts(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    ts(1, D3DTSS_ALPHAOP, alpha_op);
    ts(1, D3DTSS_ALPHAARG1, alpha_arg1);
    if (alpha_arg2)
        ts(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    address(1, addr, addr);
    ts(1, D3DTSS_TEXCOORDINDEX, 1);
}

static void apply_texture_field(uint32_t tf, uint32_t cf, uint32_t af)
{
    const d3d_caps& caps = gr_d3d_device.caps;
    switch (tf) {
    case 0:
        // Both bindings are dropped as well, so a texture bound just before a mode with texture
        // field 0 does not survive that mode's application.
        gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr);
        gr_d3d_set_texture(-1, 0, 1, nullptr, nullptr);
        ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        ts(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        ts(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // Disabling the colour op of a stage ends the texture cascade there, so later stages need
        // no attention.
        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        break;
    case 1:
        address(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        filters(0);
        color_by_cf(cf);
        alpha_by_af(af);
        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        break;
    case 2:
    case 3: {
        uint32_t mode = D3DTADDRESS_CLAMP;
        // Field 3 asks for border addressing and falls back to the clamping of field 2 on devices
        // without that capability.
        if (tf == 3 && (caps.texture_address_caps & D3DPTADDRESSCAPS_BORDER))
            mode = D3DTADDRESS_BORDER;
        address(0, mode, mode);
        filters(0);
        color_by_cf(cf);
        ts(0, D3DTSS_ALPHAOP, af == 3 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        break;
    }
    case 4:
        address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        // Point sampling keeps neighbouring texels from bleeding into each other. This field reads
        // only colour value 3, for add; any other value modulates, and alpha is modulated whatever
        // the alpha field says.
        ts(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        ts(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        ts(0, D3DTSS_MIPFILTER, gr_d3d_mip_filter(2));
        stage0_ops(cf == 3 ? D3DTOP_ADD : D3DTOP_MODULATE, D3DTOP_MODULATE);
        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        break;
    case 5:
        filters(0);
        // Stage 0 passes the bare texture on. The colour field steers stage 1 here: 3 adds the
        // second texture, anything else multiplies by it.
        stage0_ops(D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
        address(0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        ts(0, D3DTSS_TEXCOORDINDEX, 0);
        stage1(cf == 3 ? D3DTOP_ADD : D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTA_TEXTURE, true, D3DTADDRESS_CLAMP);
        break;
    case 6:
        stage0_ef(cf, af, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        // Doubling the product lets the second texture brighten as well as darken: a texel of 0.5
        // leaves the first texture as it is, and 1.0 doubles it.
        stage1(D3DTOP_MODULATE2X, D3DTOP_SELECTARG2, D3DTA_TEXTURE, true, D3DTADDRESS_CLAMP);
        break;
    case 7:
        filters(0);
        ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        alpha_by_af(af);
        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        ts(0, D3DTSS_TEXCOORDINDEX, 0);
        stage1(cf == 3 ? D3DTOP_ADD : D3DTOP_MODULATE2X, D3DTOP_SELECTARG2, D3DTA_TEXTURE, true, D3DTADDRESS_CLAMP);
        break;
    case 9:
    case 10:
        // The two fields differ only in which axis of the first texture repeats: u for 9, v for
        // 10.
        if (tf == 9)
            stage0_ef(cf, af, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP);
        else
            stage0_ef(cf, af, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP);
        stage1(D3DTOP_MODULATE2X, D3DTOP_DISABLE, D3DTA_TEXTURE, true, D3DTADDRESS_CLAMP);
        break;
    case 11:
        stage0_ef(cf, af, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        // ADDSIGNED adds the second texture less 0.5, so mid-grey texels change nothing, lighter
        // ones brighten and darker ones darken. Alpha selects the current value, which keeps the
        // alpha of stage 0.
        stage1(D3DTOP_ADDSIGNED, D3DTOP_SELECTARG1, D3DTA_CURRENT, false, D3DTADDRESS_WRAP);
        break;
    case 12:
        filters(0);
        stage0_ops(D3DTOP_MODULATE, D3DTOP_MODULATE);
        address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        ts(0, D3DTSS_TEXCOORDINDEX, 0);
        stage1(D3DTOP_MODULATE2X, D3DTOP_SELECTARG1, D3DTA_CURRENT, false, D3DTADDRESS_WRAP);
        break;
    default:
        break;  // 8 and 13-31 set no stage state
    }
}

// The alpha field is examined last, so alpha value 2 clears the alpha flag even where colour value
// 7 has just set it. Colour value 7 leaves the colour flag as it was, and values outside both
// chains leave both flags alone.
static void apply_flags(uint32_t cf, uint32_t af)
{
    if (cf == 1)
        gr_mode_uses_color = 0;
    else if (cf <= 6)
        gr_mode_uses_color = 1;
    else if (cf == 7)
        gr_mode_uses_alpha = 1;
    if (af == 0 || af == 1 || af == 3)
        gr_mode_uses_alpha = 1;
    else if (af == 2)
        gr_mode_uses_alpha = 0;
}

static void blend(uint32_t enable, uint32_t src, uint32_t dst, uint32_t op)
{
    rs(D3DRS_ALPHABLENDENABLE, enable);
    rs(D3DRS_SRCBLEND, src);
    rs(D3DRS_DESTBLEND, dst);
    rs(D3DRS_BLENDOP, op);
}

// The fog field after the blend, which may force fog off.
static uint32_t apply_blend_field(uint32_t bf, uint32_t fog)
{
    const d3d_caps& caps = gr_d3d_device.caps;
    switch (bf) {
    case 0:
        // With blending off the factors have no effect, so they are left as they are.
        rs(D3DRS_ALPHABLENDENABLE, 0);
        rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        return fog;
    // Fog is forced off for 1, 2, 6 and 7, where the target is added to, subtracted from or
    // filtered. A black source leaves the target unchanged there; fog would tint it and make the
    // whole polygon visible.
    case 1: blend(1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD); return 3;
    case 2: blend(1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD); return 3;
    case 3:
        if (caps.src_blend_caps & D3DPBLENDCAPS_SRCALPHA) {
            blend(1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD);
        } else {
            // BOTHSRCALPHA stands for source alpha and its inverse together and overrides the
            // destination factor, which is why none is written.
            rs(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
            rs(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        }
        return fog;
    // Same factors as value 2, but the fog field of the word is kept.
    case 4: blend(1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD); return fog;
    case 5:
        if (caps.src_blend_caps & D3DPBLENDCAPS_DESTCOLOR)
            blend(1, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD);
        return fog;
    case 6: blend(1, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT); return 3;
    case 7: blend(1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD); return 3;
    case 8: blend(1, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD); return fog;
    // Both factors multiply source by target, so the sum is 2 x source x target: a source of 0.5
    // leaves the target unchanged.
    case 9: blend(1, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD); return fog;
    default: return fog;
    }
}

// The enable value follows the kind of depth buffer: 0 compares z, 1 compares w, and any other
// kind turns depth testing off even for modes that ask for it. Every case from 0 to 4 also
// switches the alpha test off, so that the one of case 5 cannot leak into the next mode.
static void apply_depth_field(uint32_t zf)
{
    uint32_t z = gr_screen.depth_buffer_kind == 0 ? D3DZB_TRUE
                 : gr_screen.depth_buffer_kind == 1 ? D3DZB_USEW
                                                    : D3DZB_FALSE;
    switch (zf) {
    case 0:
        rs(D3DRS_ALPHATESTENABLE, 0);
        rs(D3DRS_ZENABLE, D3DZB_FALSE);
        rs(D3DRS_ZWRITEENABLE, 0);
        break;
    case 1:
    case 2:
        rs(D3DRS_ALPHATESTENABLE, 0);
        rs(D3DRS_ZENABLE, z);
        rs(D3DRS_ZWRITEENABLE, 0);
        rs(D3DRS_ZFUNC, zf == 1 ? D3DCMP_LESSEQUAL : D3DCMP_EQUAL);
        break;
    case 3:
        rs(D3DRS_ALPHATESTENABLE, 0);
        rs(D3DRS_ZENABLE, D3DZB_FALSE);
        rs(D3DRS_ZWRITEENABLE, 1);
        break;
    case 4:
        rs(D3DRS_ALPHATESTENABLE, 0);
        rs(D3DRS_ZENABLE, z);
        rs(D3DRS_ZWRITEENABLE, 1);
        rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        break;
    case 5:
        rs(D3DRS_ZENABLE, z);
        rs(D3DRS_ZWRITEENABLE, 1);
        rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        rs(D3DRS_ALPHATESTENABLE, 1);
        // Pixels with an alpha of 15 or less are dropped before they write colour or depth, so
        // cut-out parts of a texture do not hide what is drawn behind them later.
        rs(D3DRS_ALPHAREF, 16);
        rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        break;
    default:
        break;
    }
}

// Values 0 to 2 enable fog only while the screen has it on; otherwise they fall through to the
// second test and disable it, as 3 does. Values from 4 up leave the fog state and the vertex-fog
// flag untouched.
static void apply_fog_field(uint32_t fog)
{
    if (fog <= 2 && gr_screen.fog_on) {
        rs(D3DRS_FOGENABLE, 1);
        gr_mode_vertex_fog = gr_d3d_device.fog_caps == 2;
    } else if (fog <= 3) {
        rs(D3DRS_FOGENABLE, 0);
        gr_mode_vertex_fog = 0;
    }
}

void gr_d3d_set_render_mode(gr_mode mode)
{
    if (!gr_d3d_device.device)
        return;
    // Turns texture field 5 into 6: clearing bits 0, 3 and 4 of 00101 leaves 00100, and setting
    // 00110 gives 6, so 0x418C45 becomes 0x418C46. It happens before the comparison because the
    // cache holds the replaced word; done later, a repeated request would never match.
    if (gr_mode_field(mode, GR_MODE_TEXTURE) == 5 && gr_d3d_device.modulate_2x)
        mode = (mode & ~0x19u) | 0x6u;
    if (static_cast<int64_t>(mode) == Cached_mode)
        return;
    if (Gr_d3d_batch.open)
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    Cached_mode = mode;
    ts(0, D3DTSS_MIPMAPLODBIAS, float_bits(Direct3d_mipmap_bias));

    uint32_t cf = gr_mode_field(mode, GR_MODE_COLOR_OP);
    uint32_t af = gr_mode_field(mode, GR_MODE_ALPHA_OP);
    apply_texture_field(gr_mode_field(mode, GR_MODE_TEXTURE), cf, af);
    apply_flags(cf, af);
    // The blend step has to run before the fog step, which must use the returned value and not the
    // field of the word.
    uint32_t fog = apply_blend_field(gr_mode_field(mode, GR_MODE_BLEND), gr_mode_field(mode, GR_MODE_FOG));
    apply_depth_field(gr_mode_field(mode, GR_MODE_ZBUFFER));
    apply_fog_field(fog);
}

void gr_d3d_set_mode_textures(gr_mode mode, int32_t bm0, int32_t bm1)
{
    if (bm0 >= 0)
        gr_d3d_set_texture(bm0, 0, 0, nullptr, nullptr);
    else if (!Gr_d3d_batch.open)
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    if (bm1 >= 0)
        gr_d3d_set_texture(bm1, 0, 1, nullptr, nullptr);
    // Comes after the bindings, so a newly applied mode with texture field 0 has the last word and
    // leaves stages 0 and 1 without textures.
    gr_d3d_set_render_mode(mode);
}

CONSOLE_FLOAT(Cmd_mipbias, "mipbias", "Sets Direct3d_mipmap_bias", Direct3d_mipmap_bias);

static void trilinear_command()
{
    // The handler can be entered without the command being meant to run; only Console_run allows
    // the toggle.
    if (!Console_run)
        return;
    Gr_trilinear = !Gr_trilinear;
    // Written straight to the device so that it shows at once, even while the mode word stays the
    // same. Mode changes that set up filters write this state again from gr_d3d_mip_filter.
    if (gr_d3d_device.device)
        ts(0, D3DTSS_MIPFILTER, Gr_trilinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    console_printf(Gr_trilinear ? "Trilinear filtering enabled." : "Trilinear filtering disabled.");
}
CONSOLE_COMMAND(Cmd_trilinear, "trilinear", "Turn on/off trilinear filtering for mip-maps", trilinear_command);

static void detail_textures_command()
{
    if (!Console_run)
        return;
    Gr_detail_textures = !Gr_detail_textures;
    if (gr_d3d_device.device) {
        // NONE switches mip-mapping off for the stage, so only the base level is sampled. The
        // negative bias picks larger mip levels, which keeps the second texture sharp further
        // away; the mode change itself sets a bias for stage 0 only.
        ts(1, D3DTSS_MIPFILTER, Gr_detail_textures ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        ts(1, D3DTSS_MIPMAPLODBIAS, float_bits(Gr_detail_textures ? -1.5f : 0.0f));
    }
    console_printf(Gr_detail_textures ? "Detail textures enabled." : "Detail textures disabled.");
}
CONSOLE_COMMAND(Cmd_detail_textures, "detail_textures", "Turn on/off detail textures", detail_textures_command);
