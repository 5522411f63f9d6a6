// Axis-aligned box operations.
#include "core/bbox.h"

// Builds, grows, classifies and transforms boxes held as two corner vectors. The two axis helpers
// turn an index 0 to 2 into x, y or z, so most operations are one loop over the axes.
// box_get_corner fixes the corner numbering that the tables of box_plane_corners and
// box_silhouette_corners are written in, so the three must change together.
static float* axis_ref(vector3* v, int i) { return i == 0 ? &v->x : (i == 1 ? &v->y : &v->z); }
static float axis_of(const vector3* v, int i) { return i == 0 ? v->x : (i == 1 ? v->y : v->z); }

void box_from_points(vector3* min, vector3* max, const vector3* a, const vector3* b)
{
    // Works on copies, so min or max may be the same vector as a or b.
    vector3 pa = *a, pb = *b;
    for (int i = 0; i < 3; i++) {
        float ca = axis_of(&pa, i), cb = axis_of(&pb, i);
        *axis_ref(min, i) = ca < cb ? ca : cb;
        *axis_ref(max, i) = ca < cb ? cb : ca;
    }
}

void box_from_ray(vector3* min, vector3* max, const vector3* origin, const vector3* unit_dir, float length)
{
    vector3 end = {origin->x + unit_dir->x * length, origin->y + unit_dir->y * length,
                   origin->z + unit_dir->z * length};
    box_from_points(min, max, origin, &end);
}

void box_add_point(vector3* min, vector3* max, const vector3* point)
{
    for (int i = 0; i < 3; i++) {
        float c = axis_of(point, i);
        // The else relies on min not exceeding max. On an inverted starting box a first point
        // could lower min and leave max untouched.
        if (c < axis_of(min, i))
            *axis_ref(min, i) = c;
        else if (c > axis_of(max, i))
            *axis_ref(max, i) = c;
    }
}

void box_sweep(vector3* min, vector3* max, const vector3* delta)
{
    for (int i = 0; i < 3; i++) {
        float d = axis_of(delta, i);
        // One side moves per axis, so the start position stays covered: 0 to 2 swept by -3 becomes
        // -3 to 2.
        if (d < 0.0f)
            *axis_ref(min, i) += d;
        else
            *axis_ref(max, i) += d;
    }
}

void box_get_corner(vector3* out, int index, const vector3* min, const vector3* max)
{
    if (index < 0 || index > 7) return;
    // Around the face: (max, max), (max, min), (min, min), (min, max) in x and y.
    static const bool x_max[4] = {true, true, false, false};
    static const bool y_max[4] = {true, false, false, true};
    // The low two bits choose the place around the face and 4 or more chooses the max-z face.
    // Index 5 gives max x, min y, max z.
    int k = index & 3;
    *out = {x_max[k] ? max->x : min->x, y_max[k] ? max->y : min->y, index >= 4 ? max->z : min->z};
}

void box_plane_corners(const vector3* normal, int* near_index, int* far_index)
{
    // Indexed by (x > 0) << 2 | (y > 0) << 1 | (z > 0).
    static const int far_corner[8] = {2, 6, 3, 7, 1, 5, 0, 4};
    static const int near_corner[8] = {4, 0, 5, 1, 7, 3, 6, 2};
    // The normal (1, 0, 0) gives k = 4: the far corner is 1 (max x, min y, min z) and the near
    // corner is 7, diagonally opposite.
    int k = (normal->x > 0.0f ? 4 : 0) | (normal->y > 0.0f ? 2 : 0) | (normal->z > 0.0f ? 1 : 0);
    *far_index = far_corner[k];
    *near_index = near_corner[k];
}

bool box_straddles_plane(const vector3* min, const vector3* max, const plane* p)
{
    int near_index, far_index;
    box_plane_corners(&p->normal, &near_index, &far_index);
    vector3 near_corner = {}, far_corner = {};
    box_get_corner(&near_corner, near_index, min, max);
    box_get_corner(&far_corner, far_index, min, max);
    // Two corners settle it: if the near one is in front the whole box is, and if the far one is
    // behind the whole box is. With normal (0, 0, 1), d = -1 and z from 0 to 2, the distances are
    // -1 and 1, so the box straddles.
    if (vector_dot(&p->normal, &near_corner) + p->d > 0.0f) return false;
    if (vector_dot(&p->normal, &far_corner) + p->d < 0.0f) return false;
    return true;
}

void box_transform(const float m[9], const vector3* origin, const vector3* min, const vector3* max,
                   vector3* min_out, vector3* max_out)
{
    // The inputs are copied and the outputs written at the end, so the result may overwrite the
    // source box.
    vector3 lo = *min, hi = *max, rmin = *origin, rmax = *origin;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // Each matrix term adds its smaller product to the minimum and its larger to the
            // maximum, which avoids transforming eight corners. A term of -2 over 1 to 3 adds -6
            // and -2.
            float a = m[3 * i + j] * axis_of(&lo, j);
            float b = m[3 * i + j] * axis_of(&hi, j);
            *axis_ref(&rmin, i) += a < b ? a : b;
            *axis_ref(&rmax, i) += a < b ? b : a;
        }
    }
    *min_out = rmin;
    *max_out = rmax;
}

int box_silhouette_corners(vector3 corners[6], const vector3* point, const vector3* min, const vector3* max)
{
    static const signed char rows[27][6] = {
        {8, 8, 8, 8, 8, 8}, {3, 0, 1, 2, 8, 8}, {4, 7, 6, 5, 8, 8}, {2, 1, 5, 6, 8, 8}, {6, 2, 3, 0, 1, 5},
        {1, 5, 4, 7, 6, 2}, {7, 4, 0, 3, 8, 8}, {2, 3, 7, 4, 0, 1}, {3, 7, 6, 5, 4, 0}, {7, 3, 2, 6, 8, 8},
        {7, 3, 0, 1, 2, 6}, {4, 7, 3, 2, 6, 5}, {3, 2, 1, 5, 6, 7}, {3, 0, 1, 5, 6, 7}, {3, 2, 1, 5, 4, 7},
        {6, 7, 4, 0, 3, 2}, {6, 7, 4, 0, 1, 2}, {4, 0, 3, 2, 6, 5}, {0, 4, 5, 1, 8, 8}, {3, 0, 4, 5, 1, 2},
        {0, 4, 7, 6, 5, 1}, {4, 5, 6, 2, 1, 0}, {4, 5, 6, 2, 3, 0}, {0, 4, 7, 6, 2, 1}, {1, 0, 3, 7, 4, 5},
        {3, 7, 4, 5, 1, 2}, {0, 3, 7, 6, 5, 1},
    };
    // Three base-3 digits say whether the point is inside, below or above the box on x, y and z. A
    // point below in z alone gives code 1, whose row lists the min-z face 3, 0, 1, 2. The value 8
    // marks the end of a short row.
    int code = (point->x < min->x ? 9 : (point->x > max->x ? 18 : 0)) +
               (point->y < min->y ? 3 : (point->y > max->y ? 6 : 0)) +
               (point->z < min->z ? 1 : (point->z > max->z ? 2 : 0));
    int n = 0;
    while (n < 6 && rows[code][n] != 8) {
        box_get_corner(&corners[n], rows[code][n], min, max);
        n++;
    }
    return n;
}
