// Asynchronous read queue (both the background and the polled path), progress and chunked reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "core/os_shell.h"
#include "core/timer.h"
#include "fs_fixture.h"
#include "platform/os/clock.h"
#include "platform/os/os_file.h"
#include "tools/kit/packfile_writer.h"

namespace {

// Byte i holds i * 13 + seed cut to eight bits, so pattern(3, 1) gives 1, 14, 27. As 13 is odd,
// the values repeat only after 256 bytes, and two seeds below 256 differ at every index, so a
// buffer filled from the wrong file does not compare equal.
std::vector<uint8_t> pattern(int n, int seed)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + seed);
    return v;
}

// Polls until the record is done (the background path finishes on its own time).
void update_until_done(async_completion* c)
{
    // Gives up after 2000 rounds, about two seconds of sleeping or more, so a read that never
    // finishes fails the caller's check instead of hanging the run. The flag is tested again after
    // the update to skip a pointless sleep.
    for (int i = 0; i < 2000 && !flag_is_set(&c->done); ++i) {
        async_update();
        if (!flag_is_set(&c->done))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The parameter is the OS version forced for the test, so every TEST_P body below must hold for
// both ways of serving the queue.
class AsyncRead : public fs_fixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        fs_fixture::SetUp();
        os_force_version(GetParam());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the forced version is put back to 0 while the base
        // fixture still stands.
        os_force_version(0);
        fs_fixture::TearDown();
    }
};

TEST_P(AsyncRead, RequestsEndInOrderOnePerUpdate)
{
    // The sizes shrink from 10000 bytes to 1, so a queue that finished short reads first would
    // break the order checked at the end.
    std::vector<uint8_t> files[3] = {pattern(10000, 1), pattern(5000, 2), pattern(1, 3)};
    std::vector<uint8_t> buffers[3];
    async_completion done[3] = {};
    for (int i = 0; i < 3; ++i) {
        write("a" + std::to_string(i), files[i]);
        buffers[i].assign(files[i].size(), 0);
        ASSERT_TRUE(async_request_read(path("a" + std::to_string(i)).c_str(),
                                       static_cast<int32_t>(files[i].size()), buffers[i].data(), &done[i]));
    }
    // Nothing has called async_update yet, so all three requests still count, even if their bytes
    // have already been read.
    EXPECT_EQ(async_queue_count(), 3);
    // -1 means not seen ended yet; otherwise the number of the update after which the flag was
    // first found set.
    int ended_before[3] = {-1, -1, -1};
    for (int update = 0; update < 5000 && !flag_is_set(&done[2].done); ++update) {
        // Flags are counted on both sides of a single async_update call, so the difference is what
        // ended around that call: at most one record.
        int before = 0;
        for (const async_completion& c : done)
            before += flag_is_set(const_cast<flag_word*>(&c.done)) ? 1 : 0;
        async_update();
        int after = 0;
        for (int i = 0; i < 3; ++i) {
            if (flag_is_set(&done[i].done)) {
                ++after;
                if (ended_before[i] < 0)
                    ended_before[i] = update;
            }
        }
        EXPECT_LE(after - before, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(flag_is_set(&done[i].done));
        EXPECT_EQ(async_read_result(&done[i]), 0);
        EXPECT_EQ(buffers[i], files[i]);
    }
    // Strictly less, so two records that ended in the same update would fail too.
    EXPECT_LT(ended_before[0], ended_before[1]);
    EXPECT_LT(ended_before[1], ended_before[2]);
    EXPECT_EQ(async_queue_count(), 0);
}

TEST_P(AsyncRead, LimitsAndErrors)
{
    std::vector<uint8_t> data = pattern(100, 0);
    write("f", data);
    uint8_t buffer[200];
    async_completion c = {};
    // A zero size, a null name, a null buffer and a missing file are each refused by the request
    // itself. Nothing is queued, and the same record can be used for the valid request that
    // follows.
    EXPECT_FALSE(async_request_read(path("f").c_str(), 0, buffer, &c));
    EXPECT_FALSE(async_request_read(nullptr, 10, buffer, &c));
    EXPECT_FALSE(async_request_read(path("f").c_str(), 10, nullptr, &c));
    EXPECT_FALSE(async_request_read(path("missing").c_str(), 10, buffer, &c));
    EXPECT_EQ(async_queue_count(), 0);

    // More than the file holds: the short read is a failure, never a success.
    ASSERT_TRUE(async_request_read(path("f").c_str(), 200, buffer, &c));
    // The request was accepted although only 100 of the 200 bytes exist; the shortfall comes out
    // as the result of the finished record, not as a refusal.
    update_until_done(&c);
    ASSERT_TRUE(flag_is_set(&c.done));
    EXPECT_EQ(async_read_result(&c), -1);
}

TEST_P(AsyncRead, FullQueueRefusesBeforeOpening)
{
    write("f", pattern(8, 0));
    // Twenty requests fill the queue; the last buffer and record, index 20, belong to the one that
    // must be refused.
    static uint8_t buffers[21][8];
    async_completion done[21] = {};
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(async_request_read(path("f").c_str(), 8, buffers[i], &done[i]));
    }
    // The lowest free descriptor before and after: a 21st request must leave no file open.
    int probe = ::dup(0);
    ::close(probe);
    EXPECT_FALSE(async_request_read(path("f").c_str(), 8, buffers[20], &done[20]));
    // dup returns the lowest free number, so a file left open by the refused request would occupy
    // the probed number and this probe would come out higher.
    int probe_after = ::dup(0);
    ::close(probe_after);
    EXPECT_EQ(probe, probe_after);
    // No update has run since the first request, so the count shows exactly what was accepted.
    EXPECT_EQ(async_queue_count(), 20);
    for (int i = 0; i < 20; ++i)
        update_until_done(&done[i]);
    EXPECT_EQ(async_queue_count(), 0);
    // A refused request must not touch its record: nobody would ever finish it.
    EXPECT_FALSE(flag_is_set(&done[20].done));
}

