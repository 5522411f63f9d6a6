// The game's device set-up through the capability override: adapter choice, depth and vendor
// adjustments, fallbacks, the refusals, the report file, the lost cycle and mode changes.
#include "tests/graphics/gr_d3d_fixture.h"

#include "core/console.h"
#include "spine/game_main.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_view.h"

#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks device creation and recovery by faking what the card reports and then reading back the
// device record, its present parameters and its states. Overrides, detail settings and
// configuration lines have to be in place before start(), which does the whole set-up in one go.
// The fixture clears module state and overrides around each test, so a test that makes several
// devices closes and resets between them itself. The lost-device tests swap the wait function for
// counting_sleep, and a few file-scope variables tell it when the device comes back. Refusals that
// end the program run as death tests, in a child process.
struct GrD3dDevice : gr_d3d_fixture {};

d3d_caps default_caps()
{
    d3d8_root* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    d3d_caps caps{};
    d3d8_get_device_caps(d3d, 0, D3DDEVTYPE_HAL, &caps);
    d3d8_release(d3d);
    return caps;
}

// Fields that are not passed in stay zero, so a test sets only what it checks. The driver name is
// fixed because the report test expects it in the file.
d3d_adapter_identifier identifier(uint32_t vendor, uint32_t device, const char* description)
{
    d3d_adapter_identifier id{};
    std::snprintf(id.driver, sizeof id.driver, "libGL.so.1");
    std::snprintf(id.description, sizeof id.description, "%s", description);
    id.vendor_id = vendor;
    id.device_id = device;
    return id;
}

TEST_F(GrD3dDevice, AdapterNumberFallsBackToZero)
{
    ASSERT_TRUE(gr_d3d_load_library());
    const char* cases[] = {"Adapter_number = 5", "Adapter_number = -3", "Adapter_number = 0", nullptr};
    for (const char* line : cases) {
        // configure() appends to the store, so without the clear the lines of earlier cases would
        // still be there. The null case leaves the store empty and so tests the default.
        config_clear(&Config_store);
        if (line)
            configure({line});
        // The chosen index is cached in the device record. Setting -1 forces a new lookup;
        // otherwise the first case would answer for the others.
        gr_d3d_device.adapter_index = -1;
        EXPECT_EQ(gr_d3d_adapter_index(), 0) << (line ? line : "no key");
    }
    // The answer is kept for the rest of the run.
    config_clear(&Config_store);
    configure({"Adapter_number = 5"});
    EXPECT_EQ(gr_d3d_adapter_index(), 0);
    EXPECT_EQ(gr_d3d_device.adapter_index, 0);
}

