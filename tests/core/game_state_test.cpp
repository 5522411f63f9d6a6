// Game-state stack: request rules, processing order, overlays, the controller-lost overlay
// and the depth limit, observed through recording handlers.
#include "core/game_state.h"
#include "gameplay/gameplay.h"
#include "multiplayer/multi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Log;
// A request the frame (or leave) handler of a state makes once.
int Frame_request_from = 0, Frame_request_to = 0;
// Zero means that no request is armed; it is not an accepted state id, so it matches no handler.
int Leave_request_from = 0, Leave_request_to = 0;

// Handlers are plain function pointers and are not told which state they run for, so the id is a
// template argument and each state gets its own functions.
template <int S>
void rec_enter(int previous) { Log.push_back("enter " + std::to_string(S) + " from " + std::to_string(previous)); }
template <int S>
void rec_leave(int next, bool unwinding)
{
    Log.push_back("leave " + std::to_string(S) + " to " + std::to_string(next) + (unwinding ? " unwinding" : ""));
    if (Leave_request_from == S) {
        // Disarmed before the call so that the request is made once, even if this state is left
        // again.
        Leave_request_from = 0;
        gamestate_set(Leave_request_to, false);
    }
}
template <int S>
bool rec_frame(int argument)
{
    Log.push_back("frame " + std::to_string(S) + " arg " + std::to_string(argument));
    if (Frame_request_from == S) {
        Frame_request_from = 0;
        gamestate_set(Frame_request_to, false);
    }
    return false;
}

template <int S>
void record_state()
{
    gamestate_handlers h = {rec_enter<S>, rec_leave<S>, rec_frame<S>};
    gamestate_set_handlers(S, &h);
}

void log_rumble() { Log.push_back("rumble"); }
void log_cache() { Log.push_back("cache"); }
void log_cache_end() { Log.push_back("cache end"); }
// Keeps service calls out of Log, so these tests compare handler calls only.
void ignore() {}

class GameStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        gamestate_clear_all();
        record_state<2>();
        record_state<12>();
        record_state<15>();
        record_state<22>();
        record_state<24>();
        record_state<37>();
        record_state<48>();
        gamestate_services s = {ignore, ignore, ignore};
        gamestate_set_services(&s);
        Log.clear();
        Frame_request_from = Leave_request_from = 0;
    }
    void TearDown() override { gamestate_clear_all(); }

    // Applies one request and forgets what it logged.
    void apply(int state)
    {
        gamestate_set(state, false);
        gamestate_process();
        Log.clear();
    }
    // An overlay of 1 keeps the covered state's frame running, and argument is what that covered
    // state's frame handler receives, not the pushed one's.
    void apply_push(int state, uint8_t overlay = 0, uint8_t argument = 0)
    {
        gamestate_push(state, overlay, argument);
        gamestate_process();
        Log.clear();
    }
};

using Lines = std::vector<std::string>;

TEST_F(GameStateTest, SecondSetInOneFrameIsRefusedUnlessForced)
{
    gamestate_set(2, false);
    gamestate_set(15, false);
    EXPECT_EQ(gamestate_pending(), 2);
    // Force replaces the pending 2, which is then never entered: the log goes from 0, no state,
    // straight to 15.
    gamestate_set(15, true);
    EXPECT_EQ(gamestate_pending(), 15);
    EXPECT_EQ(gamestate_process(), 15);
    EXPECT_EQ(Log, (Lines{"enter 15 from 0", "frame 15 arg 0"}));
    EXPECT_FALSE(gamestate_busy());
}

TEST_F(GameStateTest, SetOverThreeStatesLeavesTopThenUnwindsDownwards)
{
    apply(2);
    apply_push(15);
    apply_push(22);
    // The stack is 2, 15, 22. The top leaves normally, the covered states leave downwards with
    // unwinding set, and the new state is told it came from 22, the old top.
    gamestate_set(24, false);
    EXPECT_EQ(gamestate_process(), 24);
    EXPECT_EQ(Log, (Lines{"leave 22 to 24", "leave 15 to 24 unwinding", "leave 2 to 24 unwinding",
                          "enter 24 from 22", "frame 24 arg 0"}));
    // Depth is the index of the top, so a single state has depth 0.
    EXPECT_EQ(gamestate_depth(), 0);
}

