// The current 3D view: set-up from a camera, save and restore, the local-frame stack, and the
// queries on the view (field of view, distances corrected for zoom, projected sizes, rays).

#include "graphics/gr_view.h"

#include "core/fatal_error.h"
#include "core/scalar.h"
#include "graphics/gr_clip.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_screen.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

// Holds the one current view and derives from a camera, a field of view and the clip rectangle the
// scales that the vertex code and the queries share. Set-up fills gr_view, scales the rows of the
// view matrix, builds the frustum and, through gr_setup_3d, passes the same camera to Direct3D.
// Pushing a local frame changes only the camera and view matrix used for vertices, plus the
// accumulated local transform; camera_copy and orient_copy keep the world view for culls, rays and
// distances. The clip rectangle must be set before the view, because its size is read at set-up.
float Level_fog_start = -1.0f;
float Level_far_clip = 400.0f;

// Everything not named here starts at zero, including the scales and plane_count, so the cull
// loops reject nothing until a frustum has been built.
gr_view_state gr_view = [] {
    gr_view_state v{};
    matrix_identity(&v.orient);
    matrix_identity(&v.view_matrix);
    matrix_identity(&v.orient_copy);
    matrix_identity(&v.local_rot);
    v.far_distance = FLT_MAX;
    v.clamped_far = 1000.0f;
    v.depth_constant = 0.98f;
    return v;
}();

namespace {

struct local_entry {
    matrix3 view_matrix;
    vector3 camera;
    matrix3 local_rot;
    vector3 local_offset;
};
local_entry Local_stack[GR_VIEW_LOCAL_STACK_SIZE];

// What gr_view_save keeps; the mirror flag and the local frame are not part of it.
struct view_slot {
    vector3 camera, camera_copy;
    matrix3 orient, orient_copy, view_matrix;
    float fov;
    int32_t clip_w, clip_h;
    float x_scale, y_scale, z_scale, inv_z_scale;
    float clamped_far, far_view;
    gr_view_plane planes[GR_VIEW_PLANE_COUNT];
    int32_t plane_count;
};
// There is a single slot, so saves do not nest: a second gr_view_save replaces the first.
view_slot Saved_view;

// Scaling the rows once lets each vertex get its scaled x, y and z from plain dot products, with
// the view edges at x = ±z and y = ±z.
void scale_rows(matrix3* m)
{
    vector_scale_in_place(&m->right, gr_view.x_scale);
    vector_scale_in_place(&m->up, gr_view.y_scale);
    vector_scale_in_place(&m->forward, gr_view.z_scale);
}

// Steps shared by both set-ups: the clip rectangle, camera, local frame, scales and frustum.
void setup_software(const matrix3* orient, const vector3* pos, float fov)
{
    gr_view.clip_w = gr_screen.clip_w;
    gr_view.clip_h = gr_screen.clip_h;
    gr_view.half_w = static_cast<float>(gr_view.clip_w) / 2.0f;
    gr_view.half_h = static_cast<float>(gr_view.clip_h) / 2.0f;
    gr_view.fov = fov;
    gr_clip_reset();

    gr_view.camera = *pos;
    gr_view.camera_copy = *pos;
    gr_view.orient = *orient;
    gr_view.orient_copy = *orient;
    gr_view.view_matrix = *orient;
    matrix_identity(&gr_view.local_rot);
    vector_zero(&gr_view.local_offset);
    gr_view.local_depth = 0;

    // The distance used for depth scaling is held between 250 and 1000: 100 becomes 250, 400 stays
    // 400 and FLT_MAX becomes 1000. far_distance itself is left alone.
    float far_distance = gr_view.far_distance;
    if (far_distance < 250.0f)
        gr_view.clamped_far = 250.0f;
    else if (far_distance >= 1000.0f)
        gr_view.clamped_far = 1000.0f;
    else
        gr_view.clamped_far = far_distance;
    // Puts clamped_far at view depth depth_constant: with 0.98 and 400 the scale is 0.00245, and a
    // point 400 ahead gets z = 0.98.
    gr_view.z_scale = gr_view.depth_constant / gr_view.clamped_far;
    gr_view.inv_z_scale = 1.0f / gr_view.z_scale;

    // Below 2 the value is the tangent itself: zoomed views pass it that way.
    float t = fov < 2.0f ? fov : std::tan(fov * MATH_PI / 360.0f);
    // t is the tangent of half the horizontal angle: 90 degrees gives 1, and 60 gives about 0.577,
    // which makes x_scale about 1.73 times z_scale.
    gr_view.x_scale = gr_view.z_scale / t;
    // Height over width of the view after the aspect correction: a 640 x 480 clip with aspect 1
    // gives 0.75, so the vertical tangent is 0.75 t.
    float e = static_cast<float>(gr_view.clip_h) * gr_screen.aspect / static_cast<float>(gr_view.clip_w);
    gr_view.y_scale = gr_view.z_scale / (e * t);

    // Needs all three scales, and must act on the fresh copy of orient made above, or the scales
    // of the previous view would pile up.
    scale_rows(&gr_view.view_matrix);
    gr_build_frustum();
}

}  // namespace