TEST_F(GrD3dDevice, FullScreenDepthAndVendorAdjustments)
{
    // The request is for 24 bits, a depth that the set-up turns into 16 bits with an R5G6B5 back
    // buffer.
    start(GR_WINDOW_FULLSCREEN, 640, 480, 24);
    EXPECT_EQ(gr_screen.bits_per_pixel, 16);
    EXPECT_EQ(gr_d3d_device.parameters.back_buffer_format, D3DFMT_R5G6B5);
    EXPECT_EQ(gr_d3d_device.parameters.windowed, 0);
    // VSync off by default: immediate presentation with flipping.
    EXPECT_EQ(gr_d3d_device.parameters.full_screen_presentation_interval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(gr_d3d_device.parameters.swap_effect, D3DSWAPEFFECT_FLIP);
    EXPECT_FALSE(D3D_VSync);
    // D32 is refused, so the D24S8 fallback carries the stencil.
    EXPECT_EQ(gr_d3d_device.parameters.auto_depth_stencil_format, D3DFMT_D24S8);
    EXPECT_EQ(gr_d3d_device.stencil_in_depth, 1);
    // start() puts 1 here before the device is made, so 0 shows that the set-up changed it along
    // with the depth format.
    EXPECT_EQ(gr_screen.depth_buffer_kind, 0);
}

TEST_F(GrD3dDevice, OldNvidiaBoardsGetA32BitBackBuffer)
{
    d3d_adapter_identifier id = identifier(0x10DE, 0x00FF, "Old board");
    d3d8_test_override_identifier(&id);
    configure({"VSync = 1"});
    // Asks for 16 bits and gets 32, because of the identifier set above. With VSync on, the swap
    // effect is also DISCARD instead of the FLIP seen with VSync off.
    start(GR_WINDOW_FULLSCREEN, 640, 480, 16);
    EXPECT_EQ(gr_d3d_device.parameters.back_buffer_format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(gr_screen.bits_per_pixel, 32);
    EXPECT_EQ(gr_d3d_device.parameters.full_screen_presentation_interval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(gr_d3d_device.parameters.swap_effect, D3DSWAPEFFECT_DISCARD);
}

TEST_F(GrD3dDevice, MultisamplingLevelsDropToWhatTheCardOffers)
{
    // Bit n of the mask offers multisample type n. With only bit 2 set, setting 3 comes down to
    // type 2; with an empty mask it comes down to 0; with bit 4 set, setting 2 gives type 4.
    struct { uint32_t mask; int32_t fsaa; uint32_t depths; int32_t type; int32_t depth_format; } cases[] = {
        {1u << 2, 3, D3D8_TEST_DEPTH_D24S8 | D3D8_TEST_DEPTH_D16, 2, D3DFMT_D24S8},
        {0, 3, D3D8_TEST_DEPTH_D24S8 | D3D8_TEST_DEPTH_D16, 0, D3DFMT_D24S8},
        {1u << 4, 2, D3D8_TEST_DEPTH_D24S8 | D3D8_TEST_DEPTH_D16, 4, D3DFMT_D24S8},
        {1u << 2 | 1u << 4, 3, D3D8_TEST_DEPTH_D16, 0, D3DFMT_D16},  // the D16 fallback never multisamples
    };
    for (const auto& c : cases) {
        d3d8_test_set_multisample_mask(c.mask);
        d3d8_test_set_depth_formats(c.depths);
        gr_detail_set(GR_DETAIL_FSAA, static_cast<uint32_t>(c.fsaa));
        // Cleared for each case so that a type or presentation interval left by the one before
        // cannot satisfy the checks.
        gr_d3d_device.parameters = {};
        // The D16 fallback happens during device creation, so this case needs a full start(). The
        // other cases call the chooser directly and need no device. This case comes last, and
        // TearDown closes its device.
        if (c.depths == D3D8_TEST_DEPTH_D16) {
            start();
            EXPECT_EQ(gr_d3d_device.parameters.multi_sample_type, 0);
            EXPECT_EQ(gr_d3d_device.parameters.auto_depth_stencil_format, D3DFMT_D16);
            EXPECT_EQ(gr_d3d_device.stencil_in_depth, 0);
            continue;
        }
        ASSERT_TRUE(gr_d3d_load_library());
        // Device creation normally fills this in before the chooser runs; with no device made
        // here, it is set by hand.
        gr_d3d_device.parameters.back_buffer_format = D3DFMT_X8R8G8B8;
        EXPECT_EQ(gr_d3d_choose_multisample(c.depth_format), c.type) << "mask " << c.mask;
        // The parameters were zeroed above, so an interval of ONE can only have come from the
        // chooser: picking a multisample type also sets the presentation interval.
        if (c.type) {
            EXPECT_EQ(gr_d3d_device.parameters.full_screen_presentation_interval, D3DPRESENT_INTERVAL_ONE);
        }
    }
}

TEST_F(GrD3dDevice, TextureMemoryFloorIsFiveMegabytes)
{
    // In this style the child process runs the test again from its beginning up to the death
    // statement, so the devices made earlier in the test are made in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 5242880 is 5 * 1024 * 1024, exactly the limit, and is accepted. The value one byte lower,
    // used further down, is refused.
    d3d8_test_override_texture_memory(5242880);
    start();
    EXPECT_EQ(gr_d3d_device.ready, 1);
    gr_d3d_close();

    // Windowed and Voodoo2 devices are not asked.
    d3d8_test_override_texture_memory(5242879);
    // Resets only the game's own state. The memory override stays in force, so the windowed and
    // Voodoo2 starts really do run below the limit.
    reset_module_state();
    start(GR_WINDOW_WINDOWED);
    EXPECT_EQ(gr_d3d_device.ready, 1);
    gr_d3d_close();
    reset_module_state();
    d3d_adapter_identifier id = identifier(0x121A, 2, "3Dfx Voodoo2");
    d3d8_test_override_identifier(&id);
    start();
    EXPECT_EQ(gr_d3d_device.voodoo2, 1);
    EXPECT_EQ(gr_d3d_device.multitexture, 0);
    // Starts at a value other than D3DTEXF_NONE, so the check fails if the query writes nothing.
    uint32_t filter = 9;
    d3d8_device_get_texture_stage_state(gr_d3d_device.device, 1, D3DTSS_MINFILTER, &filter);
    EXPECT_EQ(filter, D3DTEXF_NONE);
    gr_d3d_close();
    reset_module_state();
    // Without the Voodoo2 identifier the next start is an ordinary full-screen one, which is asked
    // for its texture memory and refused.
    d3d8_test_override_identifier(nullptr);

    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1),
                HasSubstr("Missing Features: At least 8 MB of available video memory is required to run Zanquore!\n"));
}

TEST_F(GrD3dDevice, MissingFeaturesAreListedInOneMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    d3d_caps caps = default_caps();
    caps.texture_op_caps &= ~D3DTEXOPCAPS_MODULATE;
    // Either source blend mode is enough for the game, so both bits have to go before the feature
    // counts as missing.
    caps.src_blend_caps &= ~(D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_BOTHSRCALPHA);
    d3d8_test_override_caps(&caps);
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(1),
                HasSubstr("Missing Video Card Features: Your video card is missing the following features required "
                          "by Zanquore:\r\n\r\nTexture blending mode = Modulate\r\nSource blending mode = SRCALPHA or "
                          "BOTHSRCALPHA\r\n\n"));
}