TEST_P(AsyncRead, MemberOfAPackfileStreamsFromItsOffset)
{
    std::vector<kit_packed_member> layout;
    // The two members use different seeds, 1 and 9, so streaming from the start of the pack or
    // from the first member cannot match the expected bytes.
    std::vector<uint8_t> member = pattern(3000, 9);
    ASSERT_TRUE(kit_write_packfile(path("anims.kpp"), {{"first.bin", pattern(777, 1)}, {"Second.bin", member}}, &layout));
    ASSERT_TRUE(packfile_register(3, "anims.kpp", true));
    // The entry is filled in by hand from the writer's layout instead of being looked up by name.
    // Its packfile_id has to equal the 3 given to packfile_register, since that number is what
    // links the entry to the pack.
    fileindex_entry e;
    fileindex_entry_init(&e);
    e.flags = FILEINDEX_FLAG_PACKED;
    e.packfile_id = 3;
    e.offset = layout[1].offset;
    e.size = layout[1].size;
    std::vector<uint8_t> buffer(member.size());
    async_completion c = {};
    ASSERT_TRUE(async_request_entry(&e, buffer.data(), &c));
    update_until_done(&c);
    EXPECT_EQ(async_read_result(&c), 0);
    EXPECT_EQ(buffer, member);
}

// Runs each test twice; the lambda's text ends the test name, as in
// Paths/AsyncRead.LimitsAndErrors/Polled.
INSTANTIATE_TEST_SUITE_P(Paths, AsyncRead, ::testing::Values(OS_VERSION_LATER_NT, OS_VERSION_98),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == OS_VERSION_98 ? std::string("Polled") : std::string("Background");
                         });

using AsyncReadDeathTest = fs_fixture;

