// The render-mode word into device states, call by call, and the state cache in front of the
// device.
#include "core/console.h"
#include "tests/graphics/gr_mode_test_device.h"

#include <cmath>
#include <cstring>

namespace {

// Checks how a render-mode word becomes device calls, by recording the calls and comparing them in
// exact order. apply() empties the record, sets a word and returns its state calls; the expected
// lists are joined from small blocks in the order the code works: mip bias, texture stages,
// blending, depth, fog. The word set last is cached, so a repeat costs nothing until
// gr_d3d_render_mode_forget(). Later tests change capabilities, the screen's fog and depth kind or
// console switches, and the last ones check the cache for single states and transforms. Float
// states travel as 32-bit patterns, which this helper produces.
uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Packs the stage above the low eight bits and the state type into them, to match the form in
// which a recorded call holds both in one number. Stage 1 with type 1, for example, is 0x101.
call_record ts(uint32_t stage, int32_t type, uint32_t value)
{
    return {"SetTextureStageState", stage << 8 | static_cast<uint32_t>(type), value};
}
// A render state has no stage, so the first number is the state itself. Tests compare it directly
// with the D3DRS values.
call_record rs(int32_t state, uint32_t value) { return {"SetRenderState", static_cast<uint32_t>(state), value}; }

// Only the state calls (the batch's locks are not part of a mode's look).
std::vector<call_record> state_calls()
{
    std::vector<call_record> out;
    // The order is kept, because the tests compare whole lists. Draw calls are dropped here as
    // well, so a test that needs to see one reads Recorded_calls itself.
    for (const call_record& c : Recorded_calls)
        if (c.call == "SetTextureStageState" || c.call == "SetRenderState" || c.call == "SetTexture")
            out.push_back(c);
    return out;
}

struct GrModeStates : gr_mode_device {
    // The minification and magnification filter and the mip filter the code gives for 2. They are
    // asked for rather than written down, so the expected lists follow the filter settings in
    // force.
    uint32_t f = 0, m = 0;

    void SetUp() override
    {
        gr_mode_device::SetUp();
        f = gr_d3d_texture_filter(2);
        m = gr_d3d_mip_filter(2);
        // The recorder goes in last, so the calls made while the device opens and the filters are
        // looked up are not recorded.
        d3d8_test_set_recorder(record_call);
    }

    // Returns the state calls that one change of word causes. An empty list means that the word
    // was already the cached one; to get the full list for the same word again, a test has to
    // forget the cached word first.
    std::vector<call_record> apply(gr_mode mode)
    {
        Recorded_calls.clear();
        gr_d3d_set_render_mode(mode);
        return state_calls();
    }

    // Minification, magnification, mip: the order in which the device gets them.
    std::vector<call_record> filters(uint32_t stage) const
    {
        return {ts(stage, D3DTSS_MINFILTER, f), ts(stage, D3DTSS_MAGFILTER, f), ts(stage, D3DTSS_MIPFILTER, m)};
    }
};

// The left side is taken by value and extended, so the constant blocks can stand on either side
// without being changed.
std::vector<call_record> operator+(std::vector<call_record> a, const std::vector<call_record>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The usual blend, source x alpha + destination x (1 - alpha). The enable comes first, then the
// two factors, then the operation.
const std::vector<call_record> BLEND_ALPHA = {rs(D3DRS_ALPHABLENDENABLE, 1), rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                              rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA),
                                              rs(D3DRS_BLENDOP, D3DBLENDOP_ADD)};
// With depth off there is no comparison function to set, so this block has one call fewer than the
// ones that test depth.
const std::vector<call_record> Z_OFF = {rs(D3DRS_ALPHATESTENABLE, 0), rs(D3DRS_ZENABLE, D3DZB_FALSE),
                                        rs(D3DRS_ZWRITEENABLE, 0)};
const std::vector<call_record> Z_WRITE = {rs(D3DRS_ALPHATESTENABLE, 0), rs(D3DRS_ZENABLE, D3DZB_TRUE),
                                          rs(D3DRS_ZWRITEENABLE, 1), rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)};
const std::vector<call_record> FOG_OFF = {rs(D3DRS_FOGENABLE, 0)};
// The first call of a changed word. The value is that of Direct3d_mipmap_bias, so a test that
// changes the bias has to put -0.75 back or the later lists no longer match.
const call_record BIAS = ts(0, D3DTSS_MIPMAPLODBIAS, bits(-0.75f));

