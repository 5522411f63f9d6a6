// Geometric predicates and intersection routines shared by collision, culling, triggers, weapons,
// decals, portals and the carve engine. Each answers a bool (a miss is false, never a message) and
// writes its outputs through pointers; which outputs a miss still writes is part of each contract.
// Touching counts as a hit for boxes and not for sphere pairs. All routines are re-entrant.
#pragma once

#include <cmath>

#include "core/matrix.h"
#include "core/vector.h"

// Origin then direction; "ray" routines take a unit direction and a distance as the parameter.
struct line {
    vector3 origin;
    vector3 dir;
};

struct segment_hit {
    vector3 point;
    float t;
};

// Sphere-against-polygon-edges sweep: inputs start, dir, radius and the vertex ring; outputs
// contact and t (written only when an edge is met).
struct sphere_edges_sweep {
    vector3 contact;
    vector3 start;
    vector3 dir;
    float radius;
    int vertex_count;
    const vector3* const* vertices;
    float t;
};

// Box outcode bits of a point.
enum : int {
    BOX_OUT_X_MAX = 0x01,
    BOX_OUT_X_MIN = 0x02,
    BOX_OUT_Y_MAX = 0x04,
    BOX_OUT_Y_MIN = 0x08,
    BOX_OUT_Z_MIN = 0x10,
    BOX_OUT_Z_MAX = 0x20,
};

// Planes and lines.
bool intersect_segment_plane_hit(segment_hit* out, const vector3* start, const vector3* dir, const plane* p);
bool intersect_segment_plane(const vector3* start, const vector3* dir, const plane* p, float* t);  // front side
bool intersect_segment_polygon(const line* segment, const vector3* v0, const vector3* v1, const vector3* v2,
                               const plane* p, vector3* point, float* t);
bool intersect_point_in_polygon(const vector3* point, int count, const vector3* const* vertices,
                                const vector3* normal);
bool intersect_line_plane_t(const line* l, const plane* p, float* t);
bool intersect_line_plane_point(const line* l, const plane* p, vector3* point);
bool intersect_line_plane_point_ahead(const line* l, const plane* p, vector3* point);
bool intersect_plane_plane(const plane* a, const plane* b, line* out);
int plane_point_side(const vector3* point, const vector3* normal, const vector3* plane_point);  // 1, 0, −1
bool intersect_segment_point_plane(segment_hit* out, const vector3* start, const vector3* dir,
                                   const vector3* plane_point, const vector3* normal);
bool intersect_line_triangle(const line* l, const vector3* v0, const vector3* v1, const vector3* v2,
                             const plane* p, vector3* point, float* t);
bool intersect_line_quad(const line* l, const vector3* v1, const vector3* v2, const vector3* v3,
                         const vector3* v4, vector3* point, float* u);
// corner_edge holds corner A (origin) and edge B (dir); q is the other edge.
bool intersect_segment_parallelogram(const line* l, const line* corner_edge, const vector3* q, vector3* hit,
                                     float* across, float* along);
bool intersect_segments_2d(const vector2* a0, const vector2* a1, float b0x, float b0y, float b1x, float b1y);

// Spheres.
bool intersect_spheres_overlap(const vector3* a, const vector3* b, float radius_a, float radius_b);
bool intersect_segment_sphere(vector3* hit, const vector3* p0, const vector3* p1, const vector3* centre,
                              float radius);
bool intersect_ray_sphere(vector3* hit, float* t, const line* ray, float max_distance, const vector3* centre,
                          float radius);
float intersect_segment_sphere_length(const vector3* p0, const vector3* p1, const vector3* centre, float radius);
bool intersect_sphere_plane_sweep(const vector3* centre, const vector3* dir, float radius, const plane* p,
                                  float* t, vector3* hit);