void gr_setup_3d(const matrix3* orient, const vector3* pos, float fov, bool clear_depth, int, bool clear_lights,
                 bool mirror)
{
    // Set before setup_software, because the frustum build there reads the flag to choose its
    // corner order.
    gr_view.mirror = mirror ? 1 : 0;
    gr_clear_depth(clear_depth);
    setup_software(orient, pos, fov);
    if (clear_lights && Gr_device_calls.light_list_clear)
        Gr_device_calls.light_list_clear();
    float e = static_cast<float>(gr_view.clip_h) * gr_screen.aspect / static_cast<float>(gr_view.clip_w);
    gr_d3d_setup_view(orient, pos, fov, e);
}

// Does only the software half: no depth clear, no light clear and no Direct3D set-up, and the
// mirror flag keeps its earlier value. The last two parameters are ignored.
void gr_soft_setup_view(const matrix3* orient, const vector3* pos, float fov, const void*, bool)
{
    setup_software(orient, pos, fov);
    gr_view.depth_factor = 0.000588f / std::tan(fov * MATH_PI / 360.0f);
}

void gr_view_save()
{
    view_slot& s = Saved_view;
    s.camera = gr_view.camera;
    s.camera_copy = gr_view.camera_copy;
    s.orient = gr_view.orient;
    s.orient_copy = gr_view.orient_copy;
    s.view_matrix = gr_view.view_matrix;
    s.fov = gr_view.fov;
    s.clip_w = gr_view.clip_w;
    s.clip_h = gr_view.clip_h;
    s.x_scale = gr_view.x_scale;
    s.y_scale = gr_view.y_scale;
    s.z_scale = gr_view.z_scale;
    s.inv_z_scale = gr_view.inv_z_scale;
    s.clamped_far = gr_view.clamped_far;
    s.far_view = gr_view.far_view;
    for (int32_t i = 0; i < GR_VIEW_PLANE_COUNT; ++i)
        s.planes[i] = gr_view.planes[i];
    s.plane_count = gr_view.plane_count;
}

void gr_view_restore()
{
    const view_slot& s = Saved_view;
    gr_view.camera = s.camera;
    gr_view.camera_copy = s.camera_copy;
    gr_view.orient = s.orient;
    gr_view.orient_copy = s.orient_copy;
    gr_view.view_matrix = s.view_matrix;
    gr_view.fov = s.fov;
    gr_view.clip_w = s.clip_w;
    gr_view.clip_h = s.clip_h;
    gr_view.x_scale = s.x_scale;
    gr_view.y_scale = s.y_scale;
    gr_view.z_scale = s.z_scale;
    gr_view.inv_z_scale = s.inv_z_scale;
    gr_view.clamped_far = s.clamped_far;
    gr_view.far_view = s.far_view;
    for (int32_t i = 0; i < GR_VIEW_PLANE_COUNT; ++i)
        gr_view.planes[i] = s.planes[i];
    gr_view.plane_count = s.plane_count;
    // Frames still pushed are dropped here, so a gr_view_pop left over from before the restore
    // finds depth 0 and does nothing.
    matrix_identity(&gr_view.local_rot);
    vector_zero(&gr_view.local_offset);
    gr_view.local_depth = 0;
    // The width is zero when nothing has been saved yet; 1 then stands in for the ratio to avoid
    // dividing by zero.
    float e = s.clip_w != 0 ? static_cast<float>(s.clip_h) * gr_screen.aspect / static_cast<float>(s.clip_w) : 1.0f;
    gr_d3d_setup_view(&s.orient_copy, &s.camera_copy, s.fov, e);
}

// Moves the camera into the frame instead of moving points out of it, so gr_rotate_vertex can take
// local points directly. With no rotation, camera x = 10 and pos x = 4 give a local camera of 6;
// the local origin is then at -6, just as world 4 - 10. Culls still need world coordinates, as the
// planes are not changed.
void gr_view_push_local(const vector3* pos, const matrix3* orient)
{
    if (gr_view.local_depth >= GR_VIEW_LOCAL_STACK_SIZE)
        fatal_error("Local frame stack overflow (max %d)", GR_VIEW_LOCAL_STACK_SIZE);
    local_entry& e = Local_stack[gr_view.local_depth++];
    e.view_matrix = gr_view.view_matrix;
    e.camera = gr_view.camera;
    e.local_rot = gr_view.local_rot;
    e.local_offset = gr_view.local_offset;

    const matrix3& o = *orient;
    vector3 d;
    vector_sub(&d, &gr_view.camera, pos);
    gr_view.camera = {vector_dot(&d, &o.right), vector_dot(&d, &o.up), vector_dot(&d, &o.forward)};
    for (vector3* row : {&gr_view.view_matrix.right, &gr_view.view_matrix.up, &gr_view.view_matrix.forward}) {
        vector3 r = *row;
        *row = {vector_dot(&r, &o.right), vector_dot(&r, &o.up), vector_dot(&r, &o.forward)};
    }
    vector3 moved;
    // pos is given in the enclosing frame, so it is turned by the rotation accumulated so far;
    // this has to happen before local_rot takes in the new orientation.
    vector_mul_matrix(pos, &moved, &gr_view.local_rot);
    vector_add_in_place(&gr_view.local_offset, &moved);
    matrix3 composed;
    matrix_multiply(&gr_view.local_rot, &composed, orient);
    gr_view.local_rot = composed;
}

