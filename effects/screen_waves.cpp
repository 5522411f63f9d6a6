// Screen waves: the 16 slots, their fades and wobble phases, and their draw as 24 pre-transformed
// triangles of the captured frame.

#include "effects/screen_waves.h"

#include "core/random.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Shows ripples on parts of the screen by drawing the captured frame back over itself with
// disturbed texture coordinates. Starting a wave fills a free slot with its rectangle, timers and
// random phases; the frame step then advances the phases and sets the alpha of the fades. The draw
// goes through the active slots in order, captures the frame for each and builds an ellipse from
// two rings of eight points and a centre.
float Screenwave_amplitude_u = 0.0125f;
float Screenwave_amplitude_v = 0.0025f;
// Speeds are in radians per second: a full cycle takes between 2.5 and 5 s in u and between 8 and
// 20 s in v.
float Screenwave_speed_u_min = 1.2566371f, Screenwave_speed_u_max = 2.5132742f;
float Screenwave_speed_v_min = 0.31415927f, Screenwave_speed_v_max = 0.78539818f;

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float INNER_SCALE = 0.333333f;
constexpr gr_mode WAVE_MODE = gr_mode_make(2, 2, 3, 3, 0, 3);

screen_wave Waves[SCREENWAVE_SLOTS];
int32_t Count = 0;

bool valid_slot(int32_t slot) { return slot >= 0 && slot < SCREENWAVE_SLOTS; }

// Writes 40 bytes: the position at 0, two colours at 16 and the same coordinate pair twice at 24.
// The caller must have an open batch with room for the vertex.
void put_vertex(float x, float y, uint32_t color, float u, float v)
{
    gr_d3d_dynamic_batch& b = Gr_d3d_batch;
    uint8_t* dst = b.vertices + static_cast<size_t>(b.vertices_added) * GR_DYNAMIC_VERTEX_SIZE;
    const float position[4] = {x, y, 0.99f, 1.0f};
    const uint32_t colors[2] = {color, 0};
    const float coords[4] = {u, v, u, v};
    std::memcpy(dst, position, sizeof position);
    std::memcpy(dst + 16, colors, sizeof colors);
    std::memcpy(dst + 24, coords, sizeof coords);
    ++b.vertices_added;
    ++b.vertex_cursor;
}

void render_one(const screen_wave& w, int32_t bitmap)
{
    int32_t tx, ty, tw, th;
    gr_d3d_tile_rect(bitmap, 0, &tx, &ty, &tw, &th);
    float us = 1.0f, vs = 1.0f;
    gr_d3d_texture_uv_scale(bitmap, 0, &us, &vs);
    // The size divides the coordinates below, so a tile without a size draws nothing.
    if (tw <= 0 || th <= 0) return;
    // Turns pixels into texture coordinates: a left edge at 160 in a tile 640 wide with scale 1
    // gives 0.25.
    const float u_left = static_cast<float>(w.left) / static_cast<float>(tw) * us;
    const float v_top = static_cast<float>(w.top) / static_cast<float>(th) * vs;
    const float u_right = static_cast<float>(w.left + w.width) / static_cast<float>(tw) * us;
    const float v_bottom = static_cast<float>(w.top + w.height) / static_cast<float>(th) * vs;
    screenwave_vertex v[SCREENWAVE_VERTICES];
    screenwave_build_vertices(&w, u_left, v_top, u_right, v_bottom, v);

    gr_d3d_set_mode_textures(WAVE_MODE, bitmap, -1);
    gr_d3d_dynamic_batch& b = Gr_d3d_batch;
    // The whole wave must fit into one batch, because its indices refer to vertices added with it.
    // The 72 indices are 8 sectors of 3 triangles with 3 corners each.
    if (!b.open || b.vertex_cursor + SCREENWAVE_VERTICES > GR_DYNAMIC_VERTICES ||
        b.index_cursor + b.indices_added + 72 > GR_DYNAMIC_INDICES)
        gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    if (!b.open || b.vertices == nullptr || b.indices == nullptr) return;
    // Taken before the vertices go in, since each of them advances the cursor.
    const uint16_t base = static_cast<uint16_t>(b.vertex_cursor);
    for (const screenwave_vertex& p : v) put_vertex(p.x, p.y, p.color, p.u, p.v);
    uint16_t indices[72];
    int32_t n = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const uint16_t o = static_cast<uint16_t>(base + k), on = static_cast<uint16_t>(base + (k + 1) % 8);
        const uint16_t in = static_cast<uint16_t>(base + 8 + k), inn = static_cast<uint16_t>(base + 8 + (k + 1) % 8);
        const uint16_t centre = static_cast<uint16_t>(base + 16);
        // Two triangles fill the band between the rings and one joins the inner ring to the
        // centre. With base 0 and k = 0 they are (0, 1, 9), (0, 9, 8) and (8, 16, 9); at k = 7 the
        // modulo leads back to the first points.
        for (uint16_t i : {o, on, inn, o, inn, in, in, centre, inn}) indices[n++] = i;
    }
    std::memcpy(b.indices + static_cast<size_t>(b.indices_added) * 2, indices, sizeof indices);
    b.indices_added += n;
    // Flushed for each wave, so that the capture for the next one can include it.
    gr_d3d_flush();
}

}  // namespace