TEST_F(GameStateTest, RequestFromFrameHandlerAppliesBeforeNextFramesHandlers)
{
    apply(2);
    Frame_request_from = 2;
    Frame_request_to = 15;
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"frame 2 arg 0"}));
    EXPECT_EQ(gamestate_pending(), 15);
    Log.clear();
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"leave 2 to 15", "enter 15 from 2", "frame 15 arg 0"}));
}

TEST_F(GameStateTest, RequestFromLeaveHandlerIsHeldForTheNextFrame)
{
    apply(2);
    Leave_request_from = 2;
    Leave_request_to = 22;
    // Leaving 2 asks for 22 while the change to 15 is under way; 15 is still entered and 22 waits
    // for the next process call.
    gamestate_set(15, false);
    gamestate_process();
    EXPECT_EQ(gamestate_current(), 15);
    EXPECT_EQ(gamestate_pending(), 22);
    Log.clear();
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"leave 15 to 22", "enter 22 from 15", "frame 22 arg 0"}));
}

TEST_F(GameStateTest, ControllerLostOverlayRules)
{
    apply(2);
    apply_push(37, 1, 0);
    // A set is refused while 37 is on top, forced or not.
    EXPECT_EQ(gamestate_set(15, true), 15);
    // The call returned the id it was given although it refused it, so only the pending value
    // shows the refusal.
    EXPECT_EQ(gamestate_pending(), 0);
    // Popping 37 does not re-enter the state below.
    gamestate_pop();
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"leave 37 to 2", "frame 2 arg 0"}));

    // A push over 37 drops it at once, without its leave handler.
    apply_push(37, 1, 0);
    gamestate_push(48, 1, 1);
    EXPECT_EQ(gamestate_current(), 2);
    gamestate_process();
    // The push still makes state 2 leave, but the overlay flag keeps its frame running ahead of
    // 48's, with the pushed argument 1.
    EXPECT_EQ(Log, (Lines{"leave 2 to 48", "enter 48 from 2", "frame 2 arg 1", "frame 48 arg 0"}));
}

TEST_F(GameStateTest, ChangedThisFrameLastsFromTheRequestToTheEnter)
{
    EXPECT_FALSE(gamestate_changed_this_frame());
    gamestate_set(2, false);
    EXPECT_TRUE(gamestate_changed_this_frame());
    gamestate_process();
    EXPECT_FALSE(gamestate_changed_this_frame());
    // Also when the enter handler is skipped because the controller-lost overlay went away.
    apply_push(37, 1, 0);
    gamestate_pop();
    EXPECT_TRUE(gamestate_changed_this_frame());
    gamestate_process();
    EXPECT_FALSE(gamestate_changed_this_frame());
    // A refused set changes nothing.
    apply_push(37, 1, 0);
    gamestate_set(15, true);
    EXPECT_FALSE(gamestate_changed_this_frame());
}

TEST_F(GameStateTest, PoppingAnOrdinaryOverlayEntersTheUncoveredState)
{
    apply(12);
    apply_push(48, 1, 1);
    gamestate_pop();
    gamestate_process();
    // Unlike 37, overlay 48 makes state 12 enter again when it goes.
    EXPECT_EQ(Log, (Lines{"leave 48 to 12", "enter 12 from 48", "frame 12 arg 0"}));
}

TEST_F(GameStateTest, OverlayChainRunsBottomUpWithUnderlayArguments)
{
    apply(12);
    apply_push(48, 1, 1);
    apply_push(15, 1, 7);
    gamestate_process();
    // Each push hands its argument to the state it covers: 48 came with 1 for state 12, 15 came
    // with 7 for 48, and the top gets 0.
    EXPECT_EQ(Log, (Lines{"frame 12 arg 1", "frame 48 arg 7", "frame 15 arg 0"}));
    EXPECT_EQ(gamestate_previous(), 48);
}

TEST_F(GameStateTest, PushOntoFullStackIsRefused)
{
    apply(2);
    for (int i = 1; i < GAMESTATE_MAX_DEPTH; i++)
        apply_push(i % 2 ? 15 : 22);
    // The first state takes index 0, so the pushes for i = 1 up to GAMESTATE_MAX_DEPTH - 1 fill
    // the stack exactly.
    EXPECT_EQ(gamestate_depth(), GAMESTATE_MAX_DEPTH - 1);
    gamestate_push(24, 0, 0);
    EXPECT_FALSE(gamestate_busy());
    gamestate_process();
    EXPECT_EQ(gamestate_depth(), GAMESTATE_MAX_DEPTH - 1);
    EXPECT_EQ(gamestate_current(), 15);
}

