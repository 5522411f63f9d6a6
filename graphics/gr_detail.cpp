// The adapter check and the graphics detail options: defaults, the keys of "zq2_config.ini",
// range checks and the lowering loop against the adapter's identifier and capabilities.
#include "graphics/gr_detail.h"

#include "core/config_store.h"
#include "graphics/gr_d3d.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Keeps the graphics detail options as an array of 32-bit values, each described by a table row
// with its config key, kind, default, range and device test. Defaults are filled in first, the
// configuration then overwrites the options it names, and validation finally replaces out-of-range
// values and lowers integer options until the adapter's capabilities accept them. Validation works
// on whatever is stored, so it belongs after the configuration is read. Getters and setters work
// directly on the same record without checking values. The adapter check at the end is separate:
// it reads capabilities and leaves the options alone.
enum option_kind { KIND_INT, KIND_FLOAT, KIND_BOOL };
// Selects the case in device_supports that decides whether the adapter can run an option at a
// given value.
enum option_test {
    TEST_ALWAYS,
    TEST_SHADOW_MODE,
    TEST_TEXTURE_SIDE,
    TEST_ZERO_OR_ONE,
    TEST_MIPMAPS,
    TEST_FILTER,
    TEST_MIP_FILTER,
    TEST_NEVER,
    TEST_ENVIRONMENT_MAP,
};

// One row per option. The default and the limits are floats for every kind and are converted to
// int where the option is one; min and max are inclusive and are read only when ranged is set.
struct option_def {
    const char* key;
    option_kind kind;
    float default_value;
    bool ranged;
    float min, max;
    option_test test;
};

// Just below the largest finite float, so as an upper limit it still turns away infinity.
constexpr float UNBOUNDED = 3.0e38f;