// Places ring points every 45 degrees, the inner ring at a third of the radius. The outer ring has
// alpha 0 and the rest the wave's alpha, so the effect fades out towards its edge. For left 100
// and width 300 the centre is at 250, the first outer point at 400 and the first inner one at
// about 300.
void screenwave_build_vertices(const screen_wave* w, float u_left, float v_top, float u_right, float v_bottom,
                               screenwave_vertex out[SCREENWAVE_VERTICES])
{
    const float cx = static_cast<float>(w->left) + static_cast<float>(w->width) / 2.0f;
    const float cy = static_cast<float>(w->top) + static_cast<float>(w->height) / 2.0f;
    const float rx = static_cast<float>(w->width) / 2.0f, ry = static_cast<float>(w->height) / 2.0f;
    const uint32_t shown = static_cast<uint32_t>(w->alpha) << 24 | 0xFFFFFFu, clear = 0x00FFFFFFu;
    for (int32_t k = 0; k < 8; ++k) {
        const float c = std::cos(static_cast<float>(k) * 0.7853982f), s = std::sin(static_cast<float>(k) * 0.7853982f);
        out[k] = {cx + rx * c, cy + ry * s, 0.5f + 0.5f * c, 0.5f + 0.5f * s, clear};
        out[8 + k] = {cx + INNER_SCALE * rx * c, cy + INNER_SCALE * ry * s, 0.5f + 0.1666665f * c,
                      0.5f + 0.1666665f * s, shown};
    }
    out[16] = {cx, cy, 0.5f, 0.5f, shown};
    // The rings wobble and are capped at 1 (with no lower bound); the centre stays.
    for (int32_t i = 0; i < SCREENWAVE_PAIRS; ++i) {
        out[i].u = std::min(out[i].u + Screenwave_amplitude_u * std::sin(w->phase_u[i]), 1.0f);
        out[i].v = std::min(out[i].v + Screenwave_amplitude_v * std::sin(w->phase_v[i]), 1.0f);
    }
    for (int32_t i = 0; i < SCREENWAVE_VERTICES; ++i) {
        // Maps 0 to 1 within the wave onto its part of the texture: 0.5 between 0.2 and 0.6 gives
        // 0.4. It follows the wobble, so the amplitudes are fractions of the rectangle and the cap
        // of 1 is its right or bottom edge.
        out[i].u = out[i].u * u_right + (1.0f - out[i].u) * u_left;
        out[i].v = out[i].v * v_bottom + (1.0f - out[i].v) * v_top;
    }
}

void screenwave_clear_all()
{
    for (screen_wave& w : Waves) w.flags = 0;
}

int32_t screenwave_start(int32_t left, int32_t top, int32_t width, int32_t height, float life_seconds,
                         float fade_seconds, bool timed)
{
    int32_t slot = 0;
    while (slot < SCREENWAVE_SLOTS && (Waves[slot].flags & SCREENWAVE_ACTIVE)) ++slot;
    if (slot == SCREENWAVE_SLOTS) return -1;
    screen_wave& w = Waves[slot];
    w.width = static_cast<int32_t>(static_cast<float>(width) * static_cast<float>(gr_screen_width()) / 640.0f);
    w.height = static_cast<int32_t>(static_cast<float>(height) * static_cast<float>(gr_screen_height()) / 480.0f);
    w.left = left;
    w.top = top;
    w.alpha = SCREENWAVE_FULL_ALPHA;
    w.flags = 0;
    // A reused slot may still hold the timers of its last wave, so all three are reset, also for
    // an untimed one.
    timestamp_init(w.fade_in);
    timestamp_init(w.fade_out);
    timestamp_init(w.life);
    if (timed) {
        w.fade_time = fade_seconds;
        timestamp_set(w.fade_in, static_cast<int>(fade_seconds * 1000.0f));
        timestamp_set(w.life, static_cast<int>(life_seconds * 1000.0f));
    } else {
        // The frame step skips timers and fades for such a wave, so it keeps full alpha until it
        // is stopped.
        w.flags |= SCREENWAVE_UNTIMED;
    }
    w.flags |= SCREENWAVE_ACTIVE;
    // Each pair gets its own phases and speeds; with shared ones the points would sway in step.
    for (int32_t i = 0; i < SCREENWAVE_PAIRS; ++i) {
        w.phase_u[i] = rand_float(0.0f, TWO_PI);
        w.phase_v[i] = rand_float(0.0f, TWO_PI);
        w.speed_u[i] = rand_float(Screenwave_speed_u_min, Screenwave_speed_u_max);
        w.speed_v[i] = rand_float(Screenwave_speed_v_min, Screenwave_speed_v_max);
    }
    ++Count;
    gr_screen_texture_acquire(SCREENWAVE_CAPTURE_OWNER);
    return slot;
}

