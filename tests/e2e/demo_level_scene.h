// The demo level on a real device, as the game flow will bring it up: the graphics start on the
// kit-built demo folder as the platform start starts them, demo.zql is read by the level reader
// and its fast geometry set up. No path of zq2 loads a level before the game flow exists, so the
// draw tests do in the test process what that flow will do, and probe the read-back window at
// projected world points.
#pragma once

#include "run_game.h"

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "core/toc.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/static_mesh.h"
#include "objects/object_pool.h"
#include "tests/platform/d3d8_test_window.h"
#include "tests/support/level_heaps.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/solid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace e2e {

struct rgb {
    int r, g, b;
};

inline rgb split(uint32_t argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }
inline std::string text(rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

// The demo textures' colours, with the margins the probes allow.
inline bool reddish(rgb c) { return c.r > c.g + 25 && c.r > c.b + 25; }
inline bool greenish(rgb c) { return c.g > c.r + 25 && c.g > c.b + 25; }
inline bool blueish(rgb c) { return c.b > c.r + 25 && c.b > c.g + 25; }
inline bool yellowish(rgb c) { return c.r > c.b + 50 && c.g > c.b + 50; }
// The brown of the door leaves (120, 80, 40), darker where the light does not reach.
inline bool door_brown(rgb c) { return c.r >= 50 && c.r <= 130 && c.r > c.g + 15 && c.g > c.b + 15 && c.b < 50; }

// The graphics on the kit-built demo folder, started as the platform start starts them.
class demo_graphics : public ::testing::Test {
protected:
    explicit demo_graphics(const char* tag) : folder(tag) {}

    game_folder folder;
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
    }

    void TearDown() override
    {
        gr_shutdown();
        bm_shutdown();
        gr_d3d_buffers_shutdown();
        file_close_all();
        loadgroup_close_all();
        fileindex_free();
    }

    // Starts a frame from the eye along the orientation, cleared to a colour no texture has.
    void begin_frame(const matrix3& orient, const vector3& eye)
    {
        gr_d3d_begin_scene();
        gr_reset_clip();
        d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);
    }

    // Presents the frame, keeping what the window received; when the environment variable
    // dump_variable names a file, the picture is written there as a PPM for a person to look at.
    void end_frame(const char* dump_variable)
    {
        d3d8_test_capture_window(gr_d3d_device.device, true);
        gr_d3d_present();
        const char* path = std::getenv(dump_variable);
        FILE* f = path ? std::fopen(path, "wb") : nullptr;
        if (f == nullptr)
            return;
        std::fprintf(f, "P6 %d %d 255\n", 640, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                rgb c = split(d3d8_test_read_window(gr_d3d_device.device, uint32_t(x), uint32_t(y)));
                unsigned char px[3] = {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b};
                std::fwrite(px, 1, 3, f);
            }
        std::fclose(f);
    }

    rgb at(const vector3& world)
    {
        float sx = -1, sy = -1;
        EXPECT_TRUE(gr_d3d_project_point(&world, &sx, &sy)) << world.x << " " << world.y << " " << world.z;
        return split(d3d8_test_read_window(gr_d3d_device.device, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy)));
    }
};

// The demo level read and its fast geometry set up, on the graphics.
class demo_level_scene : public demo_graphics {
protected:
    explicit demo_level_scene(const char* tag) : demo_graphics(tag) {}

    // What a scene starts before the level is read (the tables whose records the level names).
    virtual void before_level() {}

    void SetUp() override
    {
        demo_graphics::SetUp();
        if (HasFatalFailure())
            return;
        before_level();
        if (HasFatalFailure())
            return;
        cfile f;
        file_init(&f);
        ASSERT_EQ(file_open(&f, "demo.zql", FILE_READ), 0);
        stream_reader s;
        stream_attach_file(&s, &f);
        level_heaps_ready();
        ASSERT_EQ(level_file_load(&s), 0);
        file_destroy(&f);
        fast_renderer_level_settings("demo.zql");
        ASSERT_TRUE(Fast_geometry_loaded) << Fast_geometry_trace;
    }

    void TearDown() override
    {
        // The level's objects (its door and lift brushes among them) and what its meshes hold in
        // the level memory go with it, so the next scene in the process reads the level into empty
        // pools and no release of this one outlives the memory it was kept in.
        obj_destroy_all();
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type) mem_release_arena_callbacks(type);
        k3d_cache_init();
        No_fast_renderer = false;
        fast_geometry_free();
        if (Level_state.static_solid != nullptr)
            g_solid_free(Level_state.static_solid);
        Level_state = level_state{};
        demo_graphics::TearDown();
    }
};

}  // namespace e2e
