// The kit-built demo game folder opened in-process for the drawing benchmarks: build/game (as
// "make run" leaves it) from the repository root, or the folder named by ZQ2_BENCH_GAME, with its
// load groups, zq2_config.ini, a windowed device of the given size and the modules a level needs.
// Once per program; false when there is no folder or no GL device.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/config_store.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "tests/support/level_modules.h"

inline bool bench_start_game_folder(int width, int height)
{
    static int started = -1;
    if (started >= 0) return started == 1;
    const char* env = std::getenv("ZQ2_BENCH_GAME");
    std::string folder = env != nullptr ? env : "build/game";
    started = 0;
    if (!std::filesystem::exists(folder + "/demo.zql") && !std::filesystem::exists(folder + "/levels.kpp") &&
        !std::filesystem::exists(folder + "/zq2_config.ini"))
        return false;
    folder = std::filesystem::absolute(folder).string() + "/";
    console_set_output_hook([](const char*) {});
    fs_set_program_folder(folder.c_str());
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    if (!loadgroup_open_all()) return false;
    config_clear(&Config_store);
    config_read_file(&Config_store, "zq2_config.ini");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !gr_d3d_load_library()) return false;
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL);
    if (window == nullptr) return false;
    gr_detail_read_config();
    gr_detail_validate(gr_d3d_object());
    gr_d3d_buffers_init();
    gr_init(width, height, 32, GR_RENDERER_D3D, GR_WINDOW_WINDOWED, window, 0, 0, 0, -1);
    if (gr_d3d_device.device == nullptr) return false;
    bm_init();
    level_modules_start();
    started = 1;
    return true;
}