void screenwave_move(int32_t* slot, int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (slot == nullptr || !valid_slot(*slot)) return;
    screen_wave& w = Waves[*slot];
    // The wave has ended, so the caller's index is set to -1 and later calls with it do nothing.
    if (!(w.flags & SCREENWAVE_ACTIVE)) {
        *slot = -1;
        return;
    }
    w.width = width;
    w.height = height;
    w.left = left;
    w.top = top;
}

void screenwave_stop(int32_t* slot)
{
    if (slot == nullptr || !valid_slot(*slot)) return;
    Waves[*slot].flags &= ~SCREENWAVE_ACTIVE;
    if (--Count <= 0) gr_screen_texture_release(SCREENWAVE_CAPTURE_OWNER);
}

void screenwave_stop_all()
{
    for (int32_t i = 0; i < SCREENWAVE_SLOTS; ++i) {
        int32_t slot = i;
        screenwave_stop(&slot);
    }
}

bool screenwave_any_active() { return Count > 0; }

void screenwave_frame()
{
    const float dt = Frametime;
    for (screen_wave& w : Waves) {
        if (!(w.flags & SCREENWAVE_ACTIVE)) continue;
        if (!(w.flags & SCREENWAVE_UNTIMED)) {
            if (timestamp_elapsed(w.life)) {
                w.flags &= ~SCREENWAVE_ACTIVE;
                continue;
            }
            const float left = static_cast<float>(timestamp_time_left(w.life)) * 0.001f;
            // The fade-out is armed once, when the remaining life has shrunk to the fade time:
            // with a life of 2 s and a fade of 0.5 s, that is after 1.5 s.
            if (left <= w.fade_time && !timestamp_valid(w.fade_out))
                timestamp_set(w.fade_out, static_cast<int>(left * 1000.0f));
            const float span = w.fade_time * 1000.0f;
            // The fade-in has precedence; a fade-out armed meanwhile counts down but does not show
            // until the fade-in is over.
            if (timestamp_valid(w.fade_in)) {
                if (timestamp_elapsed(w.fade_in)) {
                    timestamp_invalidate(w.fade_in);
                    w.alpha = SCREENWAVE_FULL_ALPHA;
                } else {
                    // With a fade of 500 ms and 125 ms left this gives 168; the fade-out below
                    // gives 56 at the same point.
                    w.alpha = static_cast<int32_t>(224.0f - static_cast<float>(timestamp_time_left(w.fade_in)) / span * 224.0f);
                }
            } else if (timestamp_valid(w.fade_out)) {
                if (timestamp_elapsed(w.fade_out)) {
                    w.flags &= ~SCREENWAVE_ACTIVE;
                    continue;
                }
                w.alpha = static_cast<int32_t>(static_cast<float>(timestamp_time_left(w.fade_out)) / span * 224.0f);
            } else {
                w.alpha = SCREENWAVE_FULL_ALPHA;
            }
        }
        for (int32_t i = 0; i < SCREENWAVE_PAIRS; ++i) {
            w.phase_u[i] += dt * w.speed_u[i];
            w.phase_v[i] += dt * w.speed_v[i];
            if (w.phase_u[i] >= TWO_PI) {
                // Subtracting a full turn keeps the overshoot, so the sine runs on without a jump.
                // The new speed for the next cycle keeps the motion from repeating.
                w.phase_u[i] -= TWO_PI;
                w.speed_u[i] = rand_float(Screenwave_speed_u_min, Screenwave_speed_u_max);
            }
            if (w.phase_v[i] >= TWO_PI) {
                w.phase_v[i] -= TWO_PI;
                w.speed_v[i] = rand_float(Screenwave_speed_v_min, Screenwave_speed_v_max);
            }
        }
    }
}

void screenwave_render_all()
{
    int32_t bitmap = -1;
    bool captured = false;
    for (const screen_wave& w : Waves) {
        if (!(w.flags & SCREENWAVE_ACTIVE)) continue;
        // Without the texture the whole pass ends, whereas a failed capture below skips just this
        // wave.
        if (!gr_screen_texture_get(&bitmap, SCREENWAVE_CAPTURE_OWNER)) return;
        // Each wave copies the frame as drawn so far, earlier waves included.
        captured = gr_screen_texture_capture(SCREENWAVE_CAPTURE_OWNER);
        if (captured) render_one(w, bitmap);
    }
}

// An index out of range gives null; a slot in range is returned even when inactive.
const screen_wave* screenwave_slot(int32_t slot) { return valid_slot(slot) ? &Waves[slot] : nullptr; }
int32_t screenwave_count() { return Count; }