TEST_F(GrD3dDevice, CapabilityFlagsAndDefaultStates)
{
    d3d_caps caps = default_caps();
    caps.max_texture_width = 8;   // below 16 reads as 256
    caps.guard_band_right = 100;  // narrower than the screen
    caps.caps2 |= D3DCAPS2_NO2DDURING3DSCENE;
    caps.max_texture_blend_stages = 2;
    d3d8_test_override_caps(&caps);
    start();
    EXPECT_EQ(gr_d3d_device.max_texture_width, 256);
    EXPECT_EQ(gr_screen.max_texture_width, 256);
    EXPECT_EQ(gr_d3d_device.guard_band_unusable, 1);
    // reset_module_state() sets this flag and the dot3 flag to 1, so 0 shows that the device
    // set-up cleared them.
    EXPECT_EQ(gr_d3d_motion_blur_ok, 0);
    EXPECT_EQ(gr_d3d_dot3_available, 0);
    EXPECT_EQ(gr_d3d_device.pow2_textures, 1);
    EXPECT_EQ(gr_d3d_device.multitexture, 1);
    EXPECT_EQ(gr_d3d_device.fog_caps, 2);
    EXPECT_EQ(gr_d3d_device.paletted_textures, 0);
    // The list is in order of preference: the first two formats are not supported here, so the
    // third is returned.
    EXPECT_EQ(gr_d3d_first_supported_format(std::vector<int32_t>{D3DFMT_P8, D3DFMT_R8G8B8, D3DFMT_A4R4G4B4}.data(), 3),
              D3DFMT_A4R4G4B4);

    d3d8_device* device = gr_d3d_device.device;
    uint32_t v = 0;
    struct { int32_t state; uint32_t value; } states[] = {
        {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_SPECULARENABLE, 0},
        {D3DRS_AMBIENT, 0xFF545454u},   {D3DRS_COLORVERTEX, 1},              {D3DRS_STENCILENABLE, 0},
        {D3DRS_DITHERENABLE, 0},
    };
    for (const auto& s : states) {
        d3d8_device_get_render_state(device, s.state, &v);
        EXPECT_EQ(v, s.value) << "render state " << s.state;
    }
    d3d8_device_get_texture_stage_state(device, 1, D3DTSS_MINFILTER, &v);
    EXPECT_EQ(v, D3DTEXF_LINEAR);
    d3d8_device_get_texture_stage_state(device, 0, D3DTSS_MIPFILTER, &v);
    EXPECT_EQ(v, D3DTEXF_POINT);
    d3d_material m;
    d3d8_device_get_material(device, &m);
    EXPECT_EQ(m.diffuse.r, 1.0f);
    EXPECT_EQ(m.ambient.a, 1.0f);
    d3d_matrix p;
    d3d8_device_get_transform(device, D3DTS_PROJECTION, &p);
    // The last term has the form -near * far / (far - near) with near 0.001 and far 1.001, which
    // gives -0.001001. The vertical scale is the horizontal one times the aspect ratio: 0.001 *
    // 640 / 480 is about 0.001333.
    EXPECT_FLOAT_EQ(p.m[0][0], 0.001f);
    EXPECT_FLOAT_EQ(p.m[1][1], 0.001f * 640.0f / 480.0f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -0.001f * 1.001f / 1.0f);
    // The first frame's scene is open.
    EXPECT_EQ(gr_d3d_device.scene_count, 1);
}

