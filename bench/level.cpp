// The demo level through the game flow: from a pending name to state 12 (init, read, spawn,
// start), and one simulation step of the level (the object frame with the player and the
// guards, cameras, the players' frame), and one whole frame of state 12 with its drawing. Runs
// on a kit-built demo folder: build/game (as "make run" leaves it) from the repository root, or
// the folder named by ZQ2_BENCH_GAME; with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/console.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/timer.h"
#include "core/toc.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/clutter.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "world/decal.h"
#include "world/fog.h"
#include "world/light.h"
#include "world/material.h"
#include "tests/support/level_modules.h"

namespace {

bool start_game_folder()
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
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL);
    if (window == nullptr) return false;
    gr_detail_read_config();
    gr_detail_validate(gr_d3d_object());
    gr_d3d_buffers_init();
    gr_init(640, 480, 32, GR_RENDERER_D3D, GR_WINDOW_WINDOWED, window, 0, 0, 0, -1);
    if (gr_d3d_device.device == nullptr) return false;
    bm_init();
    level_modules_start();
    started = 1;
    return true;
}

void BM_demo_level_load_to_play(benchmark::State& state)
{
    if (!start_game_folder()) {
        state.SkipWithError("no demo game folder (build/game or ZQ2_BENCH_GAME)");
        return;
    }
    for (auto _ : state) {
        level_set_next("demo.zql");
        gameplay_load_level();
        if (!level_is_loaded()) {
            state.SkipWithError("the demo level did not load");
            break;
        }
        state.PauseTiming();
        gameplay_close_level(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_demo_level_load_to_play)->Unit(benchmark::kMillisecond);

void BM_demo_level_simulation_step(benchmark::State& state)
{
    if (!start_game_folder()) {
        state.SkipWithError("no demo game folder (build/game or ZQ2_BENCH_GAME)");
        return;
    }
    level_set_next("demo.zql");
    gameplay_load_level();
    if (!level_is_loaded()) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    Gameplay_skip_draw = true;   // no device: the step without its object drawing
    for (auto _ : state) {
        Gameplay_skip_draw = true;
        gameplay_simulate_frame();
    }
    Gameplay_skip_draw = false;
    gameplay_close_level(1);
}
BENCHMARK(BM_demo_level_simulation_step)->Unit(benchmark::kMicrosecond);

void BM_demo_level_frame(benchmark::State& state)
{
    if (!start_game_folder()) {
        state.SkipWithError("no demo game folder (build/game or ZQ2_BENCH_GAME)");
        return;
    }
    level_set_next("demo.zql");
    gameplay_load_level();
    if (!level_is_loaded()) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    for (auto _ : state) {
        gr_d3d_begin_scene();
        gameplay_play_frame(0);
        gr_d3d_present();
    }
    gameplay_close_level(1);
}
BENCHMARK(BM_demo_level_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
