// An explosion shakes the view of each local player with a body near it, by the damage or by
// the shake radius, and leaves the others alone.
#include <cmath>

#include "gameplay/game_flow_commands.h"
#include "gameplay/gameplay.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

struct GameFlowExplosion : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({0, 0, 0});
        p = main_with(e);
        ASSERT_EQ(camera_attach_player(p), 0);
        ASSERT_EQ(Local_players[0], p);
    }
    void explode(const vector3& at, float damage, float shake_radius)
    {
        p->camera->shake_amplitude = 0;
        p->camera->shake_seconds = 0;
        gameplay_play_explosion_fx(-1, room, 0, &at, damage, 5.0f, OBJ_HANDLE_NONE, nullptr, shake_radius);
    }
};

TEST_F(GameFlowExplosion, ShakesTheNearPlayersView)
{
    explode({10, 0, 0}, 1000.0f, 0.0f);
    EXPECT_NEAR(p->camera->shake_amplitude, 0.005f, 1e-6f);
    EXPECT_NEAR(p->camera->shake_seconds, std::sqrt(0.005f), 1e-5f);

    explode({0, 0, 5}, 0.0f, 20.0f);
    EXPECT_NEAR(p->camera->shake_amplitude, 0.1f, 1e-6f);

    // Too weak, too far, or nothing to shake with: the view stays still.
    explode({10, 0, 0}, 100.0f, 0.0f);
    EXPECT_EQ(p->camera->shake_amplitude, 0.0f);
    explode({0, 0, 25}, 1000.0f, 20.0f);
    EXPECT_EQ(p->camera->shake_amplitude, 0.0f);
    explode({0, 0, 1}, 0.1f, 0.1f);
    EXPECT_EQ(p->camera->shake_amplitude, 0.0f);

    // A player without a body is skipped.
    p->entity_handle = OBJ_HANDLE_NONE;
    explode({1, 0, 0}, 1000.0f, 0.0f);
    EXPECT_EQ(p->camera->shake_amplitude, 0.0f);
}

} // namespace
