// Vector maths of the whole game: vector3 (points, directions, normals in a y-up world),
// the 2-float vector and the plane type. Vectors are row vectors: v·M = x·right + y·up + z·forward.
// Every operation works on the caller's storage, allocates nothing and never fails: degenerate
// input gives the stated fallback (zero vector, (1, 0, 0), (1, 0) or 0). Outputs may alias inputs.
#pragma once

struct vector3 {
    float x, y, z;
};

struct vector2 {
    float x, y;
};

// Unit normal and distance: p is in front when normal·p + d > 0.
struct plane {
    vector3 normal;
    float d;
};

struct matrix3;

// Below this length a vector does not normalise; within this per component two are equal.
constexpr float VECTOR_NORMALIZE_EPSILON = 0.000001f;
constexpr float VECTOR_EQUAL_EPSILON = 0.0001f;

// Construction does no work; values are always set explicitly.
vector3* math_default_construct(vector3* v);

vector3* vector_copy(vector3* dst, const vector3* src);
vector3* vector_set(vector3* v, float x, float y, float z);
void vector_zero(vector3* v);
bool vector_is_zero(const vector3* v);
bool vector_nearly_equal(const vector3* a, const vector3* b);
bool vector_is_valid(const vector3* v);

// Small helpers the rest of the engine composes with; inline, since collision and drawing call
// them in their innermost loops.
inline void vector_add(const vector3* a, vector3* out, const vector3* b)
{
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}
inline void vector_add_in_place(vector3* a, const vector3* b)
{
    a->x += b->x;
    a->y += b->y;
    a->z += b->z;
}
inline void vector_sub(vector3* out, const vector3* a, const vector3* b)  // out = a − b
{
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}
inline float vector_dot(const vector3* a, const vector3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
inline float vector_length_squared(const vector3* v) { return vector_dot(v, v); }
float vector_length(const vector3* v);

inline void vector_scale_in_place(vector3* v, float s)
{
    v->x *= s;
    v->y *= s;
    v->z *= s;
}
inline void vector_negate(vector3* v) { *v = {-v->x, -v->y, -v->z}; }
inline void vector_negated_copy(const vector3* src, vector3* dst) { *dst = {-src->x, -src->y, -src->z}; }
inline void vector_cross(const vector3* a, vector3* out, const vector3* b)  // out = a × b
{
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}
inline float vector_dot_xyz(const vector3* v, float x, float y, float z) { return v->x * x + v->y * y + v->z * z; }
inline float vector_dot_difference(const vector3* a, const vector3* dir, const vector3* b)  // (a − b)·dir
{
    return (a->x - b->x) * dir->x + (a->y - b->y) * dir->y + (a->z - b->z) * dir->z;
}
float vector_dot_direction(const vector3* v, const vector3* from, const vector3* to);

float vector_distance(const vector3* a, const vector3* b);
float vector_distance_squared(const vector3* a, const vector3* b);
// Cheap length for sorting and culling: within about 10 % below and 9 % above the true length.
float vector_approx_length(const vector3* v);
float vector_approx_distance(const vector3* a, const vector3* b);

// The plain forms leave a vector of length ≤ 0.000001 (or NaN) alone; the safe forms give (1, 0, 0)
// for a length of exactly 0.
void vector_normalize(vector3* v);
float vector_normalize_get_length(vector3* v);
void vector_normalize_safe(vector3* v);
float vector_normalize_safe_get_length(vector3* v);
void vector_normalized_copy(const vector3* src, vector3* dst);
void vector_normalized_copy_safe(const vector3* src, vector3* dst);
float vector_direction_to(vector3* out, const vector3* a, const vector3* b);  // unit(a − b), |a − b|

void vector_mul_matrix(const vector3* src, vector3* dst, const matrix3* m);            // local to world
void vector_mul_matrix_transpose(const vector3* src, vector3* dst, const matrix3* m);  // world to local
void vector_mul_matrix_inplace(vector3* v, const matrix3* m);
void vector_mul_matrix_transpose_inplace(vector3* v, const matrix3* m);
void vector_local_to_world_point(vector3* v, const vector3* origin, const matrix3* m);
void vector_world_to_local_point(vector3* v, const vector3* origin, const matrix3* m);

void vector_face_normal(vector3* out, const vector3* a, const vector3* b, const vector3* c);
void vector_unit_face_normal(vector3* out, const vector3* a, const vector3* b, const vector3* c);
void vector_project_point_on_plane(vector3* out, const vector3* point, const vector3* unit_normal,
                                   const vector3* plane_point);
float vector_project_onto(vector3* out, const vector3* v, const vector3* unit_dir);
void vector_reject(vector3* out, const vector3* v, const vector3* unit_n);

// Turns point about pivot and the axis by −angle in the right-hand sense: (1, 0, 0) about
// (0, 1, 0) by θ gives (cos θ, 0, sin θ).
void vector_rotate_about_axis(vector3* out, const vector3* point, float angle, const vector3* pivot,
                              const vector3* axis);
void vector_rotate_toward(vector3* out, const vector3* from, const vector3* to, float fraction);

// Uniform random unit vectors from the game's generator.
void vector_random_on_sphere(vector3* v);
void vector_random_unit(vector3* v);
void vector_random_in_cone_z(vector3* v, float min_z);
void vector_random_in_cone(vector3* v, const vector3* unit_axis, float min_cosine);

// Largest absolute component (ties go to the later axis) and the two axes to project onto.
void vector_dominant_axis(const vector3* normal, int* axis, int* u, int* v);
float vector_signed_horizontal_angle(const vector3* a, const vector3* b);
float vector_signed_vertical_angle(const vector3* a, const vector3* b, const matrix3* m);
float vector_signed_angle_about_axis(const vector3* a, const vector3* b, const vector3* axis);

void points_bounding_sphere(const vector3* points, int count, vector3* centre, float* radius);
float polygon_area_centroid(int count, const vector3* points, vector3* centroid);
float segment_closest_point(const vector3* point, const vector3* a, const vector3* b, vector3* out);

float vector2_length(const vector2* v);
float vector2_length_squared(const vector2* v);
float vector2_normalize(vector2* v);
void vector2_negate(vector2* v);
float vector2_distance(const vector2* a, const vector2* b);
float vector2_distance_squared(const vector2* a, const vector2* b);
float vector2_line_distance_squared(const vector2* point, const vector2* a, const vector2* b);
float vector2_segment_closest_point(const vector2* point, const vector2* a, const vector2* b,
                                    vector2* out);