// Copies the stored state back rather than inverting the transform, so rounding errors do not
// build up. An empty stack is left alone.
void gr_view_pop()
{
    if (gr_view.local_depth <= 0)
        return;
    const local_entry& e = Local_stack[--gr_view.local_depth];
    gr_view.view_matrix = e.view_matrix;
    gr_view.camera = e.camera;
    gr_view.local_rot = e.local_rot;
    gr_view.local_offset = e.local_offset;
}

// The rebuild refreshes far_view and also replaces side planes narrowed by gr_frustum_from_rect.
// clamped_far and z_scale keep their values until the next set-up.
void gr_set_far_clip(float distance)
{
    gr_view.far_distance = distance;
    gr_build_frustum();
}

float gr_get_far_clip() { return gr_view.far_distance; }

// Works back from the scales, so it gives degrees even when the view was set up with a tangent.
// Tangents of 1 and 0.75 give 90 and about 73.7 degrees. Either pointer may be null.
void gr_get_fov(float* horizontal, float* vertical)
{
    constexpr float DEGREES_PER_RADIAN = 57.295776f;
    if (horizontal)
        *horizontal = 2.0f * std::atan(gr_view.z_scale / gr_view.x_scale) * DEGREES_PER_RADIAN;
    if (vertical)
        *vertical = 2.0f * std::atan(gr_view.z_scale / gr_view.y_scale) * DEGREES_PER_RADIAN;
}

void gr_get_view(vector3* pos, matrix3* orient)
{
    if (pos)
        *pos = gr_view.camera_copy;
    if (orient)
        *orient = gr_view.orient_copy;
}

// Multiplies the true distance by the half-angle tangent, so zooming in makes things count as
// nearer: 100 units stay 100 at 90 degrees and become about 57.7 at 60. pos is in world
// coordinates.
float gr_lod_distance(const vector3* pos)
{
    return vector_distance(pos, &gr_view.camera_copy) * gr_view.z_scale / gr_view.x_scale;
}

// The depth scale cancels out, leaving size / (t * world depth) * half_w: size 2 at depth 10 with
// t = 1 and half_w 320 covers 64 pixels. v->z must be above zero for the result to mean anything.
float gr_projected_size(const gr_vertex* v, const float* size)
{
    return gr_view.x_scale / v->z * *size * gr_view.half_w;
}

// pos goes through the current local frame here, unlike the world position gr_lod_distance takes.
float gr_projected_size_at(const vector3* pos, const float* size)
{
    gr_vertex v{};
    gr_rotate_vertex(&v, pos);
    return gr_view.x_scale / v.z * *size * gr_view.half_w;
}

// Reverses the projection: with clip_x 0 and half_w 320, sx = 480 gives 0.5, which the scale ratio
// turns into 0.5 t sideways per unit forward. The result is a unit direction in world space,
// whatever frames are pushed.
void gr_unproject(line* ray, float sx, float sy)
{
    vector3 dir = {((sx - static_cast<float>(gr_screen.clip_x) - gr_view.half_w) / gr_view.half_w) / gr_view.x_scale *
                       gr_view.z_scale,
                   ((sy - static_cast<float>(gr_screen.clip_y) - gr_view.half_h) * (-1.0f / gr_view.half_h)) /
                       gr_view.y_scale * gr_view.z_scale,
                   1.0f};
    vector_normalize(&dir);
    vector_mul_matrix(&dir, &ray->dir, &gr_view.orient_copy);
    ray->origin = gr_view.camera_copy;
}

bool gr_project_point(const vector3* pos, float* sx, float* sy) { return gr_d3d_project_point(pos, sx, sy); }

void gr_sorted_pass_begin() {}
void gr_sorted_pass_end() {}

float gr_world_depth_to_view(float d) { return d * gr_view.z_scale; }
float gr_view_depth_to_world(float d) { return d * gr_view.inv_z_scale; }
float gr_vertex_world_depth(const gr_vertex* v) { return v->z / gr_view.z_scale; }

// Only turns the direction, without the camera offset. The matrix rows carry the view scales, so
// the result is not unit length.
void gr_rotate_direction(vector3* out, const vector3* dir)
{
    vector_mul_matrix_transpose(dir, out, &gr_view.view_matrix);
}

// Returns the factor computed by gr_soft_setup_view, not gr_view.z_scale, so it must not be used
// to convert depths.
float gr_view_z_scale() { return gr_view.depth_factor; }