TEST_F(GrModeStates, BitmapWordSetsPointClampModulate)
{
    // Minification and magnification are fixed to point sampling here, while the mip filter still
    // follows the setting. Disabling the colour operation of stage 1 ends the stage chain, so the
    // list needs nothing more for that stage.
    std::vector<call_record> expected = {BIAS,
                                         ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                         ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
                                         ts(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
                                         ts(0, D3DTSS_MAGFILTER, D3DTEXF_POINT),
                                         ts(0, D3DTSS_MIPFILTER, m),
                                         ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                         ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                         ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                         ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                         ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                         ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                         ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE)};
    EXPECT_EQ(apply(GR_MODE_2D_BITMAP), expected + BLEND_ALPHA + Z_OFF + FOG_OFF);
    // Modulating with the diffuse colour and its alpha uses both, so both flags are on.
    EXPECT_TRUE(gr_mode_uses_color);
    EXPECT_TRUE(gr_mode_uses_alpha);
}

TEST_F(GrModeStates, FlatWordUnbindsBothStagesAndTakesTheDiffuse)
{
    // Without a texture there is nothing to sample, so the addressing and filter calls are absent
    // and stage 0 passes the diffuse colour through.
    std::vector<call_record> expected = {BIAS,
                                         {"SetTexture", 0, 0},
                                         {"SetTexture", 1, 0},
                                         ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                                         ts(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE),
                                         ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                                         ts(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
                                         ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE)};
    EXPECT_EQ(apply(GR_MODE_2D_FLAT), expected + BLEND_ALPHA + Z_OFF + FOG_OFF);
}

TEST_F(GrModeStates, MeshWordWrapsAndWritesDepth)
{
    // Differs from the bitmap word in wrapping the coordinates and in using the set filters for
    // all three filter states; the colour and alpha operations are the same.
    std::vector<call_record> expected = {BIAS, ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                         ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP)};
    expected = expected + filters(0) +
               std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE)};
    EXPECT_EQ(apply(GR_MODE_TEX_ZWRITE), expected + BLEND_ALPHA + Z_WRITE + FOG_OFF);
}

TEST_F(GrModeStates, AdditiveGlareWordForcesFogOff)
{
    // Fog is on for the screen, so the call that turns it off at the end can only come from the
    // word itself.
    gr_screen.fog_on = 1;
    std::vector<call_record> expected = {BIAS, ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                         ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)};
    expected = expected + filters(0) +
               std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                        ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                        ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
                                        rs(D3DRS_ALPHABLENDENABLE, 1),
                                        rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                        rs(D3DRS_DESTBLEND, D3DBLEND_ONE),
                                        rs(D3DRS_BLENDOP, D3DBLENDOP_ADD),
                                        rs(D3DRS_ALPHATESTENABLE, 0),
                                        rs(D3DRS_ZENABLE, D3DZB_TRUE),
                                        rs(D3DRS_ZWRITEENABLE, 0),
                                        rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)};
    EXPECT_EQ(apply(GR_MODE_CLAMP_ADD_ZTEST), expected + FOG_OFF);
}

