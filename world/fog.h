// Fog volumes: local spheres and oriented boxes of fog. The level's list (16), the per-frame
// selection of at most four volumes in view, and the fog opacity (0-255) along the line from
// the camera to a point. Nothing in the game adds a volume yet, so the list stays empty.
// Main thread only; fog_init runs once from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

constexpr int32_t FOG_VOLUMES_MAX = 16;
constexpr int32_t FOG_ACTIVE_MAX = 4;

enum : uint8_t {
    FOG_SPHERE = 1,
    FOG_BOX = 2,
};

struct fog_volume {
    uint8_t type;
    float density;
    vector3 center;
    float radius;
    matrix3 orientation;
    vector3 size;          // full sizes along the box's axes
    float alpha_scale;     // set by the selection
    vector3 to_center;
    float distance;
    vector3 box_min;
    vector3 box_max;
    float slope;           // fog factor at box height y: offset + slope y
    float offset;
    vector3 camera_local;  // the camera in the box's frame
};

void fog_init();
void fog_level_reset();
void fog_select_volumes();
// Copies the record into the list; null when the list is full. The way volumes enter the list.
fog_volume* fog_volume_add(const fog_volume* record);
void fog_volume_remove(fog_volume* volume);
int32_t fog_volume_count();
fog_volume* fog_volume_get(int32_t i);
int32_t fog_active_count();
fog_volume* fog_active_get(int32_t i);
float fog_volume_density(const fog_volume* volume, const vector3* point);
