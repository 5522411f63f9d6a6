// Orientations (matrix3: rows right, up, forward; identity looks along +z with +x right, y up)
// and placements (matrix43: a matrix3 followed by the origin; a frame point p is p·M + origin).
// Euler angles compose as bank · pitch · heading; positive pitch tips forward down.
// Plain float arithmetic on the caller's storage; degenerate input meets fixed fallbacks.
#pragma once

#include "core/vector.h"

struct matrix3 {
    vector3 right;
    vector3 up;
    vector3 forward;
};

struct matrix43 {
    matrix3 rot;
    vector3 origin;
};

// Three rows of four floats, the fourth column a translation.
struct matrix34 {
    float m[3][4];
};

struct quat;

// Construction does no work.
matrix3* matrix_construct(matrix3* m);

void matrix_identity(matrix3* m);
matrix3* matrix_set_rows(matrix3* m, const vector3* right, const vector3* up, const vector3* forward);
void matrix_assign(const matrix3* src, matrix3* dst);
void matrix_copy(matrix3* dst, const matrix3* src);
bool matrix_is_valid(const matrix3* m);

// Euler angles in radians: M = Rz(bank)·Rx(pitch)·Ry(heading).
void matrix_from_angles(matrix3* m, float pitch, float bank, float heading);
matrix3* matrix_from_angles_ctor(matrix3* m, float pitch, float bank, float heading);
void matrix_from_sincos(matrix3* m, float sp, float cp, float sb, float cb, float sh, float ch);
matrix3* matrix_from_sincos_ctor(matrix3* m, float sp, float cp, float sb, float cb, float sh, float ch);
void matrix_from_axis_angle(matrix3* m, const vector3* unit_axis, float angle);
matrix3* matrix_from_axis_angle_ctor(matrix3* m, const vector3* unit_axis, float angle);
// Right stays horizontal; straight up or down uses a fixed frame.
void matrix_from_forward(matrix3* m, const vector3* forward);
void matrix_from_unit_forward(matrix3* m, const vector3* unit_forward);
void matrix_from_forward_up(matrix3* m, const vector3* forward, const vector3* up_hint);
void matrix_from_forward_right(matrix3* m, const vector3* forward, const vector3* right_hint);
void matrix_random_orientation(matrix3* m);

void matrix_get_angles(const matrix3* m, float* pitch, float* bank, float* heading);
void matrix_to_axis_angle(const matrix3* m, vector3* axis, float* angle);
float matrix_determinant(const matrix3* m);
void matrix_transpose(const matrix3* src, matrix3* dst);
void matrix_transpose_in_place(matrix3* m);
void matrix_transpose_multiply(const matrix3* a, matrix3* out, const matrix3* b);  // out = bᵀ·a
// out = b·a: row i of out is row i of b times a (b's frame placed inside a's).
void matrix_multiply(const matrix3* a, matrix3* out, const matrix3* b);
// A singular matrix (determinant 0) is left as it is.
void matrix_invert_in_place(matrix3* m);
void matrix_invert(const matrix3* src, matrix3* dst);
bool matrix_has_zero_line(const matrix3* m);
void matrix_orthonormalize(matrix3* m);
void matrix_orthonormal_from_rows(const matrix3* m, matrix3* out);
void matrix_orthonormalize_copy(const matrix3* src, matrix3* dst);
void matrix_orthonormalize_all(matrix3* m);

// In-place turns about the matrix's own rows.
void matrix_rotate_pitch(matrix3* m, float angle);
void matrix_rotate_heading(matrix3* m, float angle);
void matrix_rotate_bank(matrix3* m, float angle);

void transform_set_rows(matrix43* xf, const vector3* right, const vector3* up, const vector3* forward,
                        const vector3* origin);
void transform_set_origin(matrix43* xf, const vector3* origin);
void transform_copy_origin(const matrix43* xf, vector3* out);
void transform_get_origin(const matrix43* xf, vector3* out);
void transform_identity(matrix43* xf);
void transform_from_quat(matrix43* xf, const quat* q, const vector3* origin);
void transform_from_matrix(matrix43* dst, const matrix3* m);
void transform_from_matrix_origin(matrix43* dst, const vector3* origin, const matrix3* m);
void transform_invert(const matrix43* src, matrix43* dst);  // rotation transforms only
void transform_multiply(matrix43* dst, const matrix43* a, const matrix43* b);  // a, then b
void transform_interpolate(matrix43* dst, const matrix43* a, const matrix43* b, float t);
void transform_lerp_quats(matrix43* dst, const quat* qa, const quat* qb, const vector3* oa, const vector3* ob,
                          float t);
void transform_lerp_quats_into(matrix43* dst, const quat* qa, const quat* qb, const vector3* oa,
                               const vector3* ob, float t);
// Rewrites the 12 floats in place so that, in storage order, they are the rows of the matrix34
// (element (r, c) = transform element (c, r)); matrix34_from_storage reads them back out.
void transform_to_matrix34(matrix43* xf);
void matrix34_from_storage(const matrix43* xf, matrix34* out);

void matrix34_identity(matrix34* m);
void matrix34_rotate_x(matrix34* m, float degrees);
void matrix34_rotate_y(matrix34* m, float degrees);
void matrix34_rotate_z(matrix34* m, float degrees);
void matrix34_scale(matrix34* m, float sx, float sy, float sz);

// Orientation controllers: per-axis bang-bang motion toward a target, on rotation vectors
// (axis × angle) in the current orientation's frame.
void matrix_plan_rotation(const matrix3* start, const matrix3* target, float time, vector3* accelerations,
                          vector3* peak_speeds);
void matrix_rotate_toward(const matrix3* current, const matrix3* target, const vector3* angular_velocity,
                          float time_step, matrix3* orientation_out, vector3* angular_velocity_out,
                          const vector3* max_speeds, const vector3* accelerations, int flag);
void matrix_rotate_toward_direction(const matrix3* current, const vector3* target_forward,
                                    const vector3* angular_velocity, float time_step, matrix3* orientation_out,
                                    vector3* angular_velocity_out, const vector3* max_speeds,
                                    const vector3* accelerations, int flag);
