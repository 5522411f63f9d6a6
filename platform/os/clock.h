// The machine's time sources: a monotonic high-resolution counter (10 MHz ticks), a
// millisecond clock that wraps at 32 bits, a cycle counter, and a plain sleep.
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

struct os_clock_source {
    int64_t (*counter)();
    uint32_t (*time_ms)();
    uint64_t (*cycles)();
    void (*sleep_ms)(uint32_t ms);
};

// Replaces the time sources; a null member keeps the real one, a null source restores all.
void os_clock_set_source(const os_clock_source* source);
