// zq2 itself, headless, in its own game folder: it runs until closed and exits 0; a second
// copy exits 0 at once without output while the first runs on; a stale lock file blocks
// nothing.
#include "run_game.h"

#include <gtest/gtest.h>

namespace {

constexpr int START_MS = 30000;   // sanitizers and the legal screen make the start slow
constexpr int END_MS = 15000;

TEST(StartupTest, RunsUntilClosedAndExitsZero)
{
    for (int sig : {SIGTERM, SIGINT}) {
        e2e::game_folder folder("close");
        ASSERT_TRUE(folder.ok()) << folder.kit_log();
        e2e::game_run game = e2e::start_game(folder);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(e2e::wait_for_lock(game, folder, "ZQ2MainMutexName", START_MS)) << game.err();
        ASSERT_TRUE(e2e::wait_for_handler(game, sig, START_MS)) << game.err();
        // The first frame runs the one-time initialisation; frames go on until the close.
        ASSERT_TRUE(e2e::wait_for_err(game, "-- Zanquore Initialized --", START_MS)) << game.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(game.running()) << game.err();
        game.signal(sig);
        ASSERT_TRUE(game.wait(END_MS)) << "signal " << sig;
        EXPECT_EQ(game.exit_code(), 0) << "signal " << sig << "\n" << game.err();
    }
}

TEST(StartupTest, SecondCopyEndsAtOnceSilentlyAndTheFirstRunsOn)
{
    e2e::game_folder folder("second");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::game_run first = e2e::start_game(folder, "first");
    ASSERT_TRUE(e2e::wait_for_lock(first, folder, "ZQ2MainMutexName", START_MS)) << first.err();

    e2e::game_run second = e2e::start_game(folder, "second");
    ASSERT_TRUE(second.wait(END_MS));
    EXPECT_EQ(second.exit_code(), 0);
    EXPECT_EQ(second.out(), "");
    EXPECT_EQ(second.err(), "");

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(first.running());
    ASSERT_TRUE(e2e::wait_for_handler(first, SIGTERM, START_MS));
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
    EXPECT_TRUE(e2e::wait_for_lock(game, folder, "ZQ2MainMutexName", START_MS)) << game.err();
    ASSERT_TRUE(e2e::wait_for_handler(game, SIGTERM, START_MS));
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

}  // namespace