TEST_F(GrD3dDevice, ReportFileLineByLine)
{
    d3d_adapter_identifier id = identifier(0x1234, 0x56, "Test Adapter");
    id.subsys_id = 7;
    id.revision = 3;
    // The report splits each half of the version into 16-bit words: 0x00060005 becomes product 0x6
    // and version 0x5, and 0x000A0B0C becomes subversion 0xa and build 0xb0c. The vendor and
    // device numbers are printed in decimal, so 0x1234 reads 4660.
    id.driver_version_high = 0x00060005;
    id.driver_version_low = 0x000A0B0C;
    d3d8_test_override_identifier(&id);
    // The depth line is the software view's depth factor, not its z-scale.
    const gr_view_state saved_view = gr_view;
    gr_view.depth_factor = 0.25f;
    // Differs from the depth factor so that a report built from the wrong field would show 7
    // instead of 0.25.
    gr_view.z_scale = 7.0f;
    start();
    // Put back before the first assertion that can leave the test, since the fixture does not
    // restore gr_view.
    gr_view = saved_view;
    // The relative name works because the fixture makes the test's own folder the current one.
    std::ifstream in("zqd3d.id");
    ASSERT_TRUE(in.good());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const std::vector<std::string> expected = {
        "----------------------------", "D3D Device Information:", "",
        "Device Description: Test Adapter", "Vendor ID: 4660", "Device ID: 86", "Subsystem ID: 7", "Revision: 3",
        "", "----------------------------", "D3D Driver Information:", "",
        "Driver filename: libGL.so.1", "Product: 0x6", "Version: 0x5", "SubVersion: 0xa", "Build: 0xb0c",
        "Unable to locate driver in path.",
        "", "----------------------------", "ZQ D3D State Information:", "",
        "AlphaTextureFormat: 0", "NonAlphaTextureFormat: 0", "ARGB1555TextureFormat: 0", "ScreenFormat: 22",
        "D3Dsc: off", "D3Dbgb: off", "D3Dvm: off", "D3Dv2m: off", "D3Dzm: 0.250000", "D3Drhw: 1.000000",
        "D3Dst: off", "D3Dp2t: on", "D3Dmt: on", "D3Dm2x: on",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(GrD3dDevice, ClearAndPresentShowTheClearColour)
{
    start();
    d3d8_test_capture_window(gr_d3d_device.device, true);
    // start() leaves a scene open. It is closed around the clear and opened again, so that
    // gr_d3d_present() finds the open scene it expects and leaves the next one open.
    gr_d3d_end_scene();
    d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET, 0xFF204080, 0.0f, 0);
    EXPECT_EQ(d3d8_test_read_back_buffer(gr_d3d_device.device, 320, 240) & 0xFFFFFF, 0x204080u);
    gr_d3d_begin_scene();
    gr_d3d_present();
    uint32_t w, h;
    d3d8_test_window_size(gr_d3d_device.device, &w, &h);
    // The window may differ in size from the back buffer, so the sample point comes from the
    // window's own size. The mask drops the alpha byte.
    EXPECT_EQ(d3d8_test_read_window(gr_d3d_device.device, w / 2, h / 2) & 0xFFFFFF, 0x204080u);
    EXPECT_EQ(gr_d3d_device.scene_count, 1);
}

TEST_F(GrD3dDevice, FrameCapHoldsThePresentToTwoRefreshes)
{
    timer_init();
    start();
    gr_frame_cap_request = 1;
    // Set after start(), because device creation can clear this flag.
    gr_d3d_motion_blur_ok = 1;
    // Copied before the present, which moves on to the next scene.
    uint32_t scene_start = gr_d3d_device.scene_start;
    gr_d3d_present();
    uint32_t now = static_cast<uint32_t>(timer_get(1000000));
    gr_frame_cap_request = 0;
    // Two refreshes of 16683 microseconds make 33366. The unsigned subtraction stays right even if
    // the 32-bit time wraps between the two readings.
    EXPECT_GE(now - scene_start, 2u * 16683u);
}

int Sleeps;
int Sleeps_until_restored;
bool Close_while_lost;
// Stays at -1 until a reset is recorded, so the check for 0 cannot pass when no reset took place.
int Live_at_reset = -1;

// Replaces the real wait in the lost-device loop and returns at once, changing the device's
// condition from inside the loop that waits on it.
void counting_sleep(int ms)
{
    EXPECT_EQ(ms, 100);
    // With a target of 3 the first two sleeps leave the device lost and the third brings it back.
    // A target of -1 is never reached, so the device stays lost.
    if (++Sleeps == Sleeps_until_restored)
        d3d8_test_force_lost(gr_d3d_device.device, false);
    if (Close_while_lost)
        Close_requested = 1;
}

// The recorder passes every device call through here; only the reset matters, and the number of
// live default-pool objects is taken at that moment.
void record_reset(const char* call, uint32_t, uint32_t)
{
    if (std::strcmp(call, "Reset") == 0)
        Live_at_reset = d3d8_test_live_default_objects(gr_d3d_device.device);
}

TEST_F(GrD3dDevice, LostCycleEndToEnd)
{
    start();
    int32_t mirrored = -1, plain = -1;
    ASSERT_EQ(gr_d3d_vb_create(64, D3DUSAGE_WRITEONLY, 0x142, true, &mirrored), D3D_OK);
    ASSERT_EQ(gr_d3d_vb_create(64, D3DUSAGE_WRITEONLY, 0x142, false, &plain), D3D_OK);
    uint8_t* p = nullptr;
    for (int32_t h : {mirrored, plain}) {
        gr_d3d_vb_lock(h, 0, 0, &p, 0);
        // Fills the buffers with 1 to 64, so no byte equals the 0xCD that marks fresh memory.
        for (int i = 0; i < 64; ++i)
            p[i] = static_cast<uint8_t>(i + 1);
        gr_d3d_vb_unlock(h);
    }
    // Moves the state away from its default; otherwise finding the default after the reset would
    // prove nothing.
    d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_AMBIENT, 0);

    d3d8_test_force_lost(gr_d3d_device.device, true);
    Sleeps = 0;
    Sleeps_until_restored = 3;
    Close_while_lost = false;
    Gr_d3d_lost_sleep = counting_sleep;
    d3d8_test_set_recorder(record_reset);
    // One call covers the whole cycle: it waits through the sleeps, releases the default-pool
    // objects, resets, restores buffers and states, and opens a scene again.
    gr_d3d_present();
    Gr_d3d_lost_sleep = os_sleep;
    d3d8_test_set_recorder(nullptr);

    EXPECT_EQ(Sleeps, 3);
    EXPECT_EQ(Live_at_reset, 0);  // every default-pool object went before the reset
    EXPECT_EQ(d3d8_device_test_cooperative_level(gr_d3d_device.device), D3D_OK);
    EXPECT_EQ(Gr_d3d_last_device_state, 0);
    uint32_t ambient = 0;
    d3d8_device_get_render_state(gr_d3d_device.device, D3DRS_AMBIENT, &ambient);
    EXPECT_EQ(ambient, 0xFF545454u);  // the defaults were set again
    EXPECT_EQ(gr_d3d_device.scene_count, 1);

    // The mirrored buffer kept its bytes; the other came back as fresh memory.
    d3d8_vb_lock(gr_d3d_vb_object(mirrored), 0, 0, &p, 0);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[63], 64);
    d3d8_vb_unlock(gr_d3d_vb_object(mirrored));
    d3d8_vb_lock(gr_d3d_vb_object(plain), 0, 0, &p, 0);
    EXPECT_EQ(p[0], 0xCD);
    d3d8_vb_unlock(gr_d3d_vb_object(plain));
    ASSERT_NE(gr_d3d_vb_object(Gr_d3d_batch.vb_handle), nullptr);

    gr_d3d_vb_release(mirrored);
    gr_d3d_vb_release(plain);
}

