// High-resolution timer, frame time and the three timestamp clocks.
#include "core/timer.h"

#include "core/cfile.h"
#include "core/os_shell.h"
#include "core/random.h"
#include "platform/os/clock.h"

#include <cstdio>
#include <mutex>

static bool Timer_initialised;
static int64_t Timer_frequency;
static int64_t Timer_last;
static int64_t Timer_accumulated;
static std::mutex Timer_lock;
static int64_t Cycles_per_quarter_second;

void timer_init()
{
    if (Timer_initialised)
        return;
    Timer_frequency = os_counter_frequency() & 0xFFFFFFFF;
    if (Timer_frequency <= 0)
        Timer_frequency = 1;
    Timer_last = os_counter_read();
    Timer_accumulated = 0;
    Timer_initialised = true;

    // The cycle difference is taken in 64 bits: 32 bits go negative above about 4.3 GHz.
    uint64_t c0 = os_cycles_read();
    os_sleep_ms(250);
    (void)os_cycles_read();
    os_sleep_ms(250);
    uint64_t c2 = os_cycles_read();
    Cycles_per_quarter_second = static_cast<int64_t>(c2 - c0) / 2;
}

int timer_get(int units_per_second)
{
    if (!Timer_initialised)
        return 0;
    int64_t count;
    {
        std::lock_guard<std::mutex> hold(Timer_lock);
        int64_t now = os_counter_read();
        // A counter that steps back adds nothing rather than leaping ahead.
        if (now >= Timer_last)
            Timer_accumulated += now - Timer_last;
        Timer_last = now;
        count = Timer_accumulated;
    }
    // Split so that count x units cannot overflow after days of uptime.
    int64_t units = units_per_second;
    int64_t value = (count / Timer_frequency) * units + (count % Timer_frequency) * units / Timer_frequency;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void timer_query_counter()
{
    if (!Timer_initialised)
        return;
    std::lock_guard<std::mutex> hold(Timer_lock);
    Timer_last = os_counter_read();
}

int timer_read_cycles() { return static_cast<int32_t>(static_cast<uint32_t>(os_cycles_read())); }

float timer_cycles_to_seconds(int cycles)
{
    if (Cycles_per_quarter_second == 0)
        return 0.0f;
    return static_cast<float>(cycles) / static_cast<float>(Cycles_per_quarter_second) * 0.25f;
}

void timer_format_hms(int seconds, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    if (seconds < 0)
        seconds = 0;
    int h = seconds / 3600;
    int m = seconds % 3600 / 60;
    int s = seconds % 60;
    if (h > 0)
        std::snprintf(out, size, "%d:%02d:%02d", h, m, s);
    else
        std::snprintf(out, size, "%d:%02d", m, s);
}

constexpr int RING_SIZE = 16;
constexpr float TIME_SCALE_MIN = 1e-6f;

float Frametime = 1.0f / 30.0f;
float Frametime_unscaled = 1.0f / 30.0f;
float Frametime_raw = 1.0f / 30.0f;
float Frames_per_second = 30.0f;
float Frametime_min = 1.0f / 120.0f;
float Frametime_max = 0.25f;
float Time_scale = 1.0f;
int Game_time_ms;
float Level_time;
int32_t Render_frame_number;
int32_t& view_frame_count = Render_frame_number;
int32_t Render_object_count;

static bool Frametime_started;
static float Ring[RING_SIZE];
static int Ring_index = -1;
static float Ring_sum;
static int Frame_count;
static uint32_t Last_timer_us;
static int Freeze_count;
static int Pause_count;
static float Saved_min = 1.0f / 120.0f;
static float Saved_max = 0.25f;

void frametime_init_defaults()
{
    Frametime = Frametime_unscaled = Frametime_raw = 1.0f / 30.0f;
    Frames_per_second = 30.0f;
    Frametime_min = 1.0f / 120.0f;
    Frametime_max = 0.25f;
    Time_scale = 1.0f;
    for (float& f : Ring)
        f = 0.0f;
    Ring_index = -1;
    Ring_sum = 0.0f;
    Frame_count = 0;
    Last_timer_us = 0;
    Game_time_ms = 0;
    Freeze_count = 0;
    Pause_count = 0;
    Saved_min = Frametime_min;
    Saved_max = Frametime_max;
}

void frametime_reset()
{
    frametime_init_defaults();
    Frametime_started = false;
}

// Seconds since the previous measurement. The unsigned difference also covers the wrap of
// the 32-bit microsecond value.
static float measure(uint32_t* now_out)
{
    uint32_t now = static_cast<uint32_t>(timer_get(1'000'000));
    uint32_t delta = now - Last_timer_us;
    if (delta > 0x7FFFFFFFu)
        delta = static_cast<uint32_t>(Frametime * 1'000'000.0f);
    *now_out = now;
    return static_cast<float>(delta / 1'000'000.0);
}

// Polls the counter until the frame reaches the minimum. A moving counter is polled straight
// on: on a busy core a yield can hand the rest of the frame, and more, to another thread. A
// counter that stops moving is yielded to, and a frozen source ends the wait after a bounded
// number of polls.
static float wait_for_floor(uint32_t* now_out)
{
    constexpr int STALLED_POLLS = 1000;
    constexpr int YIELD_AFTER_POLLS = 64;   // far longer than a microsecond's polls
    float t = measure(now_out);
    uint32_t last = *now_out;
    for (int stalled = 0; t < Frametime_min && stalled < STALLED_POLLS;) {
        if (stalled >= YIELD_AFTER_POLLS)
            os_sleep_ms(0);
        t = measure(now_out);
        stalled = *now_out == last ? stalled + 1 : 0;
        last = *now_out;
    }
    return t;
}

// Float to int without undefined behaviour for huge frames (the limits can be lifted).
static int to_ms(float seconds)
{
    // Held below half the wrap: a larger step would read as a step back on the clocks.
    float ms = seconds * 1000.0f;
    if (!(ms > 0.0f))
        return 0;
    if (ms >= static_cast<float>(TIMESTAMP_HALF - 1))
        return TIMESTAMP_HALF - 1;
    return static_cast<int>(ms);
}

int frametime_update()
{
    if (!Frametime_started) {
        frametime_init_defaults();
        Frametime_started = true;
    }
    // A frozen frame is still drawn: its rooms take a new mark all the same.
    frametime_next_view();
    if (Freeze_count != 0)
        return Freeze_count;

    uint32_t now;
    Frametime_raw = measure(&now);
    float t = Frametime_raw;
    if (t < Frametime_min) {
        float shortfall = Frametime_min - t;
        // One sleep to a point just short of the floor, then a short wait on the counter for
        // the rest: a sleep wakes late by the scheduler's latency (on a busy machine often by
        // a tenth of a millisecond or two), the wait never before the floor, and a frame spends
        // a few percent of its idle time polling.
        if (shortfall < 0.5f) {
            constexpr int64_t WAKE_EARLY_TICKS = OS_COUNTER_FREQUENCY / 4'000;   // 250 us
            int64_t wake = os_counter_read() + static_cast<int64_t>(shortfall * static_cast<float>(OS_COUNTER_FREQUENCY)) -
                           WAKE_EARLY_TICKS;
            os_sleep_until(wake);
            os_pump_messages();
            Frametime_raw = wait_for_floor(&now);
        } else {
            Frametime_raw = measure(&now);
        }
        t = Frametime_raw < Frametime_min ? Frametime_min : Frametime_raw;
    }
    if (t > Frametime_max)
        t = Frametime_max;
    Last_timer_us = now;

    if (Ring_index == -1) {
        for (float& f : Ring)
            f = 0.0f;
        Ring_index = 0;
        Ring_sum = 0.0f;
    }
    Ring_sum = Ring_sum - Ring[Ring_index] + t;
    Ring[Ring_index] = t;
    Ring_index = (Ring_index + 1) % RING_SIZE;
    int counted = Frame_count < RING_SIZE ? Frame_count : RING_SIZE;
    Frames_per_second = Ring_sum == 0.0f ? 0.0f : static_cast<float>(counted) / Ring_sum;

    Frametime_unscaled = t;
    // Time_scale is a plain global that a console variable may write past the setter's check.
    float scale = Time_scale >= TIME_SCALE_MIN ? Time_scale : 1.0f;
    Frametime = t / scale;
    Frame_count++;

    int scaled_ms = to_ms(Frametime);
    int unscaled_ms = to_ms(t);
    timestamp_advance_clocks(scaled_ms, unscaled_ms);
    if (Pause_count == 0)
        Game_time_ms += scaled_ms;
    return Pause_count;
}

void frametime_next_view() { ++Render_frame_number; }

void frametime_set_scale(float factor)
{
    // Zero, negative, NaN or a vanishing factor would make Frametime infinite or meaningless.
    if (factor >= TIME_SCALE_MIN)
        Time_scale = factor;
}

float frametime_get_scale() { return Time_scale; }

void frametime_set_limits(float a, float b)
{
    if (a < b) {
        Frametime_min = a;
        Frametime_max = b;
    } else if (b < a) {
        Frametime_min = b;
        Frametime_max = a;
    } else {
        Frametime_max = a;
        Frametime_min = b;
    }
}

void frametime_get_limits(float* min, float* max)
{
    if (min)
        *min = Frametime_min;
    if (max)
        *max = Frametime_max;
}

void frametime_unlimit()
{
    Saved_min = Frametime_min;
    Saved_max = Frametime_max;
    Frametime_min = 0.00001f;
    Frametime_max = 1'000'000.0f;
}

void frametime_restore_limits()
{
    Frametime_min = Saved_min;
    Frametime_max = Saved_max;
}

void frametime_freeze() { Freeze_count++; }

void frametime_unfreeze()
{
    if (Freeze_count > 0)
        Freeze_count--;
    Last_timer_us = static_cast<uint32_t>(timer_get(1'000'000));
}

void frametime_pause() { Pause_count++; }

void frametime_unpause()
{
    if (Pause_count > 0)
        Pause_count--;
}

int frametime_ring_min_max(float* min, float* max)
{
    float lo = 1.0f, hi = 0.0f;
    int count = Frame_count < RING_SIZE ? Frame_count : RING_SIZE;
    for (int i = 0; i < count; i++) {
        if (Ring[i] < lo)
            lo = Ring[i];
        if (Ring[i] > hi)
            hi = Ring[i];
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return count;
}

static int32_t Game_clock = 1;
static int32_t Unscaled_clock = 1;
static int32_t Unpaused_clock = 1;
static int Timestamp_freeze_count;

static int default_rand() { return zq2::rand(); }
int (*Timestamp_rand)() = default_rand;

static int32_t wrap_add(int32_t clock, int64_t x)
{
    int64_t v = (static_cast<int64_t>(clock) + x) % TIMESTAMP_WRAP;
    if (v < 0)
        v += TIMESTAMP_WRAP;
    return static_cast<int32_t>(v);
}

void timestamp_advance_clocks(int scaled_ms, int unscaled_ms)
{
    if (scaled_ms < 0)
        scaled_ms = 0;
    if (unscaled_ms < 0)
        unscaled_ms = 0;
    if (Timestamp_freeze_count == 0) {
        Game_clock = wrap_add(Game_clock, scaled_ms);
        Unscaled_clock = wrap_add(Unscaled_clock, unscaled_ms);
    }
    Unpaused_clock = wrap_add(Unpaused_clock, scaled_ms);
}

void timestamp_freeze() { Timestamp_freeze_count++; }

void timestamp_thaw()
{
    if (Timestamp_freeze_count > 0)
        Timestamp_freeze_count--;
}

int timestamp_freeze_count() { return Timestamp_freeze_count; }
int32_t timestamp_game_clock() { return Game_clock; }
int32_t timestamp_unscaled_clock() { return Unscaled_clock; }
int32_t timestamp_unpaused_clock() { return Unpaused_clock; }

void timestamp_reset_clocks(int32_t start)
{
    Game_clock = Unscaled_clock = Unpaused_clock = wrap_add(start, 0);
    Timestamp_freeze_count = 0;
}

// Delays beyond half the wrap cannot be told from the past, so they are held at the
// longest delay that still reads as future (or as past, for negative ones).
static int32_t deadline(int32_t now, int ms)
{
    int64_t d = ms;
    if (d > TIMESTAMP_HALF - 1)
        d = TIMESTAMP_HALF - 1;
    if (d < -(TIMESTAMP_HALF - 1))
        d = -(TIMESTAMP_HALF - 1);
    return wrap_add(now, d);
}

static int random_delay(int min_ms, int max_ms)
{
    // A reversed or empty range would divide by zero or by a negative span.
    if (max_ms <= min_ms)
        return min_ms;
    int64_t span = static_cast<int64_t>(max_ms) - min_ms + 1;
    return static_cast<int>(min_ms + Timestamp_rand() % span);
}

static bool elapsed_on(int32_t now, int32_t d)
{
    if (d == -1)
        return false;
    if (d > now)
        return d - now > TIMESTAMP_HALF;
    return now - d <= TIMESTAMP_HALF;
}

static int time_left_on(int32_t now, int32_t d)
{
    if (d == -1)
        return TIMESTAMP_WRAP;
    if (d > now) {
        int32_t left = d - now;
        return left > TIMESTAMP_HALF ? left - TIMESTAMP_WRAP : left;
    }
    int32_t e = now - d;
    return e > TIMESTAMP_HALF ? (d - now) + TIMESTAMP_WRAP : -e;
}

#define ZQ2_TIMESTAMP_FAMILY(prefix, type, clock)                                              \
    type& prefix##_init(type& ts) { ts.value = -1; return ts; }                              \
    void prefix##_clear(type& ts) { ts.value = -1; }                                          \
    void prefix##_invalidate(type& ts) { ts.value = -1; }                                     \
    void prefix##_set(type& ts, int ms) { ts.value = deadline(clock, ms); }                   \
    void prefix##_set_random(type& ts, int min_ms, int max_ms)                                \
    {                                                                                          \
        ts.value = deadline(clock, random_delay(min_ms, max_ms));                             \
    }                                                                                          \
    bool prefix##_elapsed(type ts) { return elapsed_on(clock, ts.value); }                    \
    int prefix##_time_left(type ts) { return time_left_on(clock, ts.value); }                 \
    int prefix##_time_since(type ts) { return -time_left_on(clock, ts.value); }               \
    bool prefix##_valid(type ts) { return ts.value >= 0; }

ZQ2_TIMESTAMP_FAMILY(timestamp, timestamp, Game_clock)
ZQ2_TIMESTAMP_FAMILY(timestamp_unscaled, timestamp_unscaled, Unscaled_clock)
ZQ2_TIMESTAMP_FAMILY(timestamp_unpaused, timestamp_unpaused, Unpaused_clock)

// An unset timestamp is written as the whole wrap; it reads back unset rather than as a
// deadline that has just elapsed.
static int32_t read_deadline(int32_t now, cfile* file)
{
    int32_t left = file_read_int(file);
    return left >= TIMESTAMP_WRAP ? -1 : deadline(now, left);
}

void timestamp_read(timestamp& ts, cfile* file) { ts.value = read_deadline(Game_clock, file); }
void timestamp_write(timestamp ts, cfile* file) { file_write_int(file, timestamp_time_left(ts)); }
void timestamp_unscaled_read(timestamp_unscaled& ts, cfile* file) { ts.value = read_deadline(Unscaled_clock, file); }
void timestamp_unscaled_write(timestamp_unscaled ts, cfile* file)
{
    file_write_int(file, timestamp_unscaled_time_left(ts));
}
