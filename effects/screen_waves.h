// Screen waves: up to 16 elliptical patches of the drawn frame copied into the screen-capture
// texture and drawn back over themselves with wobbling texture corners, so the picture behind
// seems to swim. A wave is timed (fades in, lives, fades out) or untimed (until stopped). The
// count of started and not stopped waves drives the module's hold on the capture texture, and
// is not clamped: stops of inactive slots lower it below 0. Main thread only.
#pragma once

#include "core/timer.h"

#include <cstdint>

constexpr int32_t SCREENWAVE_SLOTS = 16;
constexpr int32_t SCREENWAVE_PAIRS = 16;
constexpr int32_t SCREENWAVE_FULL_ALPHA = 224;
constexpr int32_t SCREENWAVE_CAPTURE_OWNER = 2;

enum : int32_t { SCREENWAVE_ACTIVE = 0x1, SCREENWAVE_UNTIMED = 0x2 };

struct screen_wave {
    int32_t width, height;  // pixels
    int32_t left, top;
    int32_t flags;          // SCREENWAVE_*
    float fade_time;        // seconds
    timestamp fade_in, fade_out, life;
    int32_t alpha;          // 0..224
    float phase_u[SCREENWAVE_PAIRS], phase_v[SCREENWAVE_PAIRS];
    float speed_u[SCREENWAVE_PAIRS], speed_v[SCREENWAVE_PAIRS];
};

// The wobble's shape: amplitudes of u and v and the ranges new speeds are drawn from (radians
// per second). A caller may set them before a start; nothing sets them back.
extern float Screenwave_amplitude_u;
extern float Screenwave_amplitude_v;
extern float Screenwave_speed_u_min, Screenwave_speed_u_max;
extern float Screenwave_speed_v_min, Screenwave_speed_v_max;

void screenwave_clear_all();
// Width and height in 640 x 480 units; the slot, -1 when all 16 are active.
int32_t screenwave_start(int32_t left, int32_t top, int32_t width, int32_t height, float life_seconds,
                         float fade_seconds, bool timed);
void screenwave_move(int32_t* slot, int32_t left, int32_t top, int32_t width, int32_t height);
void screenwave_stop(int32_t* slot);
void screenwave_stop_all();
bool screenwave_any_active();
void screenwave_frame();
void screenwave_render_all();
// The 17 screen vertices of a wave (outer ring, inner ring, centre), their wobbled texture corners
// mapped into the patch's texture rectangle.
constexpr int32_t SCREENWAVE_VERTICES = 17;
struct screenwave_vertex {
    float x, y;
    float u, v;
    uint32_t color;  // ARGB, white
};
void screenwave_build_vertices(const screen_wave* wave, float u_left, float v_top, float u_right, float v_bottom,
                               screenwave_vertex out[SCREENWAVE_VERTICES]);
// Read-only views for tests: a slot, and the started-not-stopped count.
const screen_wave* screenwave_slot(int32_t slot);
int32_t screenwave_count();
