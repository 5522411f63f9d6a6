// Time for the whole game: the high-resolution timer (microseconds or milliseconds since
// timer_init, never counting backward steps or inactive time), the per-frame measurement
// (Frametime, clamped to [Frametime_min, Frametime_max], averaged over 16 frames, divided
// by Time_scale), and timestamps: deadlines on three wrapping millisecond clocks (game,
// unscaled, unpaused) that only frametime_update advances. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

void timer_init();                        // once; later calls return at once
int timer_get(int units_per_second);      // low 32 bits; 0 before timer_init
void timer_query_counter();               // forget the time since the last reading
int timer_read_cycles();
float timer_cycles_to_seconds(int cycles);
// "h:mm:ss" when there are hours, else "m:ss".
void timer_format_hms(int seconds, char* out, size_t size);

extern float Frametime;             // what every module reads: clamped, then divided by Time_scale
extern float Frametime_unscaled;    // clamped
extern float Frametime_raw;         // as measured
extern float Frames_per_second;
extern float Frametime_min;
extern float Frametime_max;
extern float Time_scale;
extern int Game_time_ms;            // scaled milliseconds while not paused
extern float Level_time;            // the game's running time in seconds (decals stamp it)

int frametime_update();             // once a frame; returns the pause count (freeze count when frozen)
// The room-mark frame counter: one count a drawn view. frametime_update counts the frame's
// main view; each extra view drawn in the frame (a mirror, another local player) counts once
// more through frametime_next_view. Rooms stamped with an older count were not drawn in this
// view; the animation memory reads the same count as its last-use clock.
extern int32_t Render_frame_number;
extern int32_t& view_frame_count;
extern int32_t Render_object_count;   // objects drawn through the portal renderer since the overlay reset it
void frametime_next_view();
void frametime_init_defaults();
void frametime_set_scale(float factor);   // a factor below 1e-6 (or NaN) is ignored
float frametime_get_scale();
void frametime_set_limits(float a, float b);
void frametime_get_limits(float* min, float* max);
void frametime_unlimit();
void frametime_restore_limits();
void frametime_freeze();
void frametime_unfreeze();
void frametime_pause();
void frametime_unpause();
int frametime_ring_min_max(float* min, float* max);
// Back to the state before the first frame (tests; a fresh run starts so).
void frametime_reset();

constexpr int32_t TIMESTAMP_WRAP = 1'072'800'000;       // the clocks wrap here (298 hours)
constexpr int32_t TIMESTAMP_HALF = TIMESTAMP_WRAP / 2;  // beyond this a deadline counts as past

// Seconds from a file as milliseconds, held within int32_t rather than overflowing.
constexpr int32_t timer_seconds_to_ms(int32_t seconds)
{
    const int64_t ms = static_cast<int64_t>(seconds) * 1000;
    return ms > INT32_MAX ? INT32_MAX : ms < INT32_MIN ? INT32_MIN : static_cast<int32_t>(ms);
}

// One deadline each; -1 is not set. The three kinds run on their own clocks.
struct timestamp { int32_t value = -1; };
struct timestamp_unscaled { int32_t value = -1; };
struct timestamp_unpaused { int32_t value = -1; };

struct cfile;

void timestamp_advance_clocks(int scaled_ms, int unscaled_ms);
void timestamp_freeze();
void timestamp_thaw();
int timestamp_freeze_count();
int32_t timestamp_game_clock();
int32_t timestamp_unscaled_clock();
int32_t timestamp_unpaused_clock();
// Clocks back to 1 and the freeze count to 0 (tests; a fresh run starts so).
void timestamp_reset_clocks(int32_t start = 1);

timestamp& timestamp_init(timestamp& ts);
void timestamp_clear(timestamp& ts);
void timestamp_invalidate(timestamp& ts);
void timestamp_set(timestamp& ts, int ms);
void timestamp_set_random(timestamp& ts, int min_ms, int max_ms);
bool timestamp_elapsed(timestamp ts);
int timestamp_time_left(timestamp ts);
int timestamp_time_since(timestamp ts);
bool timestamp_valid(timestamp ts);
// Stored as the milliseconds left, so a saved deadline keeps its distance on any clock.
void timestamp_read(timestamp& ts, cfile* file);
void timestamp_write(timestamp ts, cfile* file);

timestamp_unscaled& timestamp_unscaled_init(timestamp_unscaled& ts);
void timestamp_unscaled_clear(timestamp_unscaled& ts);
void timestamp_unscaled_invalidate(timestamp_unscaled& ts);
void timestamp_unscaled_set(timestamp_unscaled& ts, int ms);
void timestamp_unscaled_set_random(timestamp_unscaled& ts, int min_ms, int max_ms);
bool timestamp_unscaled_elapsed(timestamp_unscaled ts);
int timestamp_unscaled_time_left(timestamp_unscaled ts);
int timestamp_unscaled_time_since(timestamp_unscaled ts);
bool timestamp_unscaled_valid(timestamp_unscaled ts);
void timestamp_unscaled_read(timestamp_unscaled& ts, cfile* file);
void timestamp_unscaled_write(timestamp_unscaled ts, cfile* file);

timestamp_unpaused& timestamp_unpaused_init(timestamp_unpaused& ts);
void timestamp_unpaused_clear(timestamp_unpaused& ts);
void timestamp_unpaused_invalidate(timestamp_unpaused& ts);
void timestamp_unpaused_set(timestamp_unpaused& ts, int ms);
void timestamp_unpaused_set_random(timestamp_unpaused& ts, int min_ms, int max_ms);
bool timestamp_unpaused_elapsed(timestamp_unpaused ts);
int timestamp_unpaused_time_left(timestamp_unpaused ts);
int timestamp_unpaused_time_since(timestamp_unpaused ts);
bool timestamp_unpaused_valid(timestamp_unpaused ts);

// The random source of the *_set_random forms (0..32767); replaceable until the game's
// own generator is linked in, and by tests.
extern int (*Timestamp_rand)();
