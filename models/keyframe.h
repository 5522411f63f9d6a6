// Keyframe tracks: positions along cubic Bezier segments with per-key tangent points, and
// orientations from compressed quaternion keys with per-key ease-in and ease-out. Filled by the
// level file reader; times are the caller's clock (milliseconds for movers and cut-scenes).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/quat.h"

struct keyframe_position_key {
    int32_t time;
    vector3 position;
    vector3 tangent_in;
    vector3 tangent_out;
};

struct keyframe_rotation_key {
    int32_t time;
    cquat rotation;
    int8_t ease_in;     // /127
    int8_t ease_out;
};

struct keyframe_track {
    uint16_t position_count;
    uint16_t rotation_count;
    keyframe_position_key* positions;
    keyframe_rotation_key* rotations;
};

void keyframe_init_tangents(keyframe_track* track);
void keyframe_eval_position(const keyframe_track* track, vector3* out, int32_t time);
void keyframe_eval_rotation(const keyframe_track* track, matrix3* out, int32_t time);
// Accelerates over the first a of the segment and decelerates over the last b.
float keyframe_ease(float u, float a, float b);
