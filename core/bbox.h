// Axis-aligned boxes as two separate vector3 corners, min and max, inclusive (the faces belong
// to the box): building, growing, sweeping, corners, plane classification and transforms.
// Overlap and containment tests are in core/intersect.h.
#pragma once

#include "core/vector.h"

void box_from_points(vector3* min, vector3* max, const vector3* a, const vector3* b);
void box_from_ray(vector3* min, vector3* max, const vector3* origin, const vector3* unit_dir, float length);
void box_add_point(vector3* min, vector3* max, const vector3* point);  // the box must already be valid
// Inline: tree builds call it per face and split.
inline void box_union(vector3* min, vector3* max, const vector3* other_min, const vector3* other_max) {
    const vector3 &lo = *other_min, &hi = *other_max;
    *min = {lo.x < min->x ? lo.x : min->x, lo.y < min->y ? lo.y : min->y, lo.z < min->z ? lo.z : min->z};
    *max = {hi.x > max->x ? hi.x : max->x, hi.y > max->y ? hi.y : max->y, hi.z > max->z ? hi.z : max->z};
}
void box_sweep(vector3* min, vector3* max, const vector3* delta);
// Corners 0..3 are the min-z face, 4..7 the max-z face in the same order; other indices write nothing.
void box_get_corner(vector3* out, int index, const vector3* min, const vector3* max);
// Corners farthest along (far) and against (near) a normal; a zero component counts as negative.
void box_plane_corners(const vector3* normal, int* near_index, int* far_index);
bool box_straddles_plane(const vector3* min, const vector3* max, const plane* p);  // touching straddles
// The box of every (row i · p) + origin, with m taken as nine values in storage order.
void box_transform(const float m[9], const vector3* origin, const vector3* min, const vector3* max,
                   vector3* min_out, vector3* max_out);
// The outline of the box seen from an outside point: 4 or 6 corners, 0 from inside.
int box_silhouette_corners(vector3 corners[6], const vector3* point, const vector3* min, const vector3* max);
