// The ray test shared by carve classification and the point-to-room query: a ray from a point
// is cast against faces, ambiguous hits on edges turn it onto a wider cone and cast again (at
// most 15 times), and the nearest hit decides. Not re-entrant (module statistics).
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_face;
struct g_room;
struct g_solid;

constexpr float CARVE_RAY_CONE = 0.9753f;
constexpr float CARVE_RAY_CONE_STEP = 0.13579f;
constexpr int32_t CARVE_RAY_MAX_RECASTS = 15;

enum : int32_t {
    CARVE_CLASS_NONE = 0,
    CARVE_CLASS_INSIDE = 1,
    CARVE_CLASS_OUTSIDE = 2,
    CARVE_CLASS_COPLANAR_SAME = 3,
    CARVE_CLASS_COPLANAR_OPPOSITE = 4,
};

struct carve_ray {
    vector3 origin;
    vector3 direction;       // unit
    vector3 end;             // pulled in to each recorded hit
    const g_face* source;
    const g_face* nearest;
    float nearest_distance;
    bool facing;
    bool coplanar;
    int32_t hit_count;
};

struct carve_ray_stats {
    int32_t point_queries;
    int32_t recasts;
};
extern carve_ray_stats Carve_ray_stats;

void carve_ray_init(carve_ray* ray, const vector3* origin, const vector3* direction, float length,
                    const g_face* source);
void carve_ray_perturb(vector3* direction, float cone);
bool carve_ray_test_face(carve_ray* ray, const g_face* face);
bool g_face_point_near_edge(const g_face* face, const vector3* point);
int32_t carve_ray_result_class(const carve_ray* ray);
g_room* g_solid_room_at_point(const g_solid* solid, const vector3* point);