TEST_F(GrModeStates, LightmapWordBecomesFieldSixOnModulate2xDevices)
{
    // The list below belongs to a device that can double in a stage. The field takes another form
    // without that, which a later test covers.
    ASSERT_TRUE(gr_d3d_device.modulate_2x);
    // This texture field orders its calls differently: filters first, then the operations, then
    // addressing and the coordinate index. Stage 1 is in use, so it is not disabled; it samples
    // with coordinate set 1 and clamps, while the base texture on stage 0 wraps. The alpha of
    // stage 0 passes through stage 1 unchanged, since SELECTARG2 picks the current value.
    std::vector<call_record> expected = std::vector<call_record>{BIAS} + filters(0) +
                                        std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                                                 ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                                                 ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                                                 ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                                                 ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                                                 ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                                                 ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                                                 ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
                                                                 ts(0, D3DTSS_TEXCOORDINDEX, 0)} +
                                        filters(1) +
                                        std::vector<call_record>{ts(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X),
                                                                 ts(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                                                 ts(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
                                                                 ts(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2),
                                                                 ts(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                                                 ts(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                                                                 ts(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                                                 ts(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
                                                                 ts(1, D3DTSS_TEXCOORDINDEX, 1)};
    EXPECT_EQ(apply(GR_MODE_LIGHTMAP_ZWRITE), expected + BLEND_ALPHA + Z_WRITE + FOG_OFF);
    // The lowest five bits of the stored word are 6, the changed texture field: 0x46 is 0100 0110
    // in binary, and its last five digits are 00110.
    EXPECT_EQ(gr_d3d_render_mode_cached(), 0x418C46);
    // The word stored is the changed one, so the same request again is free.
    EXPECT_TRUE(apply(GR_MODE_LIGHTMAP_ZWRITE).empty());
}

TEST_F(GrModeStates, MultiplyWordSelectsAndBlendsWithTheDestination)
{
    // The blend is source x destination colour + destination x 0, so the picture is multiplied by
    // the texture: 0.5 over 0.8 leaves 0.4. Both operations select the texture alone, and so the
    // vertex colour and alpha flags end up off. The second arguments are still set although
    // nothing reads them.
    std::vector<call_record> expected = {BIAS, ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                         ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP)};
    expected = expected + filters(0) +
               std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                                        ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                        ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                                        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                        ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
                                        rs(D3DRS_ALPHABLENDENABLE, 1),
                                        rs(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR),
                                        rs(D3DRS_DESTBLEND, D3DBLEND_ZERO),
                                        rs(D3DRS_BLENDOP, D3DBLENDOP_ADD)};
    EXPECT_EQ(apply(GR_MODE_TEX_MULTIPLY), expected + Z_WRITE + FOG_OFF);
    EXPECT_FALSE(gr_mode_uses_color);
    EXPECT_FALSE(gr_mode_uses_alpha);
}

// Stage blocks of the texture fields the standard words use, as the mode table lists them.
struct GrModeStandardWords : GrModeStates {
    // Stands for a list without an alpha operation call. Direct3D numbers its texture operations
    // from 1, so 0 cannot be mistaken for a real one.
    static constexpr uint32_t NO_ALPHA_OP = 0;

    // The operations of a word with one texture: texture and diffuse are the arguments whatever
    // the operations are, and stage 1 is switched off at the end.
    std::vector<call_record> colour_alpha(uint32_t color_op, uint32_t alpha_op) const
    {
        std::vector<call_record> out = {ts(0, D3DTSS_COLOROP, color_op), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE)};
        if (alpha_op != NO_ALPHA_OP)
            out.push_back(ts(0, D3DTSS_ALPHAOP, alpha_op));
        return out + std::vector<call_record>{ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                              ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                              ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE)};
    }
    // Repeating texture with the set filters. The colour and alpha operations are what sets these
    // words apart, so both are parameters.
    std::vector<call_record> wrap(uint32_t color_op, uint32_t alpha_op) const
    {
        return std::vector<call_record>{ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                        ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP)} +
               filters(0) + colour_alpha(color_op, alpha_op);
    }
    // As wrap(), but clamped at the edges. The colour is modulated in each clamped word of the
    // table, so only the alpha operation is a parameter.
    std::vector<call_record> clamp(uint32_t alpha_op) const
    {
        return std::vector<call_record>{ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                        ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP)} +
               filters(0) + colour_alpha(D3DTOP_MODULATE, alpha_op);
    }
    // Untextured: both stages are unbound, and colour and alpha come from the vertices.
    std::vector<call_record> flat() const
    {
        return {{"SetTexture", 0, 0},
                {"SetTexture", 1, 0},
                ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                ts(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE),
                ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                ts(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE),
                ts(1, D3DTSS_COLOROP, D3DTOP_DISABLE)};
    }
    // Field 6: the light map on stage 1 doubled over the base texture.
    std::vector<call_record> lightmap() const
    {
        // Serves the plain and the doubled light map words alike, since on a device with
        // MODULATE2X both give the same calls.
        return filters(0) +
               std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), ts(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
                                        ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                        ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                        ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), ts(0, D3DTSS_TEXCOORDINDEX, 0)} +
               filters(1) +
               std::vector<call_record>{ts(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X), ts(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                        ts(1, D3DTSS_COLORARG2, D3DTA_CURRENT), ts(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2),
                                        ts(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), ts(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                                        ts(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                        ts(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), ts(1, D3DTSS_TEXCOORDINDEX, 1)};
    }
};

// Blending with any pair of factors; the operation is always an addition.
std::vector<call_record> blend(uint32_t src, uint32_t dst)
{
    return {rs(D3DRS_ALPHABLENDENABLE, 1), rs(D3DRS_SRCBLEND, src), rs(D3DRS_DESTBLEND, dst),
            rs(D3DRS_BLENDOP, D3DBLENDOP_ADD)};
}
const std::vector<call_record> BLEND_ADD = blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
// The factors have no effect while blending is off, so only the operation follows the disable.
const std::vector<call_record> BLEND_OFF = {rs(D3DRS_ALPHABLENDENABLE, 0), rs(D3DRS_BLENDOP, D3DBLENDOP_ADD)};
// Compares with the depth buffer but does not write to it, so what is drawn later is not hidden by
// this.
const std::vector<call_record> Z_TEST = {rs(D3DRS_ALPHATESTENABLE, 0), rs(D3DRS_ZENABLE, D3DZB_TRUE),
                                         rs(D3DRS_ZWRITEENABLE, 0), rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)};

