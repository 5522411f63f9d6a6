// Environment mapping: environment_mapping.tbl read into its ten entries, exact-name lookup,
// the texture-factor amounts, and the device states of the stage with the detail option on
// and off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/table_parser.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_envmap.h"
#include "gr_d3d_fixture.h"
#include "tests/core/fs_fixture.h"

#include <string>
#include <vector>

namespace {

// Checks environment mapping from its table to the device. The table tests write
// environment_mapping.tbl as a loose file, load it and look names up, with no device involved.
// gr_envmap_factor_alpha() then turns a reflection amount into the alpha of the texture factor,
// and the last test sets, clears and restores the stages on a real device and reads the states
// back. That test also counts device calls through a recorder, whose counter has to be zeroed
// before the recorder goes in.
struct EnvmapTable : fs_fixture {
    void load(const std::string& text)
    {
        // The file holds the bytes of the text alone, with no terminating zero, so the end of the
        // text is the end of the file.
        add_loose("environment_mapping.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        gr_envmap_load_table();
    }
};
using EnvmapTableDeathTest = EnvmapTable;

}  // namespace

TEST_F(EnvmapTable, EntriesAreFoundByExactName)
{
    load("// shiny things\r\n"
         "$Mesh_Name \"Chrome_Rail.k3d\"\r\n$Reflection_Amount 1.5\r\n"
         "\"visor\" $Reflection_Amount 0.25\r\n"  // the keyword is optional
         "$Mesh_Name \"Chrome_Rail.k3d\" $Reflection_Amount 9.0\r\n");
    float amount = 0.0f;
    EXPECT_TRUE(gr_envmap_find("Chrome_Rail.k3d", &amount));
    EXPECT_FLOAT_EQ(amount, 1.5f);  // the first entry of that name
    EXPECT_TRUE(gr_envmap_find("visor", &amount));
    EXPECT_FLOAT_EQ(amount, 0.25f);
    // Case counts in a name, and the empty name must not match table entries that are still blank.
    EXPECT_FALSE(gr_envmap_find("chrome_rail.k3d", &amount));
    EXPECT_FALSE(gr_envmap_find("", &amount));

    // A reload starts from an empty table; a missing file leaves it empty without a message.
    load("$Mesh_Name \"other\" $Reflection_Amount 2\r\n");
    EXPECT_FALSE(gr_envmap_find("visor", &amount));
    EXPECT_TRUE(gr_envmap_find("other", &amount));
    std::filesystem::remove(path("environment_mapping.tbl"));
    // The file index is built again so that it no longer lists the file just removed.
    fileindex_free();
    fileindex_init();
    gr_envmap_load_table();
    EXPECT_FALSE(gr_envmap_find("other", &amount));
}

TEST_F(EnvmapTable, ReadingStopsAtTheEndOfTheTextOrAfterTenEntries)
{
    std::string text;
    // Twelve entries, m0 to m11, for ten places: m9 is the last one kept and m10 is dropped.
    for (int i = 0; i < 12; ++i)
        text += "$Mesh_Name \"m" + std::to_string(i) + "\" $Reflection_Amount " + std::to_string(i) + "\r\n";
    text += "$Mesh_Name";  // ends after the optional keyword
    load(text);
    float amount = -1.0f;
    EXPECT_TRUE(gr_envmap_find("m9", &amount));
    EXPECT_FLOAT_EQ(amount, 9.0f);
    EXPECT_FALSE(gr_envmap_find("m10", &amount));
    // Here the table still has room when the text ends after the keyword, so the reader really
    // meets that end. It must stop without an error and keep the entry before it.
    load("$Mesh_Name \"a\" $Reflection_Amount 1\r\n$Mesh_Name");
    EXPECT_TRUE(gr_envmap_find("a", &amount));
}

TEST_F(EnvmapTableDeathTest, AMissingAmountIsAParseError)
{
    // Only the name's keyword may be left out. A bare number where $Reflection_Amount belongs ends
    // the process with status 1 and a message naming that keyword.
    EXPECT_EXIT(load("$Mesh_Name \"a\" 1.0\r\n"), testing::ExitedWithCode(1),
                testing::HasSubstr("$Reflection_Amount"));
}

TEST(EnvmapAmount, TextureFactorAlpha)
{
    // The rows fit amount x 89.25 (0.35 of 255), cut to a whole number and held in 0 to 255. 2.857
    // gives 254.99 and so 254, 2.86 gives 255.3 and so 255, and 0.01 gives 0.89 and so 0. 1e30
    // does not fit an integer, so the limit must come before the conversion.
    struct row {
        float amount;
        uint32_t alpha;
    } rows[] = {{1.0f, 89}, {3.0f, 255}, {2.857f, 254}, {2.86f, 255}, {0.01f, 0}, {0.0f, 0}, {-2.0f, 0}, {1e30f, 255}};
    for (const row& r : rows)
        EXPECT_EQ(gr_envmap_factor_alpha(r.amount), r.alpha) << r.amount;
}

namespace {

// Global because the recorder's arguments carry no pointer back to the test.
int Recorded_calls;
void count_call(const char*, uint32_t, uint32_t) { ++Recorded_calls; }

struct EnvmapStage : gr_d3d_fixture {
    uint32_t stage(uint32_t s, int32_t type)
    {
        uint32_t v = 0;
        d3d8_device_get_texture_stage_state(gr_d3d_device.device, s, type, &v);
        return v;
    }
    uint32_t render(int32_t state)
    {
        uint32_t v = 0;
        d3d8_device_get_render_state(gr_d3d_device.device, state, &v);
        return v;
    }
};

}  // namespace

TEST_F(EnvmapStage, StageStatesFollowTheDetailOption)
{
    start(GR_WINDOW_WINDOWED);
    // Set after start(), so this is the value in force when the stage is set.
    gr_detail_set(GR_DETAIL_ENVIRONMENT_MAPPING, 1);
    gr_envmap_stage_set(1.0f);
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), D3DTOP_BLENDFACTORALPHA);
    EXPECT_EQ(stage(1, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(stage(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(stage(1, D3DTSS_ALPHAOP), D3DTOP_SELECTARG2);
    EXPECT_EQ(stage(1, D3DTSS_ALPHAARG2), D3DTA_CURRENT);
    // The high half selects generated coordinates from the camera-space normal; the low half is
    // coordinate set 0.
    EXPECT_EQ(stage(1, D3DTSS_TEXCOORDINDEX), 0x10000u);
    // 0x59 is 89, the alpha for an amount of 1.0, over white.
    EXPECT_EQ(render(D3DRS_TEXTUREFACTOR), 0x59FFFFFFu);
    EXPECT_EQ(render(D3DRS_ZBIAS), 2u);
    d3d_matrix m;
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_TEXTURE0 + 1, &m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.m[i][j], i == j ? 1.0f : 0.0f);

    gr_envmap_stage_clear();
    EXPECT_EQ(stage(1, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(stage(1, D3DTSS_ALPHAOP), D3DTOP_DISABLE);
    EXPECT_EQ(render(D3DRS_ZBIAS), 0u);

    // A zero amount, or the option off, touches no device state.
    Recorded_calls = 0;
    d3d8_test_set_recorder(count_call);
    gr_envmap_stage_set(0.0f);
    gr_detail_set(GR_DETAIL_ENVIRONMENT_MAPPING, 0);
    gr_envmap_stage_set(3.0f);
    gr_envmap_stage_clear();
    d3d8_test_set_recorder(nullptr);
    EXPECT_EQ(Recorded_calls, 0);
    // The factor is still the one from the first set: neither the clear nor the calls with nothing
    // to do changed it.
    EXPECT_EQ(render(D3DRS_TEXTUREFACTOR), 0x59FFFFFFu);

    // Blending is switched off by hand first, so that the restore turning it on can be seen.
    d3d8_device_set_render_state(gr_d3d_device.device, D3DRS_ALPHABLENDENABLE, 0);
    gr_envmap_restore_stages();
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(stage(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(render(D3DRS_ALPHABLENDENABLE), 1u);
}
