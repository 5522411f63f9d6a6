// Lightning bolts and sky lightning.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include "core/vector.h"
#include "graphics/gr_screen.h"

#include <cstdint>

constexpr int32_t BOLT_ARC_COUNT = 4;

// One arc of a bolt: what the strip drawing reads.
struct bolt_arc {
    float life;           // seconds left; 0 or less = idle
    vector3 start;        // the arc's end points
    vector3 end;
    int32_t point_count;  // jittered points between them
    vector3* points;
};

enum : int32_t {
    BOLT_FLAG_FADE = 0x2,      // fade the last 0.1 s of an arc
    BOLT_FLAG_ADDITIVE = 0x4,  // additive drawing without fog
};

struct bolt {
    float width;
    int32_t flags;
    int32_t bitmap;  // negative: drawn as plain lines
    color colour;
    bolt_arc arcs[BOLT_ARC_COUNT];
};

// Draws the bolt's live arcs through Gr_3d_outputs from the eye (nothing unless the Direct3D
// renderer is active); steady keeps brightness and width fixed.
void gr_3d_bolt(const bolt* b, const vector3* eye, bool steady);

// The corners of a bolt piece at point, across direction and facing the eye.
void bolt_segment_build(const vector3* eye, vector3* side_1, vector3* side_2, const vector3* direction,
                        const vector3* point, float width);

void bolt_init_sound();
void sky_lightning_init();

struct g_room;
// The lightning bolts registered with a room.
void bolt_room_render(g_room* room);

// The per-frame step of every bolt in use; the sky lightning's flash state (above 0 flashing).
void bolt_frame_all();
int32_t sky_lightning_state();