// Inline: the sweeps' edge pass calls it for every edge it tries.
inline bool intersect_sphere_edge_sweep(vector3* hit, const vector3* start, const vector3* dir, float radius,
                                        const vector3* edge_a, const vector3* edge_b, float* t, float t_limit)
{
    vector3 e, w;
    vector_sub(&e, edge_b, edge_a);
    vector_sub(&w, start, edge_a);
    const vector3& v = *dir;
    float ev = vector_dot(&e, &v), vv = vector_dot(&v, &v), ee = vector_dot(&e, &e);
    float we = vector_dot(&w, &e), vw = vector_dot(&v, &w), ww = vector_dot(&w, &w);
    float r2 = radius * radius;
    float quad = ev * ev - vv * ee;
    if (quad != 0.0f) {
        // Times at which the moving centre is at distance r from the edge's line.
        float b = 2.0f * (ev * we - ee * vw);
        float k = r2 * ee + we * we - ee * ww;
        float delta = b * b - 4.0f * quad * k;
        if (!(delta > 0.0f)) return false;
        float root = std::sqrt(delta);
        float ra = (-b - root) / (2.0f * quad), rb = (-b + root) / (2.0f * quad);
        float t0 = ra < rb ? ra : rb, t1 = ra < rb ? rb : ra;
        bool line_case = true;
        if (t0 >= -0.05f && t0 < 0.0f) {
            t0 = 0.000001f;  // a slight overlap at the start is an immediate contact
        } else if (t0 < -0.05f) {
            if (t1 < 0.0f) return false;
            line_case = false;
        }
        if (line_case) {
            if (t0 > 1.0f) return false;
            if (t0 >= t_limit) return false;
            vector3 c = {start->x + v.x * t0, start->y + v.y * t0, start->z + v.z * t0};
            vector3 ca;
            vector_sub(&ca, &c, edge_a);
            float sigma = vector_dot(&ca, &e) / ee;
            if (sigma >= 0.0f && sigma <= 1.0f) {
                *t = t0;
                *hit = {edge_a->x + e.x * sigma, edge_a->y + e.y * sigma, edge_a->z + e.z * sigma};
                return true;
            }
        }
    }
    // The first end point only: a walk over a polygon's edges meets every corner once.
    float beta = 2.0f * vw;
    float delta = beta * beta - 4.0f * vv * (ww - r2);
    if (!(delta > 0.0f)) return false;
    float tt = (-beta - std::sqrt(delta)) / (2.0f * vv);
    if (tt < 0.0f || tt > 1.0f || tt >= t_limit) return false;
    *hit = *edge_a;
    *t = tt;
    return true;
}
bool intersect_sphere_plane_band_sweep(vector3* contact, const vector3* centre, const vector3* dir, float radius,
                                       const vector3* normal, const vector3* plane_point, float* entry,
                                       float* span);
bool intersect_sphere_polygon_edges_sweep(sphere_edges_sweep* sweep);
bool math_sphere_view_cone(const vector3* eye, const vector3* centre, float radius, float* circle_radius,
                           float* angle, float* offset);

// Boxes (min and max inclusive); oriented boxes are centre, orientation rows and full edge sizes.
bool intersect_box_box(const vector3* min_a, const vector3* max_a, const vector3* min_b, const vector3* max_b);
bool box_contains_point(const vector3* point, const vector3* min, const vector3* max);
bool box_expanded_contains_point(const vector3* point, float margin, const vector3* min, const vector3* max);
bool obox_contains_point(const vector3* point, const vector3* centre, const matrix3* orient, const vector3* size);
bool obox_expanded_contains_point(const vector3* point, float margin, const vector3* centre,
                                  const matrix3* orient, const vector3* size);
int box_outcode(const vector3* min, const vector3* max, const vector3* point);
bool intersect_segment_box(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1,
                           vector3* hit);
bool intersect_segment_box_face(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1,
                                vector3* hit, vector3* normal, float* t);
bool intersect_segment_obox(const vector3* centre, const matrix3* orient, const vector3* size, const vector3* p0,
                            const vector3* p1, vector3* hit);
bool intersect_segment_obox_slabs(const line* l, const vector3* centre, const matrix3* orient,
                                  const vector3* size, vector3* hit);
bool intersect_ray_box_slabs(const vector3* min, const vector3* max, const vector3* origin, const vector3* dir,
                             vector3* hit);
// relative_rotation: b's axes as rows, in a's frame; relative_position: b's centre in a's frame.
// 0 when the boxes overlap, else the number 1..15 of the first separating axis.
int intersect_obox_obox(const matrix3* relative_rotation, const vector3* relative_position,
                        const vector3* half_a, const vector3* half_b);

// Closest points.
float vector_closest_on_line(const vector3* point, const line* l, vector3* out);
float vector_closest_on_segment(const vector3* point, const vector3* a, const vector3* b, vector3* out);
