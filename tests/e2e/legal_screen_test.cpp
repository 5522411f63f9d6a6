// The legal screen on the kit-built demo folder: the platform start's graphics steps in their
// order (file index, settings, detail options, device in full screen, bitmap manager), then
// the legal screen as state 1 shows it; the picture the window received (gamma ramp applied)
// must match the kit's own picture within a tolerance.
#include "run_game.h"

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/game_init.h"
#include "core/toc.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "tests/platform/d3d8_test_window.h"
#include "tools/kit/demo_graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(LegalScreenTest, TheDemoShowsTheKitsLegalPicture)
{
    e2e::game_folder folder("legal");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    d3d8_test_window window;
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
    gr_init(640, 480, 32, GR_RENDERER_D3D, GR_WINDOW_FULLSCREEN, window.window, 0, 0, 0, -1);
    ASSERT_NE(gr_d3d_device.device, nullptr);
    bm_init();

    d3d8_test_capture_window(gr_d3d_device.device, true);
    legal_screen_begin();

    // What the window shows is the picture through the full-screen gamma (1.5).
    std::vector<uint8_t> expected = kit_demo_legal_picture();
    int compared = 0, off = 0;
    uint32_t first = d3d8_test_read_window(gr_d3d_device.device, 0, 0);
    bool all_same = true;
    for (int y = 4; y < KIT_LEGAL_HEIGHT; y += 12) {
        for (int x = 4; x < KIT_LEGAL_WIDTH; x += 12) {
            uint32_t shown = d3d8_test_read_window(gr_d3d_device.device, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            all_same = all_same && shown == first;
            const uint8_t* e = &expected[(static_cast<size_t>(y) * KIT_LEGAL_WIDTH + x) * 4];
            int channels[3] = {static_cast<int>((shown >> 16) & 0xFF), static_cast<int>((shown >> 8) & 0xFF),
                               static_cast<int>(shown & 0xFF)};
            for (int c = 0; c < 3; c++)
                if (std::abs(channels[c] - Gr_gamma_table[e[c]]) > 6)
                    off++;
            compared++;
        }
    }
    EXPECT_FALSE(all_same) << "the screenshot is blank";
    EXPECT_LT(off, compared * 3 / 100) << off << " of " << compared * 3 << " channels differ";

    gr_shutdown();
    bm_shutdown();
    gr_d3d_buffers_shutdown();
    file_close_all();
    loadgroup_close_all();
    fileindex_free();
}

}  // namespace
