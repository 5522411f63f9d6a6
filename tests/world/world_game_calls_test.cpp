#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/portal.h"
#include "world/world_game_calls.h"

namespace {

int32_t Seen_flash = -1, Seen_kind = -1;

bool fake_choose(int32_t allow_flash, int32_t pass_kind, int32_t* mode) {
    Seen_flash = allow_flash;
    Seen_kind = pass_kind;
    *mode = 2;
    return pass_kind == 1;
}

// The level passes must draw in the current vision mode when no game is installed, and pass
// the game's answer through unchanged when one is.
TEST(WorldGameCalls, ChooseRenderModeIsSafeUnsetAndForwardsWhenSet) {
    const world_game_calls saved = World_game_calls;
    World_game_calls.choose_render_mode = nullptr;
    int32_t mode = -1;
    EXPECT_FALSE(world_choose_render_mode(1, 1, &mode));
    EXPECT_EQ(mode, -1);

    World_game_calls.choose_render_mode = fake_choose;
    EXPECT_TRUE(world_choose_render_mode(1, 1, &mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Seen_flash, 1);
    EXPECT_EQ(Seen_kind, 1);
    EXPECT_FALSE(world_choose_render_mode(0, 3, &mode));
    EXPECT_EQ(Seen_flash, 0);
    World_game_calls = saved;
}

world_brush Brushes[WORLD_ROOM_BRUSHES_MAX];
int32_t Listed_count = 0;

int32_t fake_room_brushes(const g_room*, world_brush** out) {
    for (int32_t i = 0; i < Listed_count && i < WORLD_ROOM_BRUSHES_MAX; ++i) out[i] = &Brushes[i];
    return Listed_count;
}

// A room's brushes come from the game in its order; without a game there are none, and a count
// beyond the list's size visits no more than the list holds.
TEST(WorldGameCalls, RoomBrushesAreVisitedInTheGamesOrderAndNeverPastTheList) {
    const world_game_calls saved = World_game_calls;
    std::vector<world_brush*> seen;
    auto visit = [&](world_brush* b) { seen.push_back(b); };
    World_game_calls.room_brushes = nullptr;
    world_for_each_room_brush(nullptr, visit);
    EXPECT_TRUE(seen.empty());

    World_game_calls.room_brushes = fake_room_brushes;
    Listed_count = 2;
    world_for_each_room_brush(nullptr, visit);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], &Brushes[0]);
    EXPECT_EQ(seen[1], &Brushes[1]);

    seen.clear();
    Listed_count = WORLD_ROOM_BRUSHES_MAX + 50;
    world_for_each_room_brush(nullptr, visit);
    EXPECT_EQ(seen.size(), static_cast<size_t>(WORLD_ROOM_BRUSHES_MAX));
    World_game_calls = saved;
}

std::string Calls;
void note_begin() { Calls += "begin "; }
void note_draw() { Calls += "draw "; }
void note_object(int32_t handle, g_solid*) { Calls += "object" + std::to_string(handle) + (Portal_in_object_draw ? "+ " : " "); }

// An object drawn at once sits in a mesh-queue level of its own, with the in-object-draw flag set
// while its callback runs; without the queue pair installed it is still drawn.
TEST(WorldGameCalls, AnObjectDrawnAtOnceIsWrappedInTheMeshQueuePair) {
    const world_game_calls saved = World_game_calls;
    World_game_calls.mesh_queue_begin = note_begin;
    World_game_calls.mesh_queue_draw = note_draw;
    Calls.clear();
    portal_queue_in_room(7, nullptr, note_object);
    EXPECT_EQ(Calls, "begin object7+ draw ");
    EXPECT_EQ(Portal_in_object_draw, 0);

    World_game_calls.mesh_queue_begin = nullptr;
    World_game_calls.mesh_queue_draw = nullptr;
    Calls.clear();
    portal_queue_in_room(8, nullptr, note_object);
    EXPECT_EQ(Calls, "object8+ ");
    World_game_calls = saved;
}

}  // namespace