// Indexed directly by the GR_DETAIL_ numbers, so the rows must stay in the order of that enum.
const option_def Options[GR_DETAIL_COUNT] = {
    {"Shadow_mode", KIND_INT, 2, true, 0, 2, TEST_SHADOW_MODE},
    {"Shadow_resolution", KIND_INT, 2, true, 0, 2, TEST_TEXTURE_SIDE},
    {"Shadow_softness", KIND_INT, 6, true, 0, 8, TEST_ALWAYS},
    {"Mesh_lod_scale", KIND_FLOAT, 1.0f, true, 0, UNBOUNDED, TEST_ALWAYS},
    {"Animate_hud_heads", KIND_BOOL, 1, false, 0, 0, TEST_ZERO_OR_ONE},
    {"Hud_head_resolution", KIND_INT, 1, true, 0, 2, TEST_TEXTURE_SIDE},
    {"VFX_setting", KIND_INT, 1, true, 0, 2, TEST_ALWAYS},
    {"Texture_mip_resolution", KIND_INT, 0, true, 0, 2, TEST_MIPMAPS},
    {"Texture_filter_mode", KIND_INT, 1, true, 0, 1, TEST_FILTER},
    {"MIP_filter_mode", KIND_INT, 1, true, 0, 1, TEST_MIP_FILTER},
    {"FSAA", KIND_INT, 0, true, 0, 3, TEST_ALWAYS},
    {"Coronas", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Corona_ms", KIND_INT, 250, true, 0, 499, TEST_ALWAYS},
    {"Corona_range", KIND_FLOAT, 50.0f, false, 0, 0, TEST_ALWAYS},
    {"Reflective_floors", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Color_cycling", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Post_render_effects", KIND_BOOL, 1, false, 0, 0, TEST_NEVER},
    {"Environment_mapping", KIND_BOOL, 1, false, 0, 0, TEST_ENVIRONMENT_MAP},
    {"VSync", KIND_BOOL, 0, false, 0, 0, TEST_ALWAYS},
    {"Vertex_morphing", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Particle_trails", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Motion_blur", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Far_clipping_scalar", KIND_FLOAT, 1.0f, true, 0.0f, 1.0f, TEST_ALWAYS},
    {"Lightmap_style_decals", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Animated_textures", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Always_use_sky", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Accurate_zsort_alpha", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
    {"Render_dynamic_declas", KIND_BOOL, 1, false, 0, 0, TEST_ALWAYS},
};

// The current settings. A float option is stored as its bit pattern in values, so readers must
// know the option's kind.
struct detail_record {
    uint32_t values[GR_DETAIL_COUNT];
    char vfx_table[GR_DETAIL_VFX_TABLE_SIZE];
    int width, height, depth;
};
detail_record Detail;

// Copying the bytes keeps the exact pattern without breaking the aliasing rules; 1.0f gives
// 0x3F800000.
uint32_t float_bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float bits_float(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t default_bits(int32_t option)
{
    const option_def& o = Options[option];
    return o.kind == KIND_FLOAT ? float_bits(o.default_value) : static_cast<uint32_t>(static_cast<int32_t>(o.default_value));
}

// Also runs at the start of gr_detail_read_config, so reading the configuration again discards
// values set in between.
void set_defaults()
{
    for (int32_t i = 0; i < GR_DETAIL_COUNT; ++i)
        Detail.values[i] = default_bits(i);
    std::snprintf(Detail.vfx_table, sizeof Detail.vfx_table, "effects.tbl");
    Detail.width = 640;
    Detail.height = 480;
    Detail.depth = 32;
}

// What the device tests read: the chosen adapter's identifier and HAL capabilities.
struct adapter_facts {
    d3d_adapter_identifier identifier;
    d3d_caps caps;
    bool have_caps;
};

// Answers for one value of one option; gr_detail_validate calls it repeatedly with falling values.
// Where capabilities are needed, have_caps is tested first, so a failed query counts as
// unsupported.
bool device_supports(int32_t option, int32_t value, const adapter_facts& a)
{
    const d3d_caps& c = a.caps;
    switch (Options[option].test) {
    case TEST_ALWAYS:
        return true;
    case TEST_NEVER:
        return false;
    case TEST_ZERO_OR_ONE:
        return value == 0 || value == 1;
    case TEST_SHADOW_MODE:
        if (value == 0 || value == 1)
            return true;
        if (value != 2)
            return false;
        // Mode 2 is refused by identifier, not by capability: for one vendor's device numbers
        // below 0x100, and for another vendor's adapters whose description contains "RAGE".
        if (a.identifier.vendor_id == 0x10DE && a.identifier.device_id < 0x100)
            return false;
        return !(a.identifier.vendor_id == 0x1002 && std::strstr(a.identifier.description, "RAGE"));
    case TEST_TEXTURE_SIDE: {
        if (value < 0 || value > 2)
            return false;
        // Values 0, 1 and 2 mean sides of 64, 128 and 256 texels, and both texture dimensions must
        // allow the side.
        uint32_t side = 64u << value;
        return a.have_caps && side <= c.max_texture_width && side <= c.max_texture_height;
    }
    case TEST_MIPMAPS:
        return value == 0 || (a.have_caps && (c.texture_caps & D3DPTEXTURECAPS_MIPMAP));
    case TEST_FILTER: {
        uint32_t need = value == 0 ? (D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT)
                                   : (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR);
        // Comparing with need demands both the minifying and the magnifying bit; one of them alone
        // is not enough.
        return a.have_caps && (c.texture_filter_caps & need) == need;
    }
    case TEST_MIP_FILTER: {
        uint32_t need = value == 0 ? D3DPTFILTERCAPS_MIPFPOINT : D3DPTFILTERCAPS_MIPFLINEAR;
        return a.have_caps && (c.texture_filter_caps & need) == need;
    }
    case TEST_ENVIRONMENT_MAP:
        return value == 0 || (a.have_caps && c.max_texture_blend_stages >= 2 && c.max_simultaneous_textures >= 2 &&
                              (c.vertex_processing_caps & D3DVTXPCAPS_TEXGEN));
    }
    return false;
}

bool mode_listed(d3d8_root* d3d, uint32_t adapter, int width, int height, int depth)
{
    // Depths other than 16 and 32 become -1, which matches no listed mode, so a request for 24
    // bits is reported as missing.
    int32_t format = depth == 16 ? D3DFMT_R5G6B5 : depth == 32 ? D3DFMT_X8R8G8B8 : -1;
    d3d_display_mode mode;
    // The enumeration ends at the first index the adapter rejects. Refresh rates are not compared,
    // so one entry with the right size and format is enough.
    for (uint32_t i = 0; d3d8_enum_adapter_modes(d3d, adapter, i, &mode) == D3D_OK; ++i)
        if (static_cast<int>(mode.width) == width && static_cast<int>(mode.height) == height && mode.format == format)
            return true;
    return false;
}

} // namespace

void gr_detail_read_config()
{
    set_defaults();
    const config_store* store = &Config_store;
    for (int32_t i = 0; i < GR_DETAIL_COUNT; ++i) {
        const option_def& o = Options[i];
        // An absent key leaves the default from set_defaults in place.
        if (!config_has_key(store, o.key))
            continue;
        if (i == GR_DETAIL_SHADOW_RESOLUTION) {
            int32_t v = config_get_int(store, o.key);
            // The file gives a side in texels: 64 is stored as 0 and 256 as 2, while any other
            // number, 128 included, becomes 1.
            Detail.values[i] = v == 64 ? 0 : v == 256 ? 2 : 1;
        } else if (i == GR_DETAIL_HUD_HEAD_RESOLUTION) {
            // Unlike the shadow size, a side other than 64, 128 or 256 is ignored and the default
            // stays.
            int32_t v = config_get_int(store, o.key);
            if (v == 64)
                Detail.values[i] = 0;
            else if (v == 128)
                Detail.values[i] = 1;
            else if (v == 256)
                Detail.values[i] = 2;
        } else if (i == GR_DETAIL_VFX_SETTING) {
            // The text is either a level or a table name: "none" and "full" in any letter case set
            // 0 and 2 and keep the current table, anything else sets 1 and becomes the table name.
            char text[GR_DETAIL_VFX_TABLE_SIZE];
            // At most 255 characters: the store cuts longer texts and always terminates.
            if (config_get_string(store, o.key, text, sizeof text)) {
                if (strcasecmp(text, "none") == 0) {
                    Detail.values[i] = 0;
                } else if (strcasecmp(text, "full") == 0) {
                    Detail.values[i] = 2;
                } else {
                    Detail.values[i] = 1;
                    std::snprintf(Detail.vfx_table, sizeof Detail.vfx_table, "%s", text);
                }
            }
        } else if (o.kind == KIND_BOOL) {
            // Read as a float, so a fraction such as 0.5 also switches the option on.
            Detail.values[i] = config_get_float(store, o.key) != 0.0f ? 1 : 0;
        } else if (o.kind == KIND_FLOAT) {
            float v = config_get_float(store, o.key);
            // The corona range is squared on the way in: a configured 20 is stored as 400.
            Detail.values[i] = float_bits(i == GR_DETAIL_CORONA_RANGE ? v * v : v);
        } else {
            Detail.values[i] = static_cast<uint32_t>(config_get_int(store, o.key));
        }
    }
    // The mode is taken only as a whole; if one of the three keys is missing, the default size and
    // depth stay. Small sizes are raised, so 320 x 200 becomes 640 x 480.
    if (config_has_key(store, "Screen_width") && config_has_key(store, "Screen_height") &&
        config_has_key(store, "Bit_depth")) {
        int w = config_get_int(store, "Screen_width");
        int h = config_get_int(store, "Screen_height");
        Detail.width = w < 640 ? 640 : w;
        Detail.height = h < 480 ? 480 : h;
        Detail.depth = config_get_int(store, "Bit_depth");
    }
}

void gr_detail_validate(d3d8_root* direct3d)
{
    uint32_t adapter = direct3d ? static_cast<uint32_t>(gr_d3d_adapter_index()) : 0;
    if (!direct3d || !mode_listed(direct3d, adapter, Detail.width, Detail.height, Detail.depth)) {
        Detail.width = 640;
        Detail.height = 480;
        Detail.depth = 32;
        // The last resort, 640 x 480 at 16 bits, is accepted without looking it up.
        if (!direct3d || !mode_listed(direct3d, adapter, 640, 480, 32))
            Detail.depth = 16;
    }

    // Zeroed with have_caps false, so without Direct3D the options that need capabilities fall to
    // 0 below.
    adapter_facts facts{};
    if (direct3d) {
        d3d8_get_adapter_identifier(direct3d, adapter, D3DENUM_NO_WHQL_LEVEL, &facts.identifier);
        facts.have_caps = d3d8_get_device_caps(direct3d, adapter, D3DDEVTYPE_HAL, &facts.caps) == D3D_OK;
    }
    for (int32_t i = 0; i < GR_DETAIL_COUNT; ++i) {
        const option_def& o = Options[i];
        if (o.ranged) {
            bool inside;
            if (o.kind == KIND_FLOAT) {
                float v = bits_float(Detail.values[i]);
                inside = v >= o.min && v <= o.max;  // false for NaN as well
            } else {
                int32_t v = static_cast<int32_t>(Detail.values[i]);
                inside = v >= static_cast<int32_t>(o.min) && v <= static_cast<int32_t>(o.max);
            }
            // An outside value returns to the default and is not clamped to the nearer limit: a
            // Shadow_softness of 9 becomes 6, not 8.
            if (!inside)
                Detail.values[i] = default_bits(i);
        }
        if (o.kind == KIND_FLOAT)
            continue;  // every float option is supported as it is
        int32_t value = static_cast<int32_t>(Detail.values[i]);
        // Steps down to the highest accepted value. Shadow_resolution 2 on an adapter limited to
        // 128 texels fails at 256 and settles at 1. Zero ends the loop even when the test refuses
        // it, which is how a TEST_NEVER option ends up off.
        while (!device_supports(i, value, facts)) {
            if (value == 0)
                break;
            --value;
        }
        Detail.values[i] = static_cast<uint32_t>(value);
    }
}

uint32_t gr_detail_get(int32_t option)
{
    return option >= 0 && option < GR_DETAIL_COUNT ? Detail.values[option] : 0;
}

// Stores the bits as given: a float option needs its bit pattern, not a converted integer.
void gr_detail_set(int32_t option, uint32_t value)
{
    if (option >= 0 && option < GR_DETAIL_COUNT)
        Detail.values[option] = value;
}

float gr_detail_get_float(int32_t option) { return bits_float(gr_detail_get(option)); }

void gr_detail_get_mode(int* width, int* height, int* depth)
{
    *width = Detail.width;
    *height = Detail.height;
    *depth = Detail.depth;
}

void gr_detail_set_mode(int width, int height, int depth)
{
    Detail.width = width;
    Detail.height = height;
    Detail.depth = depth;
}

void gr_detail_get_vfx_table(char* dst, std::size_t size)
{
    if (dst && size > 0)
        std::snprintf(dst, size, "%s", Detail.vfx_table);
}

// Defaults are in force before the configuration is read.
static const bool Detail_defaults_set = (set_defaults(), true);

// Queries the adapter through the Direct3D root object, so it works before a device exists, and
// fails while that object is missing.
bool gr_d3d_check_adapter_number(uint32_t adapter)
{
    d3d8_root* d3d = gr_d3d_device.d3d;
    if (!d3d)
        return false;
    d3d_adapter_identifier identifier;
    d3d8_get_adapter_identifier(d3d, adapter, D3DENUM_NO_WHQL_LEVEL, &identifier);
    d3d_caps c;
    if (d3d8_get_device_caps(d3d, adapter, D3DDEVTYPE_HAL, &c) != D3D_OK)
        return false;
    // The light count matters only once a device with hardware transform and lighting exists;
    // before that this condition passes.
    bool hardware_lights_ok = !gr_d3d_device.device || !(gr_d3d_device.caps.dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ||
                              c.max_active_lights >= 3;
    // A group of alternatives passes when one of its bits is present: either ONE or SRCALPHA is
    // enough as a source blend.
    return (c.primitive_misc_caps & D3DPMISCCAPS_CULLNONE) &&
           (c.src_blend_caps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA)) &&
           (c.dest_blend_caps & (D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)) &&
           (c.texture_caps & (D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE)) &&
           !(c.texture_caps & D3DPTEXTURECAPS_SQUAREONLY) &&
           (c.texture_address_caps & (D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP)) &&
           c.max_texture_width >= 256 && c.max_texture_height >= 256 && (c.texture_op_caps & 0x7E) &&
           hardware_lights_ok && c.max_stream_stride >= 32;
}

bool gr_d3d_check_adapter(bool use_adapter_0)
{
    return gr_d3d_check_adapter_number(use_adapter_0 ? 0 : static_cast<uint32_t>(gr_d3d_adapter_index()));
}
