// Lightning bolts and sky lightning.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include "core/timer.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"

#include <cstdint>

constexpr int32_t BOLT_ARC_COUNT = 4;
constexpr int32_t BOLT_INNER_POINTS_MAX = 128;
constexpr int32_t BOLT_TABLE_MAX = 32;  // the level's bolt table

// One arc of a bolt: a cubic curve from the bolt's start to its end whose two inner control
// points are thrown out at the strike and drift while it lives.
struct bolt_arc {
    float life;           // seconds left; 0 or less = idle
    vector3 start;        // control point 0
    vector3 end;          // control point 3
    int32_t point_count;  // jittered points between them
    vector3* points;
    vector3 control[2]{};  // control points 1 and 2
    vector3 start_offset{}, end_offset{};
    vector3 start_drift{}, end_drift{};  // per second
};

enum : int32_t {
    BOLT_FLAG_STRIKE_AT_ONCE = 0x1,
    BOLT_FLAG_FADE = 0x2,        // fade the last 0.1 s of an arc
    BOLT_FLAG_ADDITIVE = 0x4,    // additive drawing without fog
    BOLT_FLAG_FIXED_START = 0x8, // the start offset is the start jitter vector, turned with its object
    BOLT_FLAG_FIXED_END = 0x10,
};

// What a bolt is made from: the level reader's emitter or the zap command.
struct bolt_description {
    int32_t uid;
    vector3 start_point, start_jitter;
    vector3 end_point, end_jitter;
    float width;
    float interval_min, interval_max;  // seconds between strikes
    float life_min, life_max;          // seconds an arc lives
    float point_jitter;
    int32_t points_per_arc;
    int32_t flags;
    int32_t bitmap;                    // negative: plain lines
    int32_t frame_count;
    color colour;
};

struct g_room;
struct bolt {
    // What the strip drawing reads.
    float width;
    int32_t flags;
    int32_t bitmap;  // negative: drawn as plain lines
    color colour;
    bolt_arc arcs[BOLT_ARC_COUNT];
    // The emitter.
    int32_t uid;
    int32_t start_object;    // handle, -1: the start point is in world space
    int32_t end_object_uid;  // -1 none
    int32_t end_object;      // handle, -1 until retargeted
    vector3 start_point, start_jitter;
    vector3 end_point, end_jitter;
    float interval_min, interval_max;
    float life_min, life_max;
    float point_jitter;
    int32_t frame_count;
    bool enabled;
    bool constructed;
    g_room* room;
    timestamp strike_timer;
    float start_jitter_length, end_jitter_length;
    vector3 point_storage[BOLT_ARC_COUNT][BOLT_INNER_POINTS_MAX];
};

extern bool Bolts_enabled;
// The effects' side of the level's bolt table, slot for slot with its emitters.
extern bolt Bolts[BOLT_TABLE_MAX];

void bolt_construct(bolt* b, int32_t start_object, int32_t end_object_uid, const bolt_description* d, bool enabled);
void bolt_destruct(bolt* b);
// The emitter of the level's table made into its bolt (once), then aimed at its end object.
struct level_bolt_emitter;
void bolt_emitter_retarget(level_bolt_emitter* emitter);
bolt* bolt_of_emitter(const level_bolt_emitter* emitter);
void bolt_retarget(bolt* b);
void bolt_find_room(bolt* b);
void bolt_turn_on(bolt* b);
void bolt_segments_reset(bolt* b);
void bolt_strike(bolt* b);
void bolt_frame(bolt* b);
// The draw of one bolt from the eye: fresh jitter unless paused, then its strips.
void bolt_render(bolt* b, const vector3* eye);
struct g_solid;
void bolt_draw_callback(int32_t index, g_solid* level);
// Level unload: every bolt of the table destructed; level start: the shared arc sound forgotten.
void bolts_level_unload();
void bolts_level_reset();
// Control point 0 or 3 of the frame: the stored point moved by its object when that resolves.
void bolt_end_world(const bolt* b, bool start, vector3* out);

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
