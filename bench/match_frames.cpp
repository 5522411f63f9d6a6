// Whole frames of a split-screen match on the demo's match level at 640 x 480, with 1 to 4
// local views (their drawing is what a match adds to a frame). Runs on the kit-built demo game
// folder as bench/level.cpp does; with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include "bench/bench_game.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "multiplayer/match_core.h"
#include "multiplayer/multi.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"

namespace {

void BM_MatchFrame(benchmark::State& state)
{
    if (!bench_start_game_folder(640, 480)) {
        state.SkipWithError("no demo game folder (build/game or ZQ2_BENCH_GAME)");
        return;
    }
    const int32_t views = static_cast<int32_t>(state.range(0));
    if (Main_player == nullptr) Main_player = player_create(true);
    for (int32_t i = 1; i < views; ++i)
        if (Local_players[i] == nullptr) player_create(true);
    multi_settings_defaults();
    multi_settings.num_players = views;
    multi_settings.num_bots = 0;
    Multi_game_type = multi_settings.game_type = MP_GAME_DM;
    Multi_start_pending = 1;
    level_set_next("demo_mp.zql");
    gameplay_load_level();
    if (!level_is_loaded() || !Multiplayer_active) {
        state.SkipWithError("the match level did not start");
        return;
    }
    for (auto _ : state) {
        gr_d3d_begin_scene();
        multi_frame(0);
        gr_d3d_present();
    }
    gameplay_close_level(1);
    for (int32_t i = 1; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] != nullptr) player_delete(Local_players[i]);
}
BENCHMARK(BM_MatchFrame)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