TEST_F(GrModeStandardWords, EachWordGivesExactlyItsCalls)
{
    ASSERT_TRUE(gr_d3d_device.modulate_2x);
    const uint32_t MOD = D3DTOP_MODULATE, SEL1 = D3DTOP_SELECTARG1, SEL2 = D3DTOP_SELECTARG2,
                   MOD2X = D3DTOP_MODULATE2X;
    // Not the same as clamp(): minification and magnification are point sampled here, where
    // clamp() takes the set filters.
    const std::vector<call_record> point_clamp = {ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
                                                  ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
                                                  ts(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
                                                  ts(0, D3DTSS_MAGFILTER, D3DTEXF_POINT),
                                                  ts(0, D3DTSS_MIPFILTER, m)};
    const std::vector<call_record> bitmap = point_clamp + colour_alpha(MOD, MOD);
    // A row holds only what differs between words. The mip bias in front and the fog call at the
    // end are the same for each of them and are added in the loop.
    struct row {
        const char* name;
        gr_mode word;
        std::vector<call_record> stages, blend, depth;
    } rows[] = {
        {"2D_BITMAP", GR_MODE_2D_BITMAP, bitmap, BLEND_ALPHA, Z_OFF},
        {"BITMAP_FOG", GR_MODE_BITMAP_FOG, bitmap, BLEND_ALPHA, Z_OFF},
        {"TEX_VERTEX_ALPHA", GR_MODE_TEX_VERTEX_ALPHA, wrap(SEL1, SEL2), BLEND_ALPHA, Z_OFF},
        {"2D_TEX", GR_MODE_2D_TEX, wrap(MOD, MOD), BLEND_ALPHA, Z_OFF},
        {"TEX_VERTEX_ALPHA_ADD", GR_MODE_TEX_VERTEX_ALPHA_ADD, wrap(SEL1, SEL2), BLEND_ADD, Z_OFF},
        {"2D_FLAT", GR_MODE_2D_FLAT, flat(), BLEND_ALPHA, Z_OFF},
        {"2D_FLAT_2", GR_MODE_2D_FLAT_2, flat(), BLEND_ALPHA, Z_OFF},
        {"FLAT", GR_MODE_FLAT, flat(), BLEND_ALPHA, Z_OFF},
        {"CLAMP_ZTEST", GR_MODE_CLAMP_ZTEST, clamp(MOD), BLEND_ALPHA, Z_TEST},
        {"CLAMP_ZTEST_2", GR_MODE_CLAMP_ZTEST_2, clamp(MOD), BLEND_ALPHA, Z_TEST},
        {"FLAT_ZWRITE", GR_MODE_FLAT_ZWRITE, flat(), BLEND_ALPHA, Z_WRITE},
        {"FLAT_ZTEST", GR_MODE_FLAT_ZTEST, flat(), BLEND_ALPHA, Z_TEST},
        {"TEX_TEXALPHA", GR_MODE_TEX_TEXALPHA, wrap(SEL1, SEL1), BLEND_ALPHA, Z_OFF},
        {"TEX", GR_MODE_TEX, wrap(MOD, MOD), BLEND_ALPHA, Z_OFF},
        {"CLAMP_ADD_ZTEST", GR_MODE_CLAMP_ADD_ZTEST, clamp(MOD), BLEND_ADD, Z_TEST},
        {"TEX_ADD_ZTEST", GR_MODE_TEX_ADD_ZTEST, wrap(MOD, MOD), BLEND_ADD, Z_TEST},
        {"TEX_ADD", GR_MODE_TEX_ADD, wrap(MOD, MOD), BLEND_ADD, Z_OFF},
        {"TEX_VERTEX_ALPHA_ZWRITE", GR_MODE_TEX_VERTEX_ALPHA_ZWRITE, wrap(MOD, SEL2), BLEND_ALPHA, Z_WRITE},
        {"TEX2X_VERTEX_ALPHA_ZWRITE", GR_MODE_TEX2X_VERTEX_ALPHA_ZWRITE, wrap(MOD2X, SEL2), BLEND_ALPHA, Z_WRITE},
        {"TEX2X_ZWRITE", GR_MODE_TEX2X_ZWRITE, wrap(MOD2X, MOD), BLEND_ALPHA, Z_WRITE},
        {"TEX_ZWRITE", GR_MODE_TEX_ZWRITE, wrap(MOD, MOD), BLEND_ALPHA, Z_WRITE},
        {"TEX_ZTEST", GR_MODE_TEX_ZTEST, wrap(MOD, MOD), BLEND_ALPHA, Z_TEST},
        {"TEX_ZTEST_2", GR_MODE_TEX_ZTEST_2, wrap(MOD, MOD), BLEND_ALPHA, Z_TEST},
        {"CLAMP_OPAQUE", GR_MODE_CLAMP_OPAQUE, clamp(SEL1), BLEND_OFF, Z_WRITE},
        {"CLAMP_ADD_ZTEST_FOG", GR_MODE_CLAMP_ADD_ZTEST_FOG, clamp(MOD), BLEND_ADD, Z_TEST},
        {"TEX_MULTIPLY", GR_MODE_TEX_MULTIPLY, wrap(SEL1, SEL1), blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO), Z_WRITE},
        {"FLAT_ADD_ZTEST", GR_MODE_FLAT_ADD_ZTEST, flat(), BLEND_ADD, Z_TEST},
        {"LIGHTMAP_ZWRITE", GR_MODE_LIGHTMAP_ZWRITE, lightmap(), BLEND_ALPHA, Z_WRITE},
        {"LIGHTMAP2X_ZWRITE", GR_MODE_LIGHTMAP2X_ZWRITE, lightmap(), BLEND_ALPHA, Z_WRITE},
        {"LIGHTMAP_ADD_ZTEST", GR_MODE_LIGHTMAP_ADD_ZTEST, lightmap(), BLEND_ADD, Z_TEST},
        {"LIGHTMAP_ADD_ZWRITE", GR_MODE_LIGHTMAP_ADD_ZWRITE, lightmap(), BLEND_ADD, Z_WRITE},
        {"TEX_TEXALPHA_ZWRITE", GR_MODE_TEX_TEXALPHA_ZWRITE, wrap(SEL1, SEL1), BLEND_ALPHA, Z_WRITE},
    };
    for (const row& r : rows) {
        // Forces the full list of calls. A word equal to the one before it would otherwise be
        // taken from the cache and give an empty list.
        gr_d3d_render_mode_forget();
        // The fog is off in each row, also for the words with FOG in their names, because the
        // screen's fog is off in this test.
        EXPECT_EQ(apply(r.word), std::vector<call_record>{BIAS} + r.stages + r.blend + r.depth + FOG_OFF) << r.name;
    }
}