TEST_F(GrD3dDevice, ARefusedResetIsTriedAgainAndTheTargetsComeBack)
{
    start();
    gr_head_target_create();
    ASSERT_TRUE(gr_head_target_exists());
    d3d8_test_force_lost(gr_d3d_device.device, true);
    Sleeps = 0;
    Sleeps_until_restored = 1;
    Close_while_lost = false;
    Gr_d3d_lost_sleep = counting_sleep;
    // Only the first reset fails. That present returns with the device still not reset and the
    // head target gone; the next present resets successfully and makes the target and buffers
    // again.
    d3d8_test_fail_resets(1);
    gr_d3d_present();
    EXPECT_EQ(d3d8_device_test_cooperative_level(gr_d3d_device.device), D3DERR_DEVICENOTRESET);
    EXPECT_FALSE(gr_head_target_exists());
    gr_d3d_present();
    Gr_d3d_lost_sleep = os_sleep;
    EXPECT_EQ(d3d8_device_test_cooperative_level(gr_d3d_device.device), D3D_OK);
    EXPECT_TRUE(gr_head_target_exists());
    EXPECT_NE(gr_d3d_vb_object(Gr_d3d_batch.vb_handle), nullptr);
    EXPECT_EQ(gr_d3d_device.scene_count, 1);
}

