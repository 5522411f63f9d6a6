// The entry point's early exits: a running copy ends a new one silently before anything is
// created, and a machine without virtual memory gets the message box, both with status 0.
#include "spine/game_main.h"
#include "platform/os/instance_lock.h"
#include "platform/os/memory_status.h"
#include "platform/os/screen_saver.h"
#include "platform/os/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Reports zero for every amount, which the start takes as a machine with no virtual memory.
void no_virtual_memory(os_memory_info* out) { *out = {}; }

// Gives each test its own runtime folder, so files kept there are not shared with another test or
// with a game already running.
class ProgramStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(dir_), nullptr);
        setenv("XDG_RUNTIME_DIR", dir_, 1);
    }
    void TearDown() override
    {
        os_memory_status_set_source(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // mkdtemp overwrites the X's, but each test gets a new fixture object and so a fresh template.
    char dir_[32] = "/tmp/zq2_start_XXXXXX";
};

TEST_F(ProgramStartTest, SecondCopyEndsSilentlyBeforeCreatingAnything)
{
    // The test itself plays the running copy by holding the lock across the WinMain call.
    int first = os_lock_create(GAME_MAIN_LOCK_NAME);
    ASSERT_GE(first, 0);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(WinMain(nullptr, nullptr, "any words at all", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(os_window_handle(), nullptr);
    EXPECT_FALSE(os_screensaver_disabled());   // restored on the way out
    // The second copy must leave the first one's lock alone on its way out, so this is checked
    // before the test closes it.
    EXPECT_TRUE(os_lock_exists(GAME_MAIN_LOCK_NAME));
    os_lock_close(first);
}

TEST_F(ProgramStartTest, NoVirtualMemoryShowsTheMessageAndEnds)
{
    os_memory_status_set_source(no_virtual_memory);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Virtual memory disabled: You must have virtual memory enabled to play Zanquore II.  "
              "See the readme.txt for more information.\n");
    EXPECT_EQ(os_window_handle(), nullptr);
    EXPECT_FALSE(os_screensaver_disabled());
    // Nobody held the lock this time, so the start got as far as the memory check. A lock left
    // behind would make the next start end as a second copy.
    EXPECT_FALSE(os_lock_exists(GAME_MAIN_LOCK_NAME));
}

}  // namespace