TEST_F(GrModeStandardWords, LightmapFieldOnADeviceWithoutModulate2x)
{
    // Set by hand on an open device, since the mode code looks at this field when it turns the
    // word into calls.
    gr_d3d_device.modulate_2x = 0;
    // Only the bias and the stage calls are expected: the word's last three fields, 10, 6 and 4,
    // lie past the values that set blending, depth and fog, so those states stay as they are.
    // Compared with the doubling form, stage 0 selects the texture alone, and stage 1 adds the
    // light map and disables its alpha operation.
    std::vector<call_record> expected =
        std::vector<call_record>{BIAS} + filters(0) +
        std::vector<call_record>{ts(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), ts(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                 ts(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), ts(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1),
                                 ts(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), ts(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                 ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), ts(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
                                 ts(0, D3DTSS_TEXCOORDINDEX, 0)} +
        filters(1) +
        std::vector<call_record>{ts(1, D3DTSS_COLOROP, D3DTOP_ADD), ts(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                 ts(1, D3DTSS_COLORARG2, D3DTA_CURRENT), ts(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                                 ts(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE), ts(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                                 ts(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), ts(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP),
                                 ts(1, D3DTSS_TEXCOORDINDEX, 1)};
    // Colour field 3 adds the light map; the word is kept as it came.
    EXPECT_EQ(apply(gr_mode_make(5, 3, 3, 10, 6, 4)), expected);
    EXPECT_EQ(gr_d3d_render_mode_cached(), gr_mode_make(5, 3, 3, 10, 6, 4));
}

TEST_F(GrModeStates, EveryStandardWordTwiceCostsNothingTheSecondTime)
{
    const gr_mode* words[] = {
        &GR_MODE_2D_BITMAP, &GR_MODE_BITMAP_FOG, &GR_MODE_TEX_VERTEX_ALPHA, &GR_MODE_2D_TEX,
        &GR_MODE_TEX_VERTEX_ALPHA_ADD, &GR_MODE_2D_FLAT, &GR_MODE_2D_FLAT_2, &GR_MODE_FLAT, &GR_MODE_CLAMP_ZTEST,
        &GR_MODE_CLAMP_ZTEST_2, &GR_MODE_FLAT_ZWRITE, &GR_MODE_FLAT_ZTEST, &GR_MODE_TEX_TEXALPHA, &GR_MODE_TEX,
        &GR_MODE_CLAMP_ADD_ZTEST, &GR_MODE_TEX_ADD_ZTEST, &GR_MODE_TEX_ADD, &GR_MODE_TEX_VERTEX_ALPHA_ZWRITE,
        &GR_MODE_TEX2X_VERTEX_ALPHA_ZWRITE, &GR_MODE_TEX2X_ZWRITE, &GR_MODE_TEX_ZWRITE, &GR_MODE_TEX_ZTEST,
        &GR_MODE_TEX_ZTEST_2, &GR_MODE_CLAMP_OPAQUE, &GR_MODE_CLAMP_ADD_ZTEST_FOG, &GR_MODE_TEX_MULTIPLY,
        &GR_MODE_FLAT_ADD_ZTEST, &GR_MODE_LIGHTMAP_ZWRITE, &GR_MODE_LIGHTMAP2X_ZWRITE, &GR_MODE_LIGHTMAP_ADD_ZTEST,
        &GR_MODE_LIGHTMAP_ADD_ZWRITE, &GR_MODE_TEX_TEXALPHA_ZWRITE};
    for (const gr_mode* w : words) {
        // Makes the first of the two sets count as a change, whatever the word before it was.
        gr_d3d_render_mode_forget();
        EXPECT_FALSE(apply(*w).empty()) << std::hex << *w;
        EXPECT_TRUE(apply(*w).empty()) << std::hex << *w;
        // Six fields of five bits fill 30 bits, so the top two bits of a word must be clear.
        EXPECT_EQ(*w >> 30, 0u);
    }
}

TEST_F(GrModeStates, FogFollowsTheScreenUnlessTheBlendForcesItOff)
{
    gr_screen.fog_on = 1;
    // The fog call is the last one of a word, so back() picks it out. This word and the next
    // differ only in the blend field: with 3 the fog follows the screen, with 1 it is forced off
    // and the vertex fog flag goes with it.
    std::vector<call_record> calls = apply(gr_mode_make(1, 2, 3, 3, 0, 0));
    EXPECT_EQ(calls.back(), rs(D3DRS_FOGENABLE, 1));
    EXPECT_TRUE(gr_mode_vertex_fog);
    calls = apply(gr_mode_make(1, 2, 3, 1, 0, 0));
    EXPECT_EQ(calls.back(), rs(D3DRS_FOGENABLE, 0));
    EXPECT_FALSE(gr_mode_vertex_fog);
    // Above 3 the fog is left as it was.
    calls = apply(gr_mode_make(1, 2, 3, 3, 0, 4));
    for (const call_record& c : calls)
        EXPECT_NE(c.a, static_cast<uint32_t>(D3DRS_FOGENABLE)) << c.call;
}

TEST_F(GrModeStates, DestinationColourBlendNeedsItsCapability)
{
    // Blend field 5 needs the destination colour as a source factor. Without that capability none
    // of the four blend states may be touched, so the blending set before stays in force.
    gr_d3d_device.caps.src_blend_caps &= ~D3DPBLENDCAPS_DESTCOLOR;
    for (const call_record& c : apply(gr_mode_make(1, 2, 3, 5, 0, 3))) {
        // Stage states must be left out, because their packed numbers overlap the render states:
        // the mip bias of stage 0 is type 19, the same number as D3DRS_SRCBLEND.
        if (c.call != "SetRenderState")
            continue;
        EXPECT_NE(c.a, static_cast<uint32_t>(D3DRS_ALPHABLENDENABLE));
        EXPECT_NE(c.a, static_cast<uint32_t>(D3DRS_SRCBLEND));
        EXPECT_NE(c.a, static_cast<uint32_t>(D3DRS_DESTBLEND));
        EXPECT_NE(c.a, static_cast<uint32_t>(D3DRS_BLENDOP));
    }
}

TEST_F(GrModeStates, AlphaBlendWithoutSourceAlphaFallsBackToBothSourceAlpha)
{
    gr_d3d_device.caps.src_blend_caps &= ~D3DPBLENDCAPS_SRCALPHA;
    // The 7s leave depth and fog alone, so the list ends with the blend calls. BOTHSRCALPHA sets
    // the destination factor as well, which is why no DESTBLEND call stands between the last two.
    std::vector<call_record> calls = apply(gr_mode_make(1, 2, 3, 3, 7, 7));
    // Guards the size() - 2 below, which would wrap round on a shorter list.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], rs(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA));
    EXPECT_EQ(calls.back(), rs(D3DRS_BLENDOP, D3DBLENDOP_ADD));
}

TEST_F(GrModeStates, OnlyDepthFieldFiveTestsAlphaAndSixOnLeaveItAlone)
{
    // The other fields are chosen to set nothing: texture 8, colour 8, alpha 4, blend 10 and fog
    // 4. What is left after the mip bias is the work of the depth field alone.
    std::vector<call_record> z5 = apply(gr_mode_make(8, 8, 4, 10, 5, 4));
    // With a reference of 16 and GREATEREQUAL, a pixel of alpha 15 is dropped and one of alpha 16
    // is drawn. The depth states come before the alpha test here, the reverse of the other depth
    // fields.
    std::vector<call_record> expected = {BIAS,
                                         rs(D3DRS_ZENABLE, D3DZB_TRUE),
                                         rs(D3DRS_ZWRITEENABLE, 1),
                                         rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
                                         rs(D3DRS_ALPHATESTENABLE, 1),
                                         rs(D3DRS_ALPHAREF, 16),
                                         rs(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL)};
    EXPECT_EQ(z5, expected);
    // Runs through each value a five-bit field can hold. 0 to 5 set the alpha test on or off; from
    // 6 on it keeps its last state.
    for (uint32_t z = 0; z < 32; ++z) {
        gr_d3d_render_mode_forget();
        bool touches = false;
        for (const call_record& c : apply(gr_mode_make(8, 8, 4, 10, z, 4)))
            touches = touches || (c.call == "SetRenderState" && c.a == static_cast<uint32_t>(D3DRS_ALPHATESTENABLE));
        EXPECT_EQ(touches, z <= 5) << z;
    }
    // A W-buffer screen and a screen without depth.
    gr_screen.depth_buffer_kind = 1;
    // Index 2 is the depth enable: the mip bias is at 0 and the alpha test at 1. No forget is
    // needed, because the depth field differs from that of the word before.
    EXPECT_EQ(apply(gr_mode_make(8, 8, 4, 10, 1, 4))[2], rs(D3DRS_ZENABLE, D3DZB_USEW));
    gr_screen.depth_buffer_kind = 2;
    EXPECT_EQ(apply(gr_mode_make(8, 8, 4, 10, 4, 4))[2], rs(D3DRS_ZENABLE, D3DZB_FALSE));
}

TEST_F(GrModeStates, BorderAddressingOnlyWhereTheDeviceHasIt)
{
    std::vector<call_record> calls = apply(gr_mode_make(3, 2, 3, 10, 6, 4));
    // The mip bias is at index 0, so the first addressing call is at 1.
    EXPECT_EQ(calls[1], ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER));
    gr_d3d_device.caps.texture_address_caps &= ~D3DPTADDRESSCAPS_BORDER;
    // The word is the same as before and only the capability has changed, so the cached word would
    // hide the fallback to CLAMP.
    gr_d3d_render_mode_forget();
    calls = apply(gr_mode_make(3, 2, 3, 10, 6, 4));
    EXPECT_EQ(calls[1], ts(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP));
}

TEST_F(GrModeStates, ColourAndAlphaFlagsFollowTheFields)
{
    // Colour field, alpha field, then the two flags before and after. The values before are picked
    // to show what a field leaves alone: 8 with 4 returns 1 and 0 unchanged, while 7 with 4 keeps
    // the colour flag at 1 and turns alpha on. The alpha field is applied after the colour field,
    // so it has the last word on the alpha flag.
    struct row {
        uint32_t cf, af;
        uint8_t color_before, alpha_before, color_after, alpha_after;
    } rows[] = {
        {0, 2, 0, 1, 1, 0}, {1, 2, 1, 1, 0, 0}, {6, 3, 0, 0, 1, 1},
        {7, 2, 0, 0, 0, 0},  // 7 sets alpha, then af 2 clears it
        {7, 4, 1, 0, 1, 1}, {8, 4, 1, 0, 1, 0}, {8, 1, 0, 0, 0, 1},
    };
    for (const row& r : rows) {
        // Both flags are globals that live on between words, so each row sets its own starting
        // values.
        gr_mode_uses_color = r.color_before;
        gr_mode_uses_alpha = r.alpha_before;
        gr_d3d_render_mode_forget();
        gr_d3d_set_render_mode(gr_mode_make(8, r.cf, r.af, 10, 6, 4));
        EXPECT_EQ(gr_mode_uses_color, r.color_after) << r.cf << " " << r.af;
        EXPECT_EQ(gr_mode_uses_alpha, r.alpha_after) << r.cf << " " << r.af;
    }
}

TEST_F(GrModeStates, AChangeInsideAnOpenBatchStartsANewOne)
{
    // Queues one triangle by hand: the cursor and the counters say what is waiting, and the vertex
    // and index memory is filled to match. The vertices are zero, so nothing shows; only the draw
    // call matters.
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    Gr_d3d_batch.vertex_cursor += 3;
    Gr_d3d_batch.vertices_added = 3;
    Gr_d3d_batch.indices_added = 3;
    std::memset(Gr_d3d_batch.vertices, 0, 3 * GR_DYNAMIC_VERTEX_SIZE);
    const uint16_t tri[3] = {0, 1, 2};
    std::memcpy(Gr_d3d_batch.indices, tri, sizeof tri);
    // Emptied after the batch was begun, so the record holds only what the change of word causes.
    Recorded_calls.clear();
    gr_d3d_set_render_mode(GR_MODE_2D_TEX);
    // The queued triangle is drawn before the first state of the new word.
    size_t draw = Recorded_calls.size(), bias = Recorded_calls.size();
    for (size_t i = 0; i < Recorded_calls.size(); ++i) {
        if (Recorded_calls[i].call == "DrawIndexedPrimitive" && draw == Recorded_calls.size())
            draw = i;
        if (Recorded_calls[i] == BIAS && bias == Recorded_calls.size())
            bias = i;
    }
    // The draw must have happened at all before its place means anything.
    ASSERT_LT(draw, Recorded_calls.size());
    EXPECT_LT(draw, bias);
    // Open again but with no indices: the change left a new, empty batch for the caller to go on
    // filling.
    EXPECT_TRUE(Gr_d3d_batch.open);
    EXPECT_EQ(Gr_d3d_batch.indices_added, 0);
}


// Global because the output hook is a lambda without captures, which has no other place to put the
// text.
std::string Console_text;

TEST_F(GrModeStates, ConsoleSwitchesSetTheMipStates)
{
    uint32_t value = 0;
    Console_text.clear();
    console_set_output_hook([](const char* text) { Console_text += text; });
    ASSERT_EQ(console_execute("trilinear"), 0);
    // Taken out right after the first command, so the text compared is the output of that command
    // alone.
    console_set_output_hook(nullptr);
    EXPECT_EQ(Console_text, "Trilinear filtering enabled.");
    d3d8_device_get_texture_stage_state(device, 0, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);
    // The command is a switch: the second call undoes the first, and the mip filter goes back from
    // LINEAR to POINT.
    console_execute("trilinear");
    d3d8_device_get_texture_stage_state(device, 0, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT);

    ASSERT_EQ(console_execute("detail_textures"), 0);
    // The first call turns detail textures off, so stage 1 loses its mip filter and its bias
    // becomes 0. The second brings back a bias of -1.5.
    d3d8_device_get_texture_stage_state(device, 1, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_NONE);
    d3d8_device_get_texture_stage_state(device, 1, D3DTSS_MIPMAPLODBIAS, &value);
    EXPECT_EQ(value, bits(0.0f));
    console_execute("detail_textures");
    d3d8_device_get_texture_stage_state(device, 1, D3DTSS_MIPMAPLODBIAS, &value);
    EXPECT_EQ(value, bits(-1.5f));

    // The bias reaches the device at the next change of word.
    ASSERT_EQ(console_execute("mipbias 0.5"), 0);
    // The bias is the first call of a changed word, hence index 0.
    EXPECT_EQ(apply(GR_MODE_TEX)[0], ts(0, D3DTSS_MIPMAPLODBIAS, bits(0.5f)));
    // The bias is a global that outlasts this test, and the expected lists above count on -0.75.
    Direct3d_mipmap_bias = -0.75f;
}

using GrStateCache = GrModeStates;

TEST_F(GrStateCache, SetsReachTheDeviceOnlyOnChangeUntilForgotten)
{
    gr_d3d_set_cull_mode(D3DCULL_CCW);
    gr_d3d_set_cull_mode(D3DCULL_CCW);
    gr_d3d_set_lighting(0);
    gr_d3d_set_lighting(0);
    gr_d3d_set_vertex_shader(0x142);
    gr_d3d_set_vertex_shader(0x142);
    // Three different settings, each made twice: only the first of each pair goes to the device,
    // so there are three calls and not six.
    EXPECT_EQ(Recorded_calls.size(), 3u);
    // After this the cache no longer knows what the device holds, so even an equal value has to be
    // sent again.
    gr_d3d_state_cache_invalidate();
    Recorded_calls.clear();
    gr_d3d_set_cull_mode(D3DCULL_CCW);
    gr_d3d_set_lighting(0);
    EXPECT_EQ(Recorded_calls.size(), 2u);
}

TEST_F(GrStateCache, TransformsCompareBitForBit)
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gr_d3d_set_transform(D3DTS_VIEW, m);
    gr_d3d_set_transform(D3DTS_VIEW, m);
    EXPECT_EQ(Recorded_calls.size(), 1u);
    // -0.0f equals 0.0f when compared as numbers, but its sign bit differs. A comparison of floats
    // would skip this call, and the device would keep the old matrix.
    m[1] = -0.0f;
    gr_d3d_set_transform(D3DTS_VIEW, m);
    EXPECT_EQ(Recorded_calls.size(), 2u);
    // Drops one transform from the cache, so the same matrix is sent once more.
    gr_d3d_forget_transform(D3DTS_VIEW);
    gr_d3d_set_transform(D3DTS_VIEW, m);
    EXPECT_EQ(Recorded_calls.size(), 3u);
    d3d_matrix back;
    d3d8_device_get_transform(device, D3DTS_VIEW, &back);
    // Element 1 of the array is row 0, column 1. The sign shows that the device really received
    // the negative zero.
    EXPECT_TRUE(std::signbit(back.m[0][1]));
    // Past the cached range the call goes to the device (which refuses it), not past the table.
    EXPECT_EQ(gr_d3d_set_transform(300, m), D3DERR_INVALIDCALL);
    // A negative number must not reach the table either; a check of the upper limit alone would
    // let -1 through.
    EXPECT_EQ(gr_d3d_set_transform(-1, m), D3DERR_INVALIDCALL);
}

}  // namespace
