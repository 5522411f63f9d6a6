// One frame in its strict order, with recording steps; the quit paths; the screens that
// present themselves; the pause menu over a dead player; and the inactive wait.
#include "spine/game_main.h"
#include "core/game_state.h"
#include "core/os_shell.h"
#include "multiplayer/multi.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Log;
// What the process step returns, standing for the state the frame just ran; tests change it to
// steer how the frame ends.
int Process_result;
bool Close_during_pump;

// The flag goes up inside the pump, so the frame must look at it after this step and not only at
// its start.
void pump() { Log.push_back("pump"); if (Close_during_pump) Close_requested = 1; }
void async() { Log.push_back("async"); }
void clip() { Log.push_back("clip"); }
void clear() { Log.push_back("clear"); }
void poll() { Log.push_back("poll"); }
int frametime() { Log.push_back("frametime"); return 0; }
int process() { Log.push_back("process"); return Process_result; }
void ffb() { Log.push_back("ffb"); }
void snd(int) { Log.push_back("snd"); }
void end(int) { Log.push_back("end"); }
bool never_pop() { return false; }
bool quiet_frame(int) { return true; }

using Lines = std::vector<std::string>;

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        game_frame_ops ops = {pump, async, clip, clear, poll, frametime, process, never_pop, ffb, snd, end};
        game_set_frame_ops(&ops);
        Log.clear();
        Process_result = GS_MAIN_MENU;
        Close_during_pump = false;
        Close_requested = 0;
        gamestate_clear_all();
    }
    void TearDown() override
    {
        game_set_frame_ops(nullptr);
        Close_requested = 0;
        gamestate_clear_all();
        // Undoes the deactivation that one test sends through os_window_proc; otherwise later
        // tests could start with an inactive application.
        os_shell_reset();
    }
};

TEST_F(FrameTest, StepsRunInTheirStrictOrder)
{
    EXPECT_EQ(game_do_frame(), 0);
    EXPECT_EQ(Log, (Lines{"pump", "async", "clip", "clear", "poll", "frametime", "process", "ffb", "snd", "end"}));
}

TEST_F(FrameTest, CloseRequestEndsTheFrameRightAfterThePump)
{
    Close_during_pump = true;
    EXPECT_EQ(game_do_frame(), 1);
    EXPECT_EQ(Log, (Lines{"pump"}));
}

TEST_F(FrameTest, QuitStateEndsTheLoopAfterAFullFrame)
{
    Process_result = GS_QUIT;
    EXPECT_EQ(game_do_frame(), 1);
    EXPECT_EQ(Log.back(), "end");
}

TEST_F(FrameTest, InitialisationAndLoadingStatesDoNotPresent)
{
    // The first five states must not reach the end step, because they present their own screens;
    // 2, 12 and 48 must reach it.
    for (int state : {1, 4, 9, 10, 11, 2, 12, 48}) {
        Log.clear();
        Process_result = state;
        game_do_frame();
        bool presented = Log.back() == "end";
        bool own_screen = state == 1 || state == 4 || state == 9 || state == 10 || state == 11;
        EXPECT_EQ(presented, !own_screen) << state;
    }
}

TEST_F(FrameTest, PauseMenuOverAPlayerWithoutEntityIsPoppedInSinglePlayer)
{
    // The null process and pop members let the real game-state stack run, so the pushes and pops
    // below take effect, while the other steps still only log.
    game_frame_ops ops = {pump, async, clip, clear, poll, frametime, nullptr, nullptr, ffb, snd, end};
    game_set_frame_ops(&ops);
    gamestate_handlers quiet = {nullptr, nullptr, quiet_frame};
    gamestate_set_handlers(GS_IN_GAME, &quiet);
    gamestate_set_handlers(GS_PAUSE, &quiet);
    gamestate_set(GS_IN_GAME, false);
    game_do_frame();
    gamestate_push(GS_PAUSE, 1, 1);
    game_do_frame();
    ASSERT_EQ(gamestate_current(), GS_PAUSE);
    // There is no local player, so it has no entity: the frame asks for the pop itself.
    EXPECT_TRUE(gamestate_busy());
    // A pop is not a set request, so the stack is busy while no state id is pending; the next
    // frame carries the pop out.
    EXPECT_EQ(gamestate_pending(), 0);
    game_do_frame();
    EXPECT_EQ(gamestate_current(), GS_IN_GAME);

    // With multiplayer on, the same push leaves nothing requested after the frame, so the menu
    // stays up.
    Multiplayer_active = 1;
    gamestate_push(GS_PAUSE, 1, 1);
    game_do_frame();
    EXPECT_FALSE(gamestate_busy());
    // Neither SetUp nor TearDown touches this flag, so it must be cleared here.
    Multiplayer_active = 0;
}

