// The current 3D view: the camera that gr_setup_3d makes current, its projection scales, the
// scaled view matrix of the software vertex transform, the frustum planes (gr_vertex.h), the
// one-slot save and restore, the local-frame stack through which an object's points are given
// in its own frame, and the far distance. Set-up, restore and push/pop run on the main thread;
// every set-up and restore leaves the local frame at identity with depth 0.
#pragma once

#include "core/intersect.h"
#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_vertex.h"

#include <cstdint>

constexpr int32_t GR_VIEW_LOCAL_STACK_SIZE = 8;

struct gr_view_state {
    vector3 camera;
    matrix3 orient;           // as passed to the set-up
    matrix3 view_matrix;      // orient with its rows scaled by x-, y- and z-scale
    vector3 camera_copy;      // what gr_get_view, distances and rays use
    matrix3 orient_copy;
    matrix3 local_rot;        // frame of the points given now -> world
    vector3 local_offset;
    int32_t local_depth;
    int32_t clip_w, clip_h;
    float half_w, half_h;
    float fov;                // degrees, or a tangent below 2
    float x_scale, y_scale, z_scale;
    float inv_z_scale;
    float far_distance;
    float clamped_far;
    float depth_constant;     // view depth of a point at the clamped far distance
    float far_view;           // far distance x z-scale
    float depth_factor;       // reciprocal depth -> device depth of screen-space vertices
    uint8_t mirror;
    gr_view_plane planes[GR_VIEW_PLANE_COUNT];
    int32_t plane_count;
};
extern gr_view_state gr_view;
// Fog start of the level (-1 when the level sets none) and its far clip distance: the level
// renderer sets them, the projection and the fog read them.
extern float Level_fog_start;
extern float Level_far_clip;

void gr_setup_3d(const matrix3* orient, const vector3* pos, float fov, bool clear_depth, int reserved,
                 bool clear_lights, bool mirror);
void gr_soft_setup_view(const matrix3* orient, const vector3* pos, float fov, const void* ignored, bool perspective);
void gr_view_save();
void gr_view_restore();
// Pushing onto a full stack is a fatal stop; popping an empty one does nothing.
void gr_view_push_local(const vector3* pos, const matrix3* orient);
void gr_view_pop();
void gr_set_far_clip(float distance);
float gr_get_far_clip();
void gr_get_fov(float* horizontal, float* vertical);
void gr_get_view(vector3* pos, matrix3* orient);
float gr_lod_distance(const vector3* pos);
float gr_projected_size(const gr_vertex* v, const float* size);
float gr_projected_size_at(const vector3* pos, const float* size);
// Origin = the camera, unit direction through the screen point.
void gr_unproject(line* ray, float sx, float sy);
bool gr_project_point(const vector3* pos, float* sx, float* sy);
void gr_sorted_pass_begin();
void gr_sorted_pass_end();
float gr_world_depth_to_view(float d);
float gr_view_depth_to_world(float d);
float gr_vertex_world_depth(const gr_vertex* v);
void gr_rotate_direction(vector3* out, const vector3* dir);

// The depth factor of the software view.
float gr_view_z_scale();
