// The campaign's end asked for while another state is still pending, as a level's start trigger
// asks for it during the load: the movie screen with the credits after it wins.
#include "core/game_state.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "interface/screens/movie_screen.h"
#include "player_weapons/player.h"

#include <gtest/gtest.h>

TEST(CampaignEnd, FromALevelStartItReplacesThePendingInGameState)
{
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    gamestate_save(stack, params, &depth);
    player* saved_main = Main_player;
    const uint8_t saved_ending = Ending_pending;
    Main_player = nullptr;
    const int32_t loading[GAMESTATE_MAX_DEPTH] = {GS_LEVEL_LOADING};
    const uint16_t none[GAMESTATE_COUNT] = {};
    gamestate_restore(loading, none, 0);
    gamestate_set(GS_IN_GAME, false);
    ASSERT_EQ(gamestate_pending(), GS_IN_GAME);
    gameplay_end_campaign();
    EXPECT_EQ(gamestate_pending(), GS_MOVIE);
    EXPECT_EQ(Ending_pending, 1);
    EXPECT_EQ(Movie_screen.credits_after, 1);
    Movie_screen.credits_after = 0;
    Ending_pending = saved_ending;
    Main_player = saved_main;
    gamestate_cancel_pending();
    gamestate_restore(stack, params, depth);
}
