// platform/os: single-instance locks, the program folder, memory figures, the screen-saver
// switch and the replaceable clock.
#include "platform/os/clock.h"
#include "platform/os/instance_lock.h"
#include "platform/os/memory_status.h"
#include "platform/os/program_folder.h"
#include "platform/os/screen_saver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Tests the small system services: instance locks, the program folder, memory figures, the screen
// saver and the clock. The lock tests point XDG_RUNTIME_DIR at a private temporary folder, so they
// cannot meet the locks of a running program. The memory source and the clock source are
// process-wide, so each test that replaces one puts the real one back with a null pointer before
// it ends.
class InstanceLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X characters in dir_, which is why it is a
        // writable array and not a literal.
        ASSERT_NE(mkdtemp(dir_), nullptr);
        setenv("XDG_RUNTIME_DIR", dir_, 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    char dir_[32] = "/tmp/zq2_lock_XXXXXX";
};

TEST_F(InstanceLockTest, OneHolderAtATime)
{
    EXPECT_FALSE(os_lock_exists("ZQ2MainMutexName"));
    int lock = os_lock_create("ZQ2MainMutexName");
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(os_lock_exists("ZQ2MainMutexName"));
    // A second lock is refused even within the process that already holds the first.
    EXPECT_EQ(os_lock_create("ZQ2MainMutexName"), -1);
    EXPECT_FALSE(os_lock_exists("Kestrune"));   // names are separate
    os_lock_close(lock);
    EXPECT_FALSE(os_lock_exists("ZQ2MainMutexName"));
}

TEST_F(InstanceLockTest, AnotherProcessHoldingTheLockIsSeen)
{
    // The child reports over the pipe once it has tried the lock, so the parent does not look too
    // early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        int lock = os_lock_create("ZQ2MainMutexName");
        char c = lock >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        // Holds the lock long enough for the parent's checks. _exit then leaves without running
        // the test program's own cleanup in the child.
        sleep(2);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_TRUE(os_lock_exists("ZQ2MainMutexName"));
    EXPECT_EQ(os_lock_create("ZQ2MainMutexName"), -1);
    kill(child, SIGKILL);   // as a crash: the lock file stays behind
    waitpid(child, nullptr, 0);
    std::string path = std::string(dir_) + "/ZQ2MainMutexName";
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
    // The file still exists, so a lock must be judged by a living holder and not by the file being
    // there.
    EXPECT_FALSE(os_lock_exists("ZQ2MainMutexName"));
    int lock = os_lock_create("ZQ2MainMutexName");
    EXPECT_GE(lock, 0);
    os_lock_close(lock);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(InstanceLockTest, UnusableRuntimeFolderFallsBackToTmp)
{
    // Unique per process: /tmp is shared with every other run on the machine.
    std::string name = "zq2_lock_fallback_" + std::to_string(getpid());
    std::string in_tmp = "/tmp/" + name;
    std::string missing = std::string(dir_) + "/missing";
    setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    int lock = os_lock_create(name.c_str());
    EXPECT_GE(lock, 0);
    EXPECT_EQ(access(in_tmp.c_str(), F_OK), 0);
    EXPECT_TRUE(os_lock_exists(name.c_str()));
    os_lock_close(lock);
    // This file lies outside dir_, so TearDown would not remove it.
    unlink(in_tmp.c_str());
}

TEST(ProgramFolderTest, IsTheTestProgramsFolderWithASlash)
{
    char folder[4096];
    ASSERT_TRUE(os_program_folder(folder, sizeof folder));
    std::string f = folder;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    char self[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // Finding the folder at position 0 means it is a prefix of the program's path.
    EXPECT_EQ(std::string(self).rfind(f, 0), 0u);

    // Too small for the path: the call fails and leaves an empty string, not a cut-off one.
    char tiny[4];
    EXPECT_FALSE(os_program_folder(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

void no_memory(os_memory_info* out) { *out = {}; }

TEST(MemoryStatusTest, RealFiguresAndReplacement)
{
    os_memory_info info;
    os_memory_status(&info);
    EXPECT_GT(info.total_physical, 0u);
    EXPECT_GE(info.total_virtual, info.total_physical);
    os_memory_status_set_source(no_memory);
    os_memory_status(&info);
    EXPECT_EQ(info.total_virtual, 0u);
    os_memory_status_set_source(nullptr);
    os_memory_status(&info);
    EXPECT_GT(info.total_virtual, 0u);
}

TEST(ScreenSaverTest, SwitchedOffOnceAndRestored)
{
    os_screensaver_save_and_disable();
    // The second call must not save the already disabled state, or the single restore below would
    // bring that back.
    os_screensaver_save_and_disable();
    EXPECT_TRUE(os_screensaver_disabled());
    os_screensaver_restore();
    EXPECT_FALSE(os_screensaver_disabled());
}

int64_t Ticks = 5;
int64_t fake_counter() { return Ticks; }

TEST(ClockTest, SourceCanBeReplacedPieceByPiece)
{
    // Only the counter is replaced. A null entry leaves the real function in place.
    os_clock_source source = {fake_counter, nullptr, nullptr, nullptr};
    os_clock_set_source(&source);
    EXPECT_EQ(os_counter_read(), 5);
    uint32_t a = os_time_ms();
    os_sleep_ms(20);
    // The unsigned difference holds even if the millisecond clock wraps. One millisecond of slack
    // covers readings cut to whole milliseconds.
    EXPECT_GE(os_time_ms() - a, 19u);   // the real clock and sleep stayed
    os_clock_set_source(nullptr);
    int64_t c1 = os_counter_read();
    os_sleep_ms(2);
    EXPECT_GE(os_counter_read() - c1, 2 * OS_COUNTER_FREQUENCY / 1000);
}

// A sleep to a point on the real counter never wakes before it, including a point off the
// microsecond grid; a point already past costs no sleep at all.
TEST(ClockTest, SleepUntilNeverWakesBeforeThePoint)
{
    os_clock_set_source(nullptr);
    for (int64_t ahead : {int64_t{1}, int64_t{3'337}, OS_COUNTER_FREQUENCY / 100}) {
        int64_t point = os_counter_read() + ahead;
        os_sleep_until(point);
        EXPECT_GE(os_counter_read(), point) << ahead << " ticks ahead";
    }
    os_sleep_until(0);
    os_sleep_until(os_counter_read() - OS_COUNTER_FREQUENCY);
}

// A source that brings its own counter sleeps to a point on that counter, through its sleep.
TEST(ClockTest, SleepUntilOnAReplacedCounterUsesItsSleep)
{
    // Static so that the lambda can reach it without a capture and still convert to a plain
    // function pointer.
    static std::vector<uint32_t> slept;
    slept.clear();
    os_clock_source source = {fake_counter, nullptr, nullptr, [](uint32_t ms) { slept.push_back(ms); }};
    os_clock_set_source(&source);
    Ticks = 1'000'000;
    // At 10000 ticks per millisecond, 25999 ticks give 2 and the remainder is dropped. The fake
    // counter does not move during the sleep, so waiting for it to reach the point would never
    // end.
    os_sleep_until(Ticks + 25'999);   // 2.6 ms: the whole milliseconds only
    os_sleep_until(Ticks - 1);
    os_clock_set_source(nullptr);
    // One entry only: the point already past must not call the sleep at all, not even with zero.
    EXPECT_EQ(slept, std::vector<uint32_t>{2});
}

}  // namespace
