// The powerup icons over the combatants and the team markers, for 64 powered-up entities in
// view of each of four split-screen players, on a real device (the projection needs one) with a
// 2D layer that records nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_device.h"
#include "core/memory.h"
#include "entities/entity.h"
#include "graphics/bitmap.h"
#include "graphics/gr_view.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/powerups.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "tests/objects/scene.cpp"

namespace {

// Measures what finding and drawing powerup icons and team markers costs the CPU across four
// players. These three empty bodies replace the 2D drawing functions, so the callers' own work
// remains. The scene is built once by up() and shared by both benchmarks, which call it first and
// skip when it fails. Their loops then change only the player passed in.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

constexpr int ENTITIES = 64;
player* Players[4];
obj_scene* Scene;

bool up()
{
    // A static initialiser runs once, so the second benchmark reuses the scene, and a failed
    // set-up is remembered rather than tried again.
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_powerups_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        // File names are appended directly, so the folder needs its closing slash.
        const std::string folder = std::string(pattern) + "/";
        if (!bench_device_folder(folder)) return false;
        // The bitmap module reads its animation table at start-up.
        FILE* kbm = std::fopen((folder + "kbm.tbl").c_str(), "wb");
        if (kbm == nullptr) return false;
        // Start and end markers with nothing between them make an empty table. It has to be
        // written and indexed before bm_init.
        std::fputs("#Start\r\n#End\r\n", kbm);
        std::fclose(kbm);
        fileindex_add_file(folder.c_str(), "kbm.tbl", false);
        mem_heaps_init();
        bm_init();
        if (!bench_open_device()) return false;
        gr_screen.aspect = 1.0f;
        Gr_screen_bodies = NOTHING;
        Scene = new obj_scene;
        g_room* room = Scene->box_room({-60, -10, -10}, {60, 10, 60});
        // Eight rows of eight ahead of the viewers, every one with all four powerups running.
        for (int i = 0; i < ENTITIES; ++i) {
            // Entity 0 stands at x = -7, z = 8 and entity 63 at x = 7, z = 29, within the room's
            // bounds. The cast relies on an entity beginning with its object record, head.
            auto* e = reinterpret_cast<entity*>(
                obj_scene::body(OBJ_ENTITY, {float(i % 8) * 2.0f - 7.0f, 0, 8.0f + float(i / 8) * 3.0f}, 0.5f, 0, 0.0f,
                                room));
            e->head.life = 100.0f;
            // Set by hand, as no world render runs here to mark what is visible.
            e->head.flags |= OF_IN_VIEW;
            e->head.team = i % 2;
            for (float& left : e->powerups) left = 10.0f;
        }
        for (int i = 0; i < 4; ++i) {
            Players[i] = player_create(true);
            // Players 0 and 2 get team 0, players 1 and 3 team 1, so each player's team number
            // matches 32 of the 64 entities.
            Players[i]->team = i % 2;
        }
        Main_player = Players[0];
        Multiplayer_active = 1;
        multi_settings.num_players = 4;
        Multi_game_type = multi_settings.game_type = MP_GAME_TDM;
        matrix3 identity;
        matrix_identity(&identity);
        const vector3 eye{0, 1.6f, 0};
        gr_reset_clip();
        // One camera serves all four players; the timed loops never set up another.
        gr_setup_3d(&identity, &eye, 90.0f, true, 1, false, false);
        return true;
    }();
    return ok;
}

void BM_PowerupIconPlacesFourViews(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no device");
    powerup_icon_place places[POWERUP_ICONS_MAX];
    int32_t placed = 0;
    for (auto _ : state)
        for (player* p : Players) {
            // Overwritten for every player, so the counter shows the last player's count, not a
            // sum of four.
            placed = multi_powerup_icon_places(p, places, POWERUP_ICONS_MAX);
            benchmark::DoNotOptimize(placed);
        }
    state.counters["icons_per_view"] = placed;
}
BENCHMARK(BM_PowerupIconPlacesFourViews)->Unit(benchmark::kMicrosecond);

void BM_PowerupIconsAndMarkersDrawnFourViews(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no device");
    for (auto _ : state)
        for (player* p : Players) {
            multi_draw_powerup_icons(p);
            multi_draw_player_markers(p);
        }
}
BENCHMARK(BM_PowerupIconsAndMarkersDrawnFourViews)->Unit(benchmark::kMicrosecond);

}  // namespace
