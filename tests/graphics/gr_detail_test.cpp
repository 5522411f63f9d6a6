// The detail options (keys, ranges, lowering against the adapter) and the adapter check.
#include "tests/graphics/gr_d3d_fixture.h"

#include <cstring>
#include <string>

namespace {

// Follows detail options from configuration text to their final values: configure() supplies key
// lines, gr_detail_read_config() turns them into options and gr_detail_validate() lowers these to
// what the adapter reports. The tests stand in for other adapters by overriding the identifier or
// the capabilities, and the last one applies the same overrides to the adapter check. Config_store
// and the overrides outlive a single read, so the loops over keys clear the store before each
// case. SetUp loads the library first because the capability query needs its object.
struct GrDetail : gr_d3d_fixture {
    // The adapter's own capabilities, filled in by SetUp. The tests spoil copies and leave this
    // one as it is.
    d3d_caps caps{};

    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the library.
        ASSERT_TRUE(gr_d3d_load_library());
        d3d8_get_device_caps(gr_d3d_object(), 0, D3DDEVTYPE_HAL, &caps);
    }
    void read_and_validate()
    {
        // Reading comes first because validation works on the options just read; the other way
        // round, new keys would escape the lowering.
        gr_detail_read_config();
        gr_detail_validate(gr_d3d_object());
    }
    // Options come back as unsigned words; the cast lets them compare with the signed values in
    // the tables.
    static int32_t get(int32_t option) { return static_cast<int32_t>(gr_detail_get(option)); }
};

TEST_F(GrDetail, DefaultsWithoutKeys)
{
    read_and_validate();
    // Pairs of option and default. They are read after validation, so they hold only on an adapter
    // that supports these defaults.
    const int32_t ints[][2] = {
        {GR_DETAIL_SHADOW_MODE, 2}, {GR_DETAIL_SHADOW_RESOLUTION, 2}, {GR_DETAIL_SHADOW_SOFTNESS, 6},
        {GR_DETAIL_ANIMATE_HUD_HEADS, 1}, {GR_DETAIL_HUD_HEAD_RESOLUTION, 1}, {GR_DETAIL_VFX_SETTING, 1},
        {GR_DETAIL_TEXTURE_MIP_RESOLUTION, 0}, {GR_DETAIL_TEXTURE_FILTER_MODE, 1}, {GR_DETAIL_MIP_FILTER_MODE, 1},
        {GR_DETAIL_FSAA, 0}, {GR_DETAIL_CORONA_MS, 250}, {GR_DETAIL_POST_RENDER_EFFECTS, 0},
        {GR_DETAIL_ENVIRONMENT_MAPPING, 1}, {GR_DETAIL_VSYNC, 0}, {GR_DETAIL_MOTION_BLUR, 1},
        {GR_DETAIL_RENDER_DYNAMIC_DECALS, 1},
    };
    for (const auto& c : ints)
        EXPECT_EQ(get(c[0]), c[1]) << "option " << c[0];
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_MESH_LOD_SCALE), 1.0f);
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_CORONA_RANGE), 50.0f);  // the default is not squared
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_FAR_CLIPPING_SCALAR), 1.0f);
    char table[GR_DETAIL_VFX_TABLE_SIZE];
    gr_detail_get_vfx_table(table, sizeof table);
    EXPECT_STREQ(table, "effects.tbl");
    int w, h, d;
    gr_detail_get_mode(&w, &h, &d);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(d, 32);
}

