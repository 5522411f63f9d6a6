// zq2 itself, headless, in its own game folder: it runs until closed and exits 0; a second
// copy exits 0 at once without output while the first runs on; a stale lock file blocks
// nothing.
#include "run_game.h"

#include <gtest/gtest.h>

namespace {

// Generous waits on conditions: sanitizers, the legal screen and a machine busy with many
// parallel tests make a start take far longer than it does alone.
constexpr int START_MS = 150000;
constexpr int END_MS = 60000;

// What is left of a start that may take at most START_MS in all.
struct start_budget {
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_MS);
    int left() const
    {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    }
};

void runs_until_closed_by(int sig)
{
    e2e::game_folder folder("close");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::game_run game = e2e::start_game(folder);
    ASSERT_TRUE(game.started());
    start_budget budget;
    ASSERT_TRUE(e2e::wait_for_lock(game, folder, "ZQ2MainMutexName", budget.left())) << game.err();
    ASSERT_TRUE(e2e::wait_for_handler(game, sig, budget.left())) << game.err();
    // The first frame runs the one-time initialisation; frames go on until the close.
    ASSERT_TRUE(e2e::wait_for_err(game, "-- Zanquore Initialized --", budget.left())) << game.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(sig);
    ASSERT_TRUE(game.wait(END_MS)) << "signal " << sig;
    EXPECT_EQ(game.exit_code(), 0) << "signal " << sig << "\n" << game.err();
}

TEST(StartupTest, RunsUntilTerminatedAndExitsZero) { runs_until_closed_by(SIGTERM); }
TEST(StartupTest, RunsUntilInterruptedAndExitsZero) { runs_until_closed_by(SIGINT); }

// Wherever the start is when the signal comes (before the window exists, among the module
// start-ups, in the logo movies or on the legal screen), the program ends in order.
TEST(StartupTest, TerminatedAnyTimeDuringTheStartItExitsZero)
{
    e2e::game_folder folder("early");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    for (int after_ms : {200, 1000, 5000}) {
        e2e::game_run game = e2e::start_game(folder, "after_" + std::to_string(after_ms));
        ASSERT_TRUE(game.started());
        // The program catches the signal from its first moment; a slow loader may start it late.
        ASSERT_TRUE(e2e::wait_for_handler(game, SIGTERM, START_MS)) << after_ms << " ms\n" << game.err();
        if (game.age_ms() < after_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms - game.age_ms()));
        ASSERT_TRUE(game.running()) << game.err();
        game.signal(SIGTERM);
        ASSERT_TRUE(game.wait(END_MS)) << after_ms << " ms";
        EXPECT_EQ(game.exit_code(), 0) << "signal after " << after_ms << " ms\n" << game.err();
    }
}

TEST(StartupTest, SecondCopyEndsAtOnceSilentlyAndTheFirstRunsOn)
{
    e2e::game_folder folder("second");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::game_run first = e2e::start_game(folder, "first");
    start_budget budget;
    ASSERT_TRUE(e2e::wait_for_lock(first, folder, "ZQ2MainMutexName", budget.left())) << first.err();

    e2e::game_run second = e2e::start_game(folder, "second");
    ASSERT_TRUE(second.wait(END_MS));
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_EQ(second.out(), "");
    EXPECT_EQ(second.err(), "");

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(first.running());
    ASSERT_TRUE(e2e::wait_for_handler(first, SIGTERM, budget.left()));
    first.signal(SIGTERM);
    ASSERT_TRUE(first.wait(END_MS));
    EXPECT_EQ(first.exit_code(), 0) << first.err();
}

TEST(StartupTest, StaleLockFileFromACrashBlocksNothing)
{
    e2e::game_folder folder("stale");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    {
        e2e::game_run crashed = e2e::start_game(folder, "crashed");
        ASSERT_TRUE(e2e::wait_for_lock(crashed, folder, "ZQ2MainMutexName", START_MS)) << crashed.err();
        crashed.signal(SIGKILL);
        ASSERT_TRUE(crashed.wait(END_MS));
    }
    ASSERT_TRUE(e2e::fs::exists(folder.runtime / "ZQ2MainMutexName"));

    e2e::game_run game = e2e::start_game(folder, "after");
    start_budget budget;
    ASSERT_TRUE(e2e::wait_for_lock(game, folder, "ZQ2MainMutexName", budget.left())) << game.err();
    ASSERT_TRUE(e2e::wait_for_handler(game, SIGTERM, budget.left()));
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

}  // namespace
