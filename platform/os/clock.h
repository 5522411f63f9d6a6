// The machine's time sources: a monotonic high-resolution counter (10 MHz ticks), a
// millisecond clock that wraps at 32 bits, a cycle counter, a plain sleep and a sleep to a
// point on the counter.
// Every reader goes through one table of functions so tests can drive time themselves
// (os_clock_set_source); the real sources are clock_gettime, __rdtsc and nanosleep.
#pragma once

#include <cstdint>

constexpr int64_t OS_COUNTER_FREQUENCY = 10'000'000;

int64_t os_counter_read();          // ticks of OS_COUNTER_FREQUENCY per second
int64_t os_counter_frequency();
uint32_t os_time_ms();              // milliseconds, wrapping
uint64_t os_cycles_read();          // processor cycles
void os_sleep_ms(uint32_t ms);      // 0 only yields the processor
void os_sleep_until(int64_t ticks); // until os_counter_read() reaches ticks (at once if past)

struct os_clock_source {
    int64_t (*counter)();
    uint32_t (*time_ms)();
    uint64_t (*cycles)();
    void (*sleep_ms)(uint32_t ms);
    void (*sleep_until)(int64_t ticks) = nullptr;
};

// Replaces the time sources; a null member keeps the real one, a null source restores all.
// A source that replaces the counter or the sleep but not sleep_until sleeps to a point as the
// whole milliseconds left on its own counter, through its own sleep.
void os_clock_set_source(const os_clock_source* source);