std::vector<uint32_t> Inactive_sleeps;
// The close arrives while the loop waits, as a close of a minimised window would.
void sleep_then_close(uint32_t ms)
{
    Inactive_sleeps.push_back(ms);
    // Closing on the third sleep shows that the loop keeps waiting, and the exact count of 3
    // checked later shows that it looks at the flag before sleeping again.
    if (Inactive_sleeps.size() == 3)
        Close_requested = 1;
}

TEST_F(FrameTest, CloseWhileInactiveStillEndsTheLoop)
{
    os_window_proc(nullptr, OS_WM_ACTIVATEAPP, 0, 0);
    ASSERT_FALSE(os_app_active());
    Inactive_sleeps.clear();
    os_clock_source source = {nullptr, nullptr, nullptr, sleep_then_close};
    os_clock_set_source(&source);
    game_run_frames();   // returns instead of waiting for an activation that never comes
    os_clock_set_source(nullptr);
    EXPECT_TRUE(Log.empty());   // no frame ran while inactive
    ASSERT_EQ(Inactive_sleeps.size(), 3u);
    for (uint32_t ms : Inactive_sleeps)
        EXPECT_GT(ms, 0u);      // it waits rather than spins
}

TEST_F(FrameTest, ArgumentListIsFixedAndIgnoresExtraWords)
{
    char buffer[8192];
    const char* argv[GAME_MAX_ARGS];
    EXPECT_EQ(game_build_args("", buffer, sizeof buffer, argv), 1);
    EXPECT_STREQ(argv[0], "zq2.exe");

    // Runs of blanks count as one separator and those at either end add no words; a tab does not
    // separate, so two and three stay one argument. The count of 3 includes the program name.
    EXPECT_EQ(game_build_args("  one   two\tthree  ", buffer, sizeof buffer, argv), 3);
    EXPECT_STREQ(argv[1], "one");
    EXPECT_STREQ(argv[2], "two\tthree");

    std::string many;
    for (int i = 0; i < 300; i++)
        many += "w" + std::to_string(i) + " ";
    EXPECT_EQ(game_build_args(many.c_str(), buffer, sizeof buffer, argv), GAME_MAX_ARGS);
    // argv[0] is the program name, so argv[k] holds w(k-1): w254 in the last slot means 256 slots,
    // and the other 45 words are dropped.
    EXPECT_STREQ(argv[GAME_MAX_ARGS - 1], "w254");
}

TEST(DefaultModeTest, EachZeroIsReplacedOnItsOwn)
{
    struct Case { int w, h, d, ew, eh, ed; };
    // The loop copies each case because the call writes its defaults back through the pointers;
    // {800, 0, 16} comes back as 800, 480, 16.
    for (Case c : {Case{0, 0, 0, 640, 480, 32}, Case{800, 0, 16, 800, 480, 16}, Case{0, 600, 0, 640, 600, 32},
                   Case{1024, 768, 32, 1024, 768, 32}}) {
        game_default_mode(&c.w, &c.h, &c.d);
        EXPECT_EQ(c.w, c.ew);
        EXPECT_EQ(c.h, c.eh);
        EXPECT_EQ(c.d, c.ed);
    }
}

}  // namespace