TEST_F(GrDetail, SpecialKeys)
{
    // The resolution codes are 0 for 64 and 2 for 256, while 512 ends as 1, the code the lowering
    // test below pairs with 128. For shadows a missing key gives 2, so an unlisted size is not the
    // same as no key. Post_render_effects stays 0 even when the key asks for 1.
    struct { const char* line; int32_t option; int32_t value; } cases[] = {
        {"Shadow_resolution = 512", GR_DETAIL_SHADOW_RESOLUTION, 1},
        {"Shadow_resolution = 64", GR_DETAIL_SHADOW_RESOLUTION, 0},
        {"Shadow_resolution = 256", GR_DETAIL_SHADOW_RESOLUTION, 2},
        {"Hud_head_resolution = 512", GR_DETAIL_HUD_HEAD_RESOLUTION, 1},
        {"Hud_head_resolution = 64", GR_DETAIL_HUD_HEAD_RESOLUTION, 0},
        {"Hud_head_resolution = 256", GR_DETAIL_HUD_HEAD_RESOLUTION, 2},
        {"VFX_setting = \"NONE\"", GR_DETAIL_VFX_SETTING, 0},
        {"VFX_setting = \"Full\"", GR_DETAIL_VFX_SETTING, 2},
        {"VSync = 5", GR_DETAIL_VSYNC, 1},          // any nonzero value is on
        {"Coronas = 0", GR_DETAIL_CORONAS, 0},
        {"Post_render_effects = 1", GR_DETAIL_POST_RENDER_EFFECTS, 0},
        {"Shadow_softness = 9", GR_DETAIL_SHADOW_SOFTNESS, 6},      // out of range: the default
        {"Corona_ms = 500", GR_DETAIL_CORONA_MS, 250},
        {"FSAA = -1", GR_DETAIL_FSAA, 0},
        {"Texture_filter_mode = 0", GR_DETAIL_TEXTURE_FILTER_MODE, 0},
    };
    for (const auto& c : cases) {
        // Keys of the case before would otherwise stay in the store and could decide this one.
        config_clear(&Config_store);
        configure({c.line});
        read_and_validate();
        EXPECT_EQ(get(c.option), c.value) << c.line;
    }

    config_clear(&Config_store);
    configure({"VFX_setting = \"low_fx.tbl\"", "Corona_range = 10", "Far_clipping_scalar = 1.5",
               "Mesh_lod_scale = -1"});
    read_and_validate();
    // Text that is neither NONE nor Full is taken as a table name, and the setting becomes 1.
    EXPECT_EQ(get(GR_DETAIL_VFX_SETTING), 1);
    char table[GR_DETAIL_VFX_TABLE_SIZE];
    gr_detail_get_vfx_table(table, sizeof table);
    EXPECT_STREQ(table, "low_fx.tbl");
    // A range given by key is stored squared, 10 x 10 = 100, unlike the default of 50.
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_CORONA_RANGE), 100.0f);
    // 1.5 for the far clipping scalar and -1 for the mesh scale are out of range, so both fall
    // back to 1.
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_FAR_CLIPPING_SCALAR), 1.0f);
    EXPECT_FLOAT_EQ(gr_detail_get_float(GR_DETAIL_MESH_LOD_SCALE), 1.0f);

    // The effects table name holds 255 characters.
    const std::string longest(251, 'x');
    // 251 letters and the four of ".tbl" make 255, the longest name, and it must come back whole.
    const std::string line = "VFX_setting = \"" + longest + ".tbl\"";
    config_clear(&Config_store);
    configure({line.c_str()});
    read_and_validate();
    gr_detail_get_vfx_table(table, sizeof table);
    EXPECT_EQ(std::string(table), longest + ".tbl");
}

TEST_F(GrDetail, ScreenModeKeys)
{
    // The size and the depth fail differently. 320 x 200 becomes 640 x 480 but keeps its depth of
    // 16, while an unlisted size such as 1000 x 700, a depth of 24 or a missing key gives the
    // whole default of 640 x 480 x 32.
    struct { std::initializer_list<const char*> lines; int w, h, d; } cases[] = {
        {{"Screen_width = 320", "Screen_height = 200", "Bit_depth = 16"}, 640, 480, 16},
        {{"Screen_width = 800", "Screen_height = 600"}, 640, 480, 32},   // all three or none
        {{"Screen_width = 1024", "Screen_height = 768", "Bit_depth = 16"}, 1024, 768, 16},
        {{"Screen_width = 1000", "Screen_height = 700", "Bit_depth = 32"}, 640, 480, 32},  // not a mode
        {{"Screen_width = 800", "Screen_height = 600", "Bit_depth = 24"}, 640, 480, 32},   // no such depth
    };
    for (const auto& c : cases) {
        config_clear(&Config_store);
        configure(c.lines);
        read_and_validate();
        int w, h, d;
        gr_detail_get_mode(&w, &h, &d);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(d, c.d);
    }
}

