// A game-side device on an offscreen window for the graphics tests: the configuration given as
// "key = value" lines, the detail settings read and validated, the device made as the platform
// start makes it, everything put back afterwards. Each test runs in its own game folder (the
// current folder too, where the device writes its report), holding the tables that the device
// set-up reads.
#pragma once

#include <gtest/gtest.h>

#include "core/config_store.h"
#include "core/os_shell.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "tests/core/fs_fixture.h"
#include "tests/platform/d3d8_test_window.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

struct gr_d3d_fixture : fs_fixture {
    d3d8_test_window window;
    std::filesystem::path previous;

    void SetUp() override
    {
        fs_fixture::SetUp();
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        d3d8_test_reset_overrides();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        add_loose("high_res_hud.tbl", {});
        add_loose("level_far_clip.tbl", {});
        add_loose("environment_mapping.tbl", {});
        reset_module_state();
        gr_d3d_buffers_init();
    }

    void TearDown() override
    {
        if (gr_d3d_device.ready)
            gr_d3d_close();
        gr_d3d_buffers_shutdown();
        if (gr_d3d_device.device)
            d3d8_device_release(gr_d3d_device.device);
        if (gr_d3d_device.d3d)
            d3d8_release(gr_d3d_device.d3d);
        reset_module_state();
        d3d8_test_reset_overrides();
        d3d8_test_set_recorder(nullptr);
        std::filesystem::current_path(previous);
        fs_fixture::TearDown();
    }

    static void reset_module_state()
    {
        hash_table_destroy(&gr_d3d_device.formats);
        gr_d3d_device = gr_d3d_device_record{};
        gr_d3d_motion_blur_ok = 1;
        gr_d3d_dot3_available = 1;
        Gr_d3d_batch = gr_d3d_dynamic_batch{};
        Gr_d3d_last_device_state = 0;
        gr_screen = gr_screen_record{};
        // A test stopped by a failed assertion must not leave its hooks to the next one.
        gr_frame_cap_request = 0;
        Gr_d3d_lost_sleep = os_sleep;
    }

    static void configure(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines) {
            config_entry entry;
            ASSERT_TRUE(config_parse_line(line, &entry)) << line;
            ASSERT_LT(Config_store.count, CONFIG_MAX_ENTRIES);
            Config_store.entries[Config_store.count++] = entry;
        }
    }

    // The platform start's order: detail settings, then the device in the given window mode.
    void start(int32_t window_mode = GR_WINDOW_FULLSCREEN, int width = 640, int height = 480, int depth = 32)
    {
        ASSERT_TRUE(gr_d3d_load_library());
        gr_detail_read_config();
        gr_detail_validate(gr_d3d_object());
        gr_screen = gr_screen_record{};
        gr_screen.width = width;
        gr_screen.height = height;
        gr_screen.bits_per_pixel = depth;
        gr_screen.bytes_per_pixel = depth / 8;
        gr_screen.renderer = GR_RENDERER_D3D;
        gr_screen.window_mode = window_mode;
        gr_screen.depth_buffer_kind = 1;
        gr_d3d_create_device(window.window, 0, 0, -1);
        ASSERT_NE(gr_d3d_device.device, nullptr);
    }
};
