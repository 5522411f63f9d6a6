// The overlay pass's drawing, as one table of calls: the game's own draws through the device,
// unless a test puts its own in to see them. Positions are screen pixels.
#pragma once

#include <cstdint>

#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"

struct player;

struct player_overlay_painter {
    void (*fill)(int32_t x, int32_t y, int32_t w, int32_t h, color c, gr_mode mode);
    // The bitmap over the rectangle, its texture repeated u times across and v times down.
    void (*tiled)(int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, float u, float v, color c, gr_mode mode);
    void (*capture)(int32_t alpha);  // the captured screen over the view
    void (*capture_start)();
    void (*capture_stop)();
};
extern player_overlay_painter Player_overlay_painter;
extern const player_overlay_painter PLAYER_OVERLAY_PAINTER_DEFAULT;

extern const gr_mode PLAYER_MODE_FILL_ALPHA;
extern const gr_mode PLAYER_MODE_FILL_SUBTRACT;
extern const gr_mode PLAYER_MODE_FILL_ADD;
extern const gr_mode PLAYER_MODE_STATIC;

// The first-person view is active: guns shown, the entity holds one, no cut-scene, not on a
// turret unless a turret kind is set, and the camera in first person.
bool player_fp_view_active(player* p);
// The screen capture texture can hold the whole back buffer.
bool player_screen_capture_supported();