TEST_F(GrDetail, OptionsAreLoweredToWhatTheAdapterSupports)
{
    // The two GeForce rows differ only in the device id, so the id and not the text must decide:
    // 0x00A0 is lowered to shadow mode 1 and 0x0100 keeps 2.
    struct { uint32_t vendor, device; const char* description; int32_t shadow_mode; } vendors[] = {
        {0x10DE, 0x00A0, "GeForce", 1}, {0x10DE, 0x0100, "GeForce", 2},
        {0x1002, 0x5046, "RAGE 128", 1}, {0x1002, 0x5144, "RADEON", 2},
    };
    for (const auto& v : vendors) {
        d3d_adapter_identifier id{};
        std::snprintf(id.description, sizeof id.description, "%s", v.description);
        id.vendor_id = v.vendor;
        id.device_id = v.device;
        d3d8_test_override_identifier(&id);
        read_and_validate();
        EXPECT_EQ(get(GR_DETAIL_SHADOW_MODE), v.shadow_mode) << v.description << " " << v.device;
    }
    d3d8_test_override_identifier(nullptr);

    d3d_caps small = caps;
    small.max_texture_width = 128;
    small.texture_caps &= ~D3DPTEXTURECAPS_MIPMAP;
    small.vertex_processing_caps &= ~D3DVTXPCAPS_TEXGEN;
    small.texture_filter_caps &= ~(D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFLINEAR);
    d3d8_test_override_caps(&small);
    // Asks for more than the small adapter has. Without mipmaps the mip resolution falls from 2 to
    // 0, without texture coordinate generation environment mapping goes from its default 1 to 0,
    // and without linear filters both filter modes go from 1 to 0.
    configure({"Shadow_resolution = 256", "Hud_head_resolution = 256", "Texture_mip_resolution = 2"});
    read_and_validate();
    EXPECT_EQ(get(GR_DETAIL_SHADOW_RESOLUTION), 1);       // 128 fits, 256 does not
    EXPECT_EQ(get(GR_DETAIL_HUD_HEAD_RESOLUTION), 1);
    EXPECT_EQ(get(GR_DETAIL_TEXTURE_MIP_RESOLUTION), 0);
    EXPECT_EQ(get(GR_DETAIL_ENVIRONMENT_MAPPING), 0);
    EXPECT_EQ(get(GR_DETAIL_TEXTURE_FILTER_MODE), 0);
    EXPECT_EQ(get(GR_DETAIL_MIP_FILTER_MODE), 0);

    // 0 stays even when the adapter cannot do it.
    small.texture_filter_caps = 0;
    d3d8_test_override_caps(&small);
    read_and_validate();
    EXPECT_EQ(get(GR_DETAIL_TEXTURE_FILTER_MODE), 0);
}

TEST_F(GrDetail, SetAndGetInPlace)
{
    read_and_validate();
    // A set is not validated, so 3 reads back just as it was given.
    gr_detail_set(GR_DETAIL_FSAA, 3);
    EXPECT_EQ(get(GR_DETAIL_FSAA), 3);
    // An index on either side of the table, -1 or GR_DETAIL_COUNT, reads as 0.
    EXPECT_EQ(gr_detail_get(-1), 0u);
    EXPECT_EQ(gr_detail_get(GR_DETAIL_COUNT), 0u);
    gr_detail_set(GR_DETAIL_COUNT, 9);  // ignored
    gr_detail_set_mode(800, 600, 16);
    int w, h, d;
    gr_detail_get_mode(&w, &h, &d);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(d, 16);
}

TEST_F(GrDetail, AdapterCheck)
{
    // The unchanged adapter passes with either argument, so a refusal below comes from the spoilt
    // capability.
    EXPECT_TRUE(gr_d3d_check_adapter(true));
    EXPECT_TRUE(gr_d3d_check_adapter(false));
    // The blend masks clear two bits at once: 0x12 is ONE (0x2) with SRCALPHA (0x10), and 0x22 is
    // ONE with INVSRCALPHA (0x20). Likewise 0x5 is WRAP (0x1) with CLAMP (0x4).
    struct { const char* what; void (*spoil)(d3d_caps&); } cases[] = {
        {"no CULLNONE", [](d3d_caps& c) { c.primitive_misc_caps &= ~D3DPMISCCAPS_CULLNONE; }},
        {"no ONE or SRCALPHA source", [](d3d_caps& c) { c.src_blend_caps &= ~0x12u; }},
        {"no ONE or INVSRCALPHA destination", [](d3d_caps& c) { c.dest_blend_caps &= ~0x22u; }},
        {"no alpha textures", [](d3d_caps& c) { c.texture_caps &= ~0x84u; }},
        {"square textures only", [](d3d_caps& c) { c.texture_caps |= D3DPTEXTURECAPS_SQUAREONLY; }},
        {"no WRAP or CLAMP", [](d3d_caps& c) { c.texture_address_caps &= ~0x5u; }},
        {"largest texture 128 x 128", [](d3d_caps& c) { c.max_texture_width = c.max_texture_height = 128; }},
        {"no basic texture operation", [](d3d_caps& c) { c.texture_op_caps &= ~0x7Eu; }},
        {"stream stride 31", [](d3d_caps& c) { c.max_stream_stride = 31; }},
    };
    for (const auto& c : cases) {
        // A fresh copy each round keeps the faults from adding up, so each refusal has a single
        // cause.
        d3d_caps spoilt = caps;
        c.spoil(spoilt);
        d3d8_test_override_caps(&spoilt);
        EXPECT_FALSE(gr_d3d_check_adapter(true)) << c.what;
    }

    // Two lights fail only once a hardware-T&L device has been made.
    d3d_caps few_lights = caps;
    few_lights.max_active_lights = 2;
    d3d8_test_override_caps(&few_lights);
    EXPECT_TRUE(gr_d3d_check_adapter(true));
    // The device is started with the override off. After that the same two-light capabilities are
    // tried again, so the only difference between the two checks is that a device has been made.
    d3d8_test_override_caps(nullptr);
    start();
    d3d8_test_override_caps(&few_lights);
    EXPECT_FALSE(gr_d3d_check_adapter(true));
}

} // namespace
