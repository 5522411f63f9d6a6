// The demo level drawn: the graphics come up on the kit-built demo folder as the platform start
// brings them up, demo.zql is read by the level reader, and the fast renderer draws the view
// from the hall's south end looking north (+z). No path of zq2 loads a level before the game
// flow exists, so the test process does what that flow will do. Probes are world points
// projected to the screen; each must show its texture's colour.
#include "run_game.h"

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/stream_reader.h"
#include "core/toc.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "tests/platform/d3d8_test_window.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/portal.h"
#include "world/solid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct rgb {
    int r, g, b;
};

rgb split(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

// What the window received, as a PPM, when ZQ2_LEVEL_DRAW_DUMP names a file (for looking at it by eye).
void dump(d3d8_device* device, int w, int h)
{
    const char* path = std::getenv("ZQ2_LEVEL_DRAW_DUMP");
    if (path == nullptr)
        return;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6 %d %d 255\n", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb c = split(d3d8_test_read_window(device, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
            unsigned char px[3] = {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b)};
            std::fwrite(px, 1, 3, f);
        }
    std::fclose(f);
}

struct LevelDrawTest : ::testing::Test {
    e2e::game_folder folder{"leveldraw"};
    d3d8_test_window window;

    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.kit_log();
        ASSERT_NE(window.window, nullptr);
        std::string root = folder.game.string() + "/";
        fs_set_program_folder(root.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        ASSERT_TRUE(loadgroup_open_all());
        config_clear(&Config_store);
        config_read_file(&Config_store, "zq2_config.ini");
        ASSERT_TRUE(gr_d3d_load_library());
        gr_detail_read_config();
        gr_detail_validate(gr_d3d_object());
        gr_d3d_buffers_init();
        gr_init(640, 480, 32, GR_RENDERER_D3D, GR_WINDOW_WINDOWED, window.window, 0, 0, 0, -1);
        ASSERT_NE(gr_d3d_device.device, nullptr);
        bm_init();

        cfile f;
        file_init(&f);
        ASSERT_EQ(file_open(&f, "demo.zql", FILE_READ), 0);
        stream_reader s;
        stream_attach_file(&s, &f);
        ASSERT_EQ(level_file_load(&s), 0);
        file_destroy(&f);
        fast_renderer_level_settings("demo.zql");
        ASSERT_TRUE(Fast_geometry_loaded) << Fast_geometry_trace;
    }

    void TearDown() override
    {
        No_fast_renderer = false;
        fast_geometry_free();
        if (Level_state.static_solid != nullptr)
            g_solid_free(Level_state.static_solid);
        Level_state = level_state{};
        gr_shutdown();
        bm_shutdown();
        gr_d3d_buffers_shutdown();
        file_close_all();
        loadgroup_close_all();
        fileindex_free();
    }

    // One frame of the view at (0, 1.6, -6) looking along +z, cleared to a colour no texture has.
    bool draw()
    {
        gr_d3d_begin_scene();
        gr_reset_clip();
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        matrix3 orient;
        matrix_identity(&orient);
        vector3 eye = {0.0f, 1.6f, -6.0f};
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
        // Every room visible, as the portal renderer gives them with no camera room.
        portal_traverse(Level_state.static_solid, nullptr, 0);
        bool drawn = fast_renderer_draw(0);
        d3d8_test_capture_window(gr_d3d_device.device, true);
        gr_d3d_present();
        dump(gr_d3d_device.device, 640, 480);
        return drawn;
    }

    rgb at(const vector3& world)
    {
        float sx = -1, sy = -1;
        EXPECT_TRUE(gr_d3d_project_point(&world, &sx, &sy)) << world.x << " " << world.y << " " << world.z;
        return split(d3d8_test_read_window(gr_d3d_device.device, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
    }
};

bool reddish(rgb c) { return c.r > c.g + 25 && c.r > c.b + 25; }
bool greenish(rgb c) { return c.g > c.r + 25 && c.g > c.b + 25; }
bool blueish(rgb c) { return c.b > c.r + 25 && c.b > c.g + 25; }
bool yellowish(rgb c) { return c.r > c.b + 50 && c.g > c.b + 50; }

std::string text(rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

}  // namespace

TEST_F(LevelDrawTest, TheDemoLevelShowsItsRoomsAndTheSlab)
{
    ASSERT_TRUE(draw());
    // Straight ahead, through the corridor portal and the store portal: the store's far wall.
    rgb centre = at({0.0f, 1.6f, 25.99f});
    EXPECT_TRUE(greenish(centre)) << text(centre);
    // Beside the corridor portal the hall's north wall, below it the floor.
    rgb wall = at({4.0f, 1.6f, 7.99f});
    EXPECT_TRUE(reddish(wall)) << text(wall);
    rgb floor = at({4.0f, 0.01f, 6.0f});
    EXPECT_TRUE(blueish(floor)) << text(floor);
    // The carvable slab, drawn from its dynamic chunk.
    rgb slab = at({-4.5f, 1.5f, 3.99f});
    EXPECT_TRUE(yellowish(slab)) << text(slab);
}

TEST_F(LevelDrawTest, NoFastRendererLeavesTheClearColour)
{
    No_fast_renderer = true;
    ASSERT_TRUE(draw());
    for (const vector3& p : {vector3{0.0f, 1.6f, 25.99f}, vector3{4.0f, 1.6f, 7.99f}, vector3{-4.5f, 1.5f, 3.99f}}) {
        rgb c = at(p);
        EXPECT_EQ(c.r, 0x10);
        EXPECT_EQ(c.g, 0x20);
        EXPECT_EQ(c.b, 0x30);
    }
}
