// Time sources on CLOCK_MONOTONIC, with a replaceable table for tests.
#include "platform/os/clock.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <sys/prctl.h>
#include <x86intrin.h>

// Supplies a tick counter, a millisecond clock, a cycle count and two kinds of sleep through one
// table of function pointers. The os_ functions at the end call whatever Clock_source holds, which
// is the real set until os_clock_set_source swaps entries.
static int64_t real_counter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * OS_COUNTER_FREQUENCY + ts.tv_nsec / 100;
}

// The cast wraps after about 49.7 days, so compare times by unsigned difference.
static uint32_t real_time_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000u);
}

static uint64_t real_cycles() { return __rdtsc(); }

static void real_sleep_ms(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
    // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// The counter is CLOCK_MONOTONIC in 100 ns ticks, so a point on it is a point on that clock.
static void real_sleep_until(int64_t ticks)
{
    // The default slack of 50 us would make every frame wake that much late; a thread that
    // sleeps to a point wants the point.
    thread_local bool slack_set = false;
    // Timer slack belongs to a thread, hence one call per thread.
    if (!slack_set) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        slack_set = true;
    }
    if (ticks <= 0)
        return;
    timespec ts{static_cast<time_t>(ticks / OS_COUNTER_FREQUENCY),
                static_cast<long>(ticks % OS_COUNTER_FREQUENCY) * (1'000'000'000L / OS_COUNTER_FREQUENCY)};
    // The deadline is absolute, so a retry after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

static const os_clock_source Real_source = {real_counter, real_time_ms, real_cycles, real_sleep_ms, real_sleep_until};
static os_clock_source Clock_source = Real_source;

// Turns the wait into a relative sleep on the replaced clock. Part milliseconds are cut: 25,000
// ticks left sleep 2 ms, and a past point returns at once.
static void emulated_sleep_until(int64_t ticks)
{
    int64_t left = ticks - Clock_source.counter();
    int64_t ms = left / (OS_COUNTER_FREQUENCY / 1000);
    if (ms > 0)
        Clock_source.sleep_ms(static_cast<uint32_t>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
}

void os_clock_set_source(const os_clock_source* source)
{
    // Starting from the real set means entries left null are real, not left over from an earlier
    // table.
    Clock_source = Real_source;
    if (!source)
        return;
    if (source->counter)
        Clock_source.counter = source->counter;
    if (source->time_ms)
        Clock_source.time_ms = source->time_ms;
    if (source->cycles)
        Clock_source.cycles = source->cycles;
    if (source->sleep_ms)
        Clock_source.sleep_ms = source->sleep_ms;
    // The real sleep would wait on the system clock, which a replaced counter need not follow.
    if (source->sleep_until)
        Clock_source.sleep_until = source->sleep_until;
    else if (source->counter || source->sleep_ms)
        Clock_source.sleep_until = emulated_sleep_until;
}

int64_t os_counter_read() { return Clock_source.counter(); }
int64_t os_counter_frequency() { return OS_COUNTER_FREQUENCY; }
uint32_t os_time_ms() { return Clock_source.time_ms(); }
uint64_t os_cycles_read() { return Clock_source.cycles(); }
void os_sleep_ms(uint32_t ms) { Clock_source.sleep_ms(ms); }
void os_sleep_until(int64_t ticks) { Clock_source.sleep_until(ticks); }