TEST_F(GameStateTest, OutOfRangeIdsAreRefused)
{
    for (int bad : {-1, 0, 55, 1000}) {
        // Force overrides a pending request but not the range check.
        gamestate_set(bad, true);
        gamestate_push(bad, 0, 0);
        EXPECT_FALSE(gamestate_busy()) << bad;
    }
}

TEST_F(GameStateTest, SaveAndRestoreKeepStackAndParameters)
{
    apply(12);
    apply_push(48, 1, 1);
    int32_t stack[GAMESTATE_MAX_DEPTH];
    // Parameters are kept one per state id, not per stack level, so this array needs
    // GAMESTATE_COUNT entries.
    uint16_t params[GAMESTATE_COUNT];
    int32_t depth;
    gamestate_save(stack, params, &depth);
    apply(2);
    // Restoring calls no enter or leave handlers, so the log holds only frame lines; 12 still gets
    // argument 1 from the saved parameters.
    gamestate_restore(stack, params, depth);
    EXPECT_EQ(gamestate_current(), 48);
    EXPECT_EQ(gamestate_previous(), 12);
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"frame 12 arg 1", "frame 48 arg 0"}));
}

// The table's own rows: rumble keeps running only under the in-game and multiplayer frames
// with argument 0 and in the loading rows.
class GameStateTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        gamestate_clear_all();
        // No handlers are recorded here, so the table's own rows run and only the services report
        // through Log: cache before a state's frame work, cache end after it, and rumble in
        // between when it is stopped.
        gamestate_services s = {log_cache, log_cache_end, log_rumble};
        gamestate_set_services(&s);
        Log.clear();
    }
    void TearDown() override
    {
        gamestate_clear_all();
        Multiplayer_active = 0;
        Ending_pending = 0;
        gameplay_unpause(true);  // the pause row's entry pauses the game
    }
};

TEST_F(GameStateTableTest, RumbleStopsExceptUnderTheRunningGame)
{
    gamestate_set(GS_IN_GAME, false);
    gamestate_process();
    EXPECT_EQ(Log, (Lines{"cache", "cache end"}));
    Log.clear();
    gamestate_push(GS_PAUSE, 1, 1);
    gamestate_process();
    // Covered by the pause menu, the in-game frame gets argument 1 and stops the rumble, then the
    // pause frame does so too; each has its own cache pair.
    EXPECT_EQ(Log, (Lines{"cache", "rumble", "cache end", "cache", "rumble", "cache end"}));
}

TEST_F(GameStateTableTest, LevelRowsChainThroughToTheirNextStates)
{
    gamestate_set(GS_LEVEL_EXIT, false);
    gamestate_process();
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_SAVE);
    gamestate_process();
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOADING);
    // GS_LEVEL_LOADING is already pending, so an unforced set would be refused.
    gamestate_set(7, true);
    gamestate_process();
    EXPECT_EQ(gamestate_pending(), GS_IN_GAME);
    EXPECT_EQ(Log, (Lines{"cache", "cache end", "cache", "cache end", "cache", "cache end"}));
}

TEST_F(GameStateTableTest, LeaveGameChoosesTheNextScreen)
{
    struct Case { uint8_t multiplayer, ending; int next; };
    // Multiplayer outranks the ending: with both set, the stats screen wins over the movie.
    for (Case c : {Case{0, 0, GS_MAIN_MENU}, Case{1, 0, GS_GAME_STATS}, Case{0, 1, GS_MOVIE}, Case{1, 1, GS_GAME_STATS}}) {
        // The previous case left its next state pending, which would refuse this case's unforced
        // set.
        gamestate_clear_all();
        Multiplayer_active = c.multiplayer;
        Ending_pending = c.ending;
        gamestate_set(GS_LEAVE_GAME, false);
        gamestate_process();
        // A uint8_t would print as a character, hence the casts.
        EXPECT_EQ(gamestate_pending(), c.next) << int(c.multiplayer) << int(c.ending);
    }
}

}  // namespace
