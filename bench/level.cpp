// The demo level through the game flow: from a pending name to state 12 (init, read, spawn,
// start), and one simulation step of the level (the object frame with the player and the
// guards, cameras, the players' frame), and one whole frame of state 12 with its drawing. Runs
// on a kit-built demo folder: build/game (as "make run" leaves it) from the repository root, or
// the folder named by ZQ2_BENCH_GAME; with SDL_VIDEODRIVER=offscreen where there is no display.
// The frame against its limit: one frame's draws as recorded (calls, state sets, texture binds,
// triangles), and the same frame beside a replay of its triangles in one draw per distinct
// state and texture set, both timed on the same device. Drawing is at 1024 x 768; pin the
// program to one core (taskset -c N) for the single-core figure.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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
#include "platform/d3d8/d3d8_test.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "world/decal.h"
#include "world/fog.h"
#include "world/light.h"
#include "world/material.h"
#include "tests/support/level_modules.h"
#include "bench/bench_game.h"

namespace {

constexpr int FRAME_WIDTH = 1024, FRAME_HEIGHT = 768;

bool start_game_folder() { return bench_start_game_folder(FRAME_WIDTH, FRAME_HEIGHT); }

// The demo level loaded on the device, or the benchmark skipped with why.
bool open_demo_level(benchmark::State& state)
{
    if (!start_game_folder()) {
        state.SkipWithError("no demo game folder (build/game or ZQ2_BENCH_GAME)");
        return false;
    }
    level_set_next("demo.zql");
    gameplay_load_level();
    if (!level_is_loaded()) {
        state.SkipWithError("the demo level did not load");
        return false;
    }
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
    if (!open_demo_level(state)) return;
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
    if (!open_demo_level(state)) return;
    for (auto _ : state) {
        gr_d3d_begin_scene();
        gameplay_play_frame(0);
        gr_d3d_present();
    }
    gameplay_close_level(1);
}
BENCHMARK(BM_demo_level_frame)->Unit(benchmark::kMicrosecond);

// What one frame asks of the driver, counted at the device's calls.
struct frame_calls {
    int64_t draws, render_states, stage_states, texture_binds, transforms, streams, clears, other;
};
frame_calls Counted;

void count_call(const char* call, uint32_t, uint32_t)
{
    if (std::strncmp(call, "Draw", 4) == 0) ++Counted.draws;
    else if (std::strcmp(call, "SetRenderState") == 0) ++Counted.render_states;
    else if (std::strcmp(call, "SetTextureStageState") == 0) ++Counted.stage_states;
    else if (std::strcmp(call, "SetTexture") == 0) ++Counted.texture_binds;
    else if (std::strcmp(call, "SetTransform") == 0) ++Counted.transforms;
    else if (std::strncmp(call, "SetStream", 9) == 0 || std::strcmp(call, "SetIndices") == 0 ||
             std::strcmp(call, "SetVertexShader") == 0) ++Counted.streams;
    else if (std::strcmp(call, "Clear") == 0) ++Counted.clears;
    else ++Counted.other;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Each iteration draws one game frame and then the replay of the frame recorded before the
// loop, grouped and draw by draw; the time is the game frame's, the replays' are counters beside
// it, and frame_over_replay the game frame's over the grouped replay's over the whole run.
void BM_demo_level_frame_against_replay(benchmark::State& state)
{
    if (!open_demo_level(state)) return;
    d3d8_device* device = gr_d3d_device.device;
    // A frame first so that every texture of the view is in place, then the recorded one.
    gr_d3d_begin_scene();
    gr_clear();
    gameplay_play_frame(0);
    gr_d3d_present();
    Counted = {};
    d3d8_test_set_recorder(count_call);
    d3d8_test_capture_frame(true);
    gr_d3d_begin_scene();
    gr_clear();
    gameplay_play_frame(0);
    d3d8_test_capture_frame(false);
    d3d8_test_set_recorder(nullptr);
    gr_d3d_present();
    const d3d8_frame_capture_stats captured = d3d8_test_captured_frame();

    double game_s = 0, replay_s = 0, ungrouped_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gr_d3d_begin_scene();
        gr_clear();
        gameplay_play_frame(0);
        gr_d3d_present();
        double game = seconds_since(t0);
        auto t1 = std::chrono::steady_clock::now();
        gr_d3d_begin_scene();
        gr_clear();
        gr_clear_depth(true);
        d3d8_test_replay_frame(device, true);
        gr_d3d_present();
        replay_s += seconds_since(t1);
        auto t2 = std::chrono::steady_clock::now();
        gr_d3d_begin_scene();
        gr_clear();
        gr_clear_depth(true);
        d3d8_test_replay_frame(device, false);
        gr_d3d_present();
        ungrouped_s += seconds_since(t2);
        game_s += game;
        state.SetIterationTime(game);
    }
    gameplay_close_level(1);
    const double n = static_cast<double>(state.iterations());
    state.counters["draws"] = static_cast<double>(Counted.draws);
    state.counters["render_states"] = static_cast<double>(Counted.render_states);
    state.counters["stage_states"] = static_cast<double>(Counted.stage_states);
    state.counters["texture_binds"] = static_cast<double>(Counted.texture_binds);
    state.counters["transforms"] = static_cast<double>(Counted.transforms);
    state.counters["stream_sets"] = static_cast<double>(Counted.streams);
    state.counters["clears"] = static_cast<double>(Counted.clears);
    state.counters["triangles"] = captured.triangles;
    state.counters["replay_draws"] = captured.groups;
    state.counters["replay_ms"] = n > 0 ? replay_s / n * 1e3 : 0;
    state.counters["ungrouped_ms"] = n > 0 ? ungrouped_s / n * 1e3 : 0;
    state.counters["frame_over_replay"] = replay_s > 0 ? game_s / replay_s : 0;
}
BENCHMARK(BM_demo_level_frame_against_replay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