TEST_F(GrD3dDevice, AtiBoardsGetTheirGammaSetAgainAfterAReset)
{
    d3d_adapter_identifier id = identifier(0x1002, 0x5144, "RADEON");
    d3d8_test_override_identifier(&id);
    start();
    gr_set_gamma(1.5f);
    d3d8_test_force_lost(gr_d3d_device.device, true);
    Sleeps = 0;
    Sleeps_until_restored = 1;
    Close_while_lost = false;
    Gr_d3d_lost_sleep = counting_sleep;
    gr_d3d_present();
    Gr_d3d_lost_sleep = os_sleep;
    EXPECT_EQ(Sleeps, 1);
    // The path after a reset sets the gamma again at 0.001 above the stored value, so 1.501
    // instead of 1.5 shows that it ran.
    EXPECT_FLOAT_EQ(gr_get_gamma(), 1.501f);
}

TEST_F(GrD3dDevice, ClosingTheWindowWhileLostEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    // The hook and flags are set inside the statement, so they change only in the child. The
    // device never comes back there, which leaves the close request made during the first sleep as
    // the way out, with exit code 0.
    EXPECT_EXIT(
        {
            d3d8_test_force_lost(gr_d3d_device.device, true);
            Sleeps = 0;
            Sleeps_until_restored = -1;
            Close_while_lost = true;
            Gr_d3d_lost_sleep = counting_sleep;
            gr_d3d_present();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GrD3dDevice, ModeChanges)
{
    start(GR_WINDOW_FULLSCREEN, 800, 600, 32);
    int32_t old_w = 0, old_h = 0;
    // Both refusals come before the successful change, which then reports 800x600 as the old size,
    // so neither of them altered the screen.
    EXPECT_FALSE(gr_d3d_change_mode(800, 600, &old_w, &old_h));   // the current size
    EXPECT_FALSE(gr_d3d_change_mode(640, 400, &old_w, &old_h));   // no such mode
    ASSERT_TRUE(gr_d3d_change_mode(640, 480, &old_w, &old_h));
    EXPECT_EQ(old_w, 800);
    EXPECT_EQ(old_h, 600);
    EXPECT_EQ(gr_screen.width, 640);
    uint32_t w, h;
    d3d8_test_back_buffer_size(gr_d3d_device.device, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(gr_d3d_device.scene_count, 1);

    // A failed reset goes back to the old size with a working device.
    d3d8_test_fail_resets(1);
    // The change to 800x600 uses up the one failure, and the second reset, back to 640x480, goes
    // through.
    EXPECT_FALSE(gr_d3d_change_mode(800, 600, &old_w, &old_h));
    EXPECT_EQ(gr_screen.width, 640);
    d3d8_test_back_buffer_size(gr_d3d_device.device, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(d3d8_device_test_cooperative_level(gr_d3d_device.device), D3D_OK);
    EXPECT_NE(gr_d3d_vb_object(Gr_d3d_batch.vb_handle), nullptr);
    EXPECT_EQ(gr_d3d_device.scene_count, 1);
}

TEST_F(GrD3dDevice, ModeChangeThatCannotResetAtAllIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start(GR_WINDOW_FULLSCREEN, 800, 600, 32);
    int32_t old_w = 0, old_h = 0;
    // Two failures cover both the new mode and the return to the old one, so no usable device is
    // left and the program exits with code 1.
    EXPECT_EXIT(
        {
            d3d8_test_fail_resets(2);
            gr_d3d_change_mode(640, 480, &old_w, &old_h);
        },
        ::testing::ExitedWithCode(1), HasSubstr("Direct3D could not be reset to 640x480 or back to 800x600."));
}

TEST_F(GrD3dDevice, WindowedDevicesDoNotChangeMode)
{
    start(GR_WINDOW_WINDOWED);
    EXPECT_EQ(gr_d3d_device.windowed, 1);
    EXPECT_EQ(gr_d3d_device.parameters.swap_effect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(gr_d3d_device.client_rect.right, 640);
    int32_t old_w = 0, old_h = 0;
    // 800x600 is a mode that a full-screen device accepts, so the refusal comes from running in a
    // window.
    EXPECT_FALSE(gr_d3d_change_mode(800, 600, &old_w, &old_h));
}

TEST_F(GrD3dDevice, ConsoleSwitches)
{
    configure({"Wireframe = 1"});
    start();
    EXPECT_EQ(gr_d3d_device.wireframe, 1);
    uint32_t fill = 0;
    d3d8_device_get_render_state(gr_d3d_device.device, D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, D3DFILL_WIREFRAME);
    // The command flips a switch of its own that starts off, separate from the Wireframe setting.
    // The first run therefore asks for wireframe, which is already showing, and only the second
    // goes to solid.
    console_execute("outline");
    d3d8_device_get_render_state(gr_d3d_device.device, D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, D3DFILL_WIREFRAME);  // the switch was off: wireframe
    console_execute("outline");
    d3d8_device_get_render_state(gr_d3d_device.device, D3DRS_FILLMODE, &fill);
    EXPECT_EQ(fill, D3DFILL_SOLID);
    // Compared with its earlier value, so the test does not depend on which way VSync was set.
    bool before = D3D_VSync;
    console_execute("cap_framerate_to_vsync");
    EXPECT_NE(D3D_VSync, before);
}

} // namespace