// The worker outlives the read it served; a plain exit() while it lives must still end cleanly.
TEST_F(AsyncReadDeathTest, ExitWhileTheWorkerLivesEndsWithItsStatus)
{
    // A fresh child process: a forked one would inherit this process's worker state.
    std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style gtest starts the test program again and runs this test up to the exit
    // statement, so SetUp and the write below also happen in the child. The former style is
    // restored at the end because the flag is global.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    write("f", pattern(64, 0));
    static uint8_t buffer[64];
    static async_completion c;
    // Status 0 is reached only if the request was accepted; a refusal leaves with 3, so it cannot
    // pass for a clean exit.
    EXPECT_EXIT(
        {
            os_force_version(OS_VERSION_LATER_NT);
            if (async_request_read(path("f").c_str(), 64, buffer, &c))
                std::exit(0);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

class ChunkedRead : public fs_fixture {};

int Reads = 0;
int Read_sizes[8];
int32_t recording_read(int32_t handle, void* buffer, int32_t bytes)
{
    // Sizes past the eighth call are dropped, but the call is still counted, so too many reads
    // show up as a wrong count and not as a write beyond the array.
    if (Reads < 8)
        Read_sizes[Reads] = bytes;
    ++Reads;
    return static_cast<int32_t>(::read(handle, buffer, static_cast<size_t>(bytes)));
}

int Callback_calls = 0;
void count_callback(int32_t)
{
    ++Callback_calls;
}

TEST_F(ChunkedRead, ThreePiecesWithAPollBeforeEach)
{
    // 70000 bytes: two full pieces of 32768 and a rest of 4464.
    const int size = 2 * 32768 + 4464;
    std::vector<uint8_t> data = pattern(size, 4);
    add_loose("big.bin", data);
    int slot = osfile_open("big.bin", 0);
    ASSERT_GE(slot, 0);

    // The progress callback runs from the polls: an interval in the past makes it due at each.
    progress_set_callback(count_callback, -1000000);
    os_file_io io{recording_read, nullptr};
    os_file_set_io(&io);
    // The counters are globals, so they start from zero here, after the open and just before the
    // read being measured.
    Reads = 0;
    Callback_calls = 0;
    std::vector<uint8_t> out(size);
    EXPECT_EQ(file_read_chunked(out.data(), 1, size, slot), size);
    // io is a local of this test, so the hook must be taken out before it goes out of scope.
    os_file_set_io(nullptr);
    progress_set_callback(nullptr, 0);
    EXPECT_EQ(Reads, 3);
    EXPECT_EQ(Read_sizes[0], 32768);
    EXPECT_EQ(Read_sizes[1], 32768);
    EXPECT_EQ(Read_sizes[2], 4464);
    EXPECT_EQ(Callback_calls, 3);
    EXPECT_EQ(out, data);
    // Zero items of four bytes is a valid request that returns 0.
    EXPECT_EQ(file_read_chunked(out.data(), 4, 0, slot), 0);
    osfile_close(slot);
}

// The single time value behind the fake clock functions below; it moves only when the test or
// fake_sleep adds to it.
uint32_t Fake_ms = 1000;
uint32_t fake_time_ms()
{
    return Fake_ms;
}
int64_t fake_counter()
{
    // Ticks are derived from the same milliseconds, so the counter and the millisecond clock can
    // never disagree.
    return static_cast<int64_t>(Fake_ms) * (OS_COUNTER_FREQUENCY / 1000);
}
void fake_sleep(uint32_t ms)
{
    // Sleeping moves the time forward without blocking, so code that waits on this clock makes
    // progress.
    Fake_ms += ms;
}

TEST_F(ChunkedRead, CallbackAtMostOncePerInterval)
{
    os_clock_source source{fake_counter, fake_time_ms, nullptr, fake_sleep};
    // Installed before timer_init, so that the timer starts from the fake time and not from the
    // real clock.
    os_clock_set_source(&source);
    timer_init();
    Callback_calls = 0;
    progress_set_callback(count_callback, 16);
    for (int ms = 0; ms < 160; ++ms) {
        ++Fake_ms;
        progress_poll();
    }
    progress_set_callback(nullptr, 0);
    os_clock_set_source(nullptr);
    // 160 polls one millisecond apart span ten intervals of 16 ms, hence at most 10 calls; 8 or 9
    // are accepted as well.
    EXPECT_GE(Callback_calls, 8);
    EXPECT_LE(Callback_calls, 10);
}

} // namespace
