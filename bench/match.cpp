// The match bookkeeping that runs every frame or every spawn: the standings of six combatants,
// the spawn choice at its worst (32 points all blocked by 64 living entities, so all three
// passes run), the team-mate names for 64 entities in four views (2D layer records nothing), and
// the CPU side of one frame of the match state with 1 to 4 views (the game flow's passes left out).
#include <benchmark/benchmark.h>

#include "entities/entity.h"
#include "graphics/gr_screen.h"
#include "multiplayer/match_core.h"
#include "multiplayer/multi.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/respawn_points.h"
#include "player_weapons/player.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Lambdas without captures convert to plain function pointers, so this fills the table of drawing
// calls with empty bodies. A benchmark that installs it first copies the current table and puts
// that back at the end.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// Four local players and two bots make the six. Local_players is pointed into this object, so it
// must stay where it was built and outlive every call that reads the table.
struct combatants {
    player players[MAX_LOCAL_PLAYERS]{};
    combatants()
    {
        multi_settings_defaults();
        multi_settings.num_players = MAX_LOCAL_PLAYERS;
        for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i) {
            std::snprintf(players[i].name, sizeof players[i].name, "player number %d", i);
            players[i].local_index = i;
            players[i].team = i % 2;
            // Gives the scores 0, 2, 4 and 1 for players 0 to 3, so they do not arrive in order.
            // The bots below get 3 and 2, which ties the second bot with player 1.
            players[i].match_stats.score = (i * 7) % 5;
            players[i].match_stats.kills = i;
            Local_players[i] = &players[i];
        }
        Multi_bots_in_play = 2;
        for (int32_t j = 0; j < 2; ++j) {
            std::snprintf(multi_bot_slots[j].persona.name, sizeof multi_bot_slots[j].persona.name, "bot %d", j);
            multi_bot_slots[j].stats.score = 3 - j;
        }
    }
    // The global table would otherwise keep pointers into a dead stack object when the next
    // benchmark starts.
    ~combatants()
    {
        for (player*& p : Local_players) p = nullptr;
        Multi_bots_in_play = 0;
    }
};

// The ring holds raw pointers, so each entity has its own allocation and does not move when the
// vector grows. The destructor body empties the ring before the member vector frees the entities;
// the other order would leave the ring pointing at freed memory.
struct entity_ring {
    std::vector<std::unique_ptr<entity>> entities;
    explicit entity_ring(int32_t count)
    {
        entity_ring_reset();
        for (int32_t i = 0; i < count; ++i) {
            entities.push_back(std::make_unique<entity>());
            entity* e = entities.back().get();
            e->head.handle = 100 + i;
            e->head.flags = OF_IN_VIEW;
            e->head.team = i % 2;
            // Positions repeat after 32, so 64 entities stand in pairs: numbers 5 and 37 are both
            // at x 20. Both of a pair have the same parity and so the same team.
            e->head.position = {float(i % 32) * 4.0f, 0.0f, 0.0f};
            std::snprintf(e->name, sizeof e->name, "entity %d", i);
            entity_ring_append(e);
        }
    }
    ~entity_ring() { entity_ring_reset(); }
};

void BM_StandingsOfSix(benchmark::State& state)
{
    combatants c;
    for (auto _ : state) {
        multi_record_match_stats(true);
        benchmark::DoNotOptimize(multi_standings.entries[0].score);
    }
}
BENCHMARK(BM_StandingsOfSix);

void BM_SpawnChoiceAllPointsBlocked(benchmark::State& state)
{
    entity_ring ring(64);
    multi_reset_respawn_points();
    for (int32_t i = 0; i < MULTI_MAX_RESPAWN_POINTS; ++i) {
        // The same spacing of 4 as the entities, so point 5 lies at x 20 with entities 5 and 37 on
        // top of it, and no point is free.
        const vector3 at = {float(i) * 4.0f, 0.0f, 0.0f};
        multi_add_respawn_point("point", 0, &at, nullptr, true, true, true);
    }
    vector3 position;
    matrix3 orientation;
    for (auto _ : state) {
        // The position and orientation are outputs. The entities and points stay put, so every
        // pass faces the same blocked layout.
        benchmark::DoNotOptimize(multi_find_spawn_point(0, &position, &orientation, true));
        benchmark::DoNotOptimize(position);
    }
    multi_reset_respawn_points();
}
BENCHMARK(BM_SpawnChoiceAllPointsBlocked);

void BM_TeamMateNamesFourViews(benchmark::State& state)
{
    combatants c;
    entity_ring ring(64);
    // Copied by value before the swap, because the global itself is overwritten on the next line.
    const gr_screen_bodies kept = Gr_screen_bodies;
    Gr_screen_bodies = NOTHING;
    for (auto _ : state)
        for (player* p : Local_players) multi_draw_player_markers(p);
    Gr_screen_bodies = kept;
}
BENCHMARK(BM_TeamMateNamesFourViews);

void BM_MatchFrameCpuSide(benchmark::State& state)
{
    combatants c;
    const int32_t views = static_cast<int32_t>(state.range(0));
    // Must follow the construction of combatants, which sets the count to the full
    // MAX_LOCAL_PLAYERS.
    multi_settings.num_players = views;
    const multi_frame_calls kept = Multi_frame_calls;
    // Starts from an empty table, so a call that is not named below stays null.
    multi_frame_calls quiet = {};
    quiet.update_views = [] {};
    // One empty body serves all five calls that take a player: the assignment runs from right to
    // left and hands the same function pointer along the chain.
    quiet.do_controls = quiet.clear_controls = quiet.render_overlays = quiet.render_objects = quiet.render_frame =
        [](player*) {};
    quiet.render_prepass = quiet.next_view = quiet.simulate = quiet.arena_draw_hud = quiet.pause_overlay =
        quiet.end_screen = [] {};
    quiet.draw_scoreboard = [](float) {};
    quiet.separators = [](int32_t) {};
    Multi_frame_calls = quiet;
    const gr_screen_bodies kept_bodies = Gr_screen_bodies;
    Gr_screen_bodies = NOTHING;
    Multi_game_type = MP_GAME_DM;
    Multiplayer_active = 1;
    for (auto _ : state) {
        // Set again before each frame, so the number of iterations cannot run the match clock out
        // and turn the timed work into the end of a match.
        Multi_time_left = 600.0f;
        multi_frame(0);
    }
    Multiplayer_active = 0;
    Gr_screen_bodies = kept_bodies;
    Multi_frame_calls = kept;
}
BENCHMARK(BM_MatchFrameCpuSide)->DenseRange(1, 4);

}  // namespace
