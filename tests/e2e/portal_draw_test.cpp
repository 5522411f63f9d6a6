// The demo level drawn through its portals: loaded as the level draw test loads it, the BSP
// built as the level start builds it, and each frame drawn through the portal renderer's three
// calls from the room the eye stands in. No path of zq2 loads a level before the game flow
// exists, so the test process does what that flow will do. Probes are world points projected
// to the screen; each must show its texture's colour.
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
#include "world/bsp.h"
#include "world/level_file.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"
#include "gameplay/level.h"
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct rgb {
    int r, g, b;
};

rgb split(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }

// What the window received, as a PPM, when ZQ2_PORTAL_DRAW_DUMP names a file (for looking at it by eye).
void dump(d3d8_device* device, int w, int h)
{
    const char* path = std::getenv("ZQ2_PORTAL_DRAW_DUMP");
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

struct PortalDrawTest : ::testing::Test {
    e2e::game_folder folder{"portaldraw"};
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
        ASSERT_TRUE(bsp_build(Level_state.static_solid));
    }

    void TearDown() override
    {
        Portals = true;
        bsp_build(nullptr);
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

    // One frame from the eye along forward, cleared to a colour no texture has; the visible rooms.
    std::vector<g_room*> draw(const vector3& eye, const vector3& forward)
    {
        gr_d3d_begin_scene();
        gr_reset_clip();
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        matrix3 orient;
        matrix_from_unit_forward(&orient, &forward);
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
        g_solid* level = Level_state.static_solid;
        g_room* room = g_solid_find_room(level, nullptr, &eye, &eye);
        EXPECT_NE(room, nullptr);
        ++Render_frame_number;
        portal_render_world(level, room, 0, nullptr);
        portal_render_objects(level, 0);
        portal_render_end_frame(level);
        d3d8_test_capture_window(gr_d3d_device.device, true);
        gr_d3d_present();
        dump(gr_d3d_device.device, 640, 480);
        static g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
        int32_t n = portal_get_visible_rooms(rooms);
        return {rooms, rooms + n};
    }

    rgb at(const vector3& world)
    {
        float sx = -1, sy = -1;
        EXPECT_TRUE(gr_d3d_project_point(&world, &sx, &sy)) << world.x << " " << world.y << " " << world.z;
        return split(d3d8_test_read_window(gr_d3d_device.device, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
    }

    // The demo's rooms by a point inside each.
    g_room* room_at(const vector3& p) { return g_solid_find_room(Level_state.static_solid, nullptr, &p, &p); }
    g_room* hall() { return room_at({0, 1, 0}); }
    g_room* side() { return room_at({12, 1, 0}); }
    g_room* corridor() { return room_at({0, 1, 14}); }
    g_room* store() { return room_at({0, 1, 23}); }
};

bool reddish(rgb c) { return c.r > c.g + 25 && c.r > c.b + 25; }
bool greenish(rgb c) { return c.g > c.r + 25 && c.g > c.b + 25; }
bool blueish(rgb c) { return c.b > c.r + 25 && c.b > c.g + 25; }
bool yellowish(rgb c) { return c.r > c.b + 50 && c.g > c.b + 50; }
// The side room's walls (200, 150, 60) against the hall's (190, 70, 50).
bool orange(rgb c) { return c.r > c.b + 60 && c.g > c.b + 40; }

std::string text(rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

bool contains(const std::vector<g_room*>& v, const g_room* r) { return std::find(v.begin(), v.end(), r) != v.end(); }

}  // namespace

TEST_F(PortalDrawTest, FromTheStartTheHallCorridorAndStoreAreSeenNotTheSideRoom)
{
    ASSERT_NE(side(), nullptr);
    std::vector<g_room*> seen = draw({0.0f, 1.6f, -6.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(contains(seen, hall()));
    EXPECT_TRUE(contains(seen, corridor()));
    EXPECT_TRUE(contains(seen, store()));
    EXPECT_FALSE(contains(seen, side()));
    EXPECT_EQ(seen.size(), 3u);
    // The level draw test's probes: the store's far wall through both portals, the hall's north
    // wall beside the corridor portal, the floor, and the carvable slab.
    rgb centre = at({0.0f, 1.6f, 25.99f});
    EXPECT_TRUE(greenish(centre)) << text(centre);
    rgb wall = at({4.0f, 1.6f, 7.99f});
    EXPECT_TRUE(reddish(wall)) << text(wall);
    rgb floor = at({4.0f, 0.01f, 6.0f});
    EXPECT_TRUE(blueish(floor)) << text(floor);
    rgb slab = at({-4.5f, 1.5f, 3.99f});
    EXPECT_TRUE(yellowish(slab)) << text(slab);
}

TEST_F(PortalDrawTest, FromTheHallCentreFacingEastTheSideRoomsFarWallIsAtTheCentre)
{
    std::vector<g_room*> seen = draw({0.0f, 1.6f, 0.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(contains(seen, hall()));
    EXPECT_TRUE(contains(seen, side()));
    EXPECT_FALSE(contains(seen, store()));
    rgb centre = split(d3d8_test_read_window(gr_d3d_device.device, 320, 240));
    EXPECT_TRUE(orange(centre)) << text(centre);
    rgb far_wall = at({15.99f, 1.6f, 0.0f});
    EXPECT_TRUE(orange(far_wall)) << text(far_wall);
}

TEST_F(PortalDrawTest, PortalsOffListsEveryRoomAndDrawsTheSamePicture)
{
    const vector3 eye = {0.0f, 1.6f, -6.0f}, forward = {0.0f, 0.0f, 1.0f};
    const std::vector<vector3> probes = {{0.0f, 1.6f, 25.99f}, {4.0f, 1.6f, 7.99f}, {4.0f, 0.01f, 6.0f},
                                         {-4.5f, 1.5f, 3.99f}, {-5.0f, 3.0f, 7.99f}};
    draw(eye, forward);
    std::vector<rgb> with_portals;
    for (const vector3& p : probes) with_portals.push_back(at(p));
    Portals = false;
    std::vector<g_room*> seen = draw(eye, forward);
    EXPECT_EQ(seen.size(), 4u);
    for (g_room* r : {hall(), side(), corridor(), store()}) EXPECT_TRUE(contains(seen, r));
    for (size_t i = 0; i < probes.size(); ++i) {
        rgb c = at(probes[i]);
        EXPECT_NEAR(c.r, with_portals[i].r, 8) << i;
        EXPECT_NEAR(c.g, with_portals[i].g, 8) << i;
        EXPECT_NEAR(c.b, with_portals[i].b, 8) << i;
    }
}
