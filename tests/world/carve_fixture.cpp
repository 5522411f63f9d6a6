#include "carve_fixture.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

#include "geom_check.h"
#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

g_solid* carve_prism_cutter(int sides) {
    g_solid* cutter = g_solid_alloc();
    vector3 centre = {0, 0, 0};
    vector3 bottom[32], top[32];
    for (int i = 0; i < sides; ++i) {
        // Turned off the axes so that no cut lands on a slab's grid line by accident.
        float a = 6.2831853f * (i + 0.37f) / sides;
        bottom[i] = {0.5f * std::cos(a), 0.5f * std::sin(a), -0.5f};
        top[i] = {bottom[i].x, bottom[i].y, 0.5f};
    }
    kit_solid_face(cutter, nullptr, bottom, sides, &centre);
    kit_solid_face(cutter, nullptr, top, sides, &centre);
    for (int i = 0; i < sides; ++i) {
        int k = (i + 1) % sides;
        vector3 q[4] = {bottom[i], bottom[k], top[k], top[i]};
        kit_solid_face(cutter, nullptr, q, 4, &centre);
    }
    g_solid_update_box(cutter);
    return cutter;
}

g_solid* carve_cube_cutter() {
    g_solid* cutter = g_solid_alloc();
    const float h = 0.5f;
    vector3 centre = {0, 0, 0};
    const vector3 quads[6][4] = {
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, {{h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
        {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
    };
    for (const auto& q : quads) kit_solid_face(cutter, nullptr, q, 4, &centre);
    g_solid_update_box(cutter);
    return cutter;
}

bool carve_run(g_solid* target, g_room* room, const g_solid* cutter, const vector3& at, float scale,
               int16_t texture, const matrix3* orientation) {
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {room};
    // Radii of the unit cube and the prisms: inside the nearest surface, beyond the farthest corner.
    if (!boolean_start(target, 1, rooms, cutter, &at, orientation ? orientation : &identity, scale, texture, 0.45f,
                       0.9f)) {
        return false;
    }
    while (boolean_step()) {}
    return true;
}

double carve_room_volume(const g_room* room) {
    double v = 0.0;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) v -= double(f->plane.d) * g_face_area(f);
    return v / 3.0;
}

carve_pools carve_pools_now() {
    return {g_face_pool_in_use(), g_face_vertex_pool_in_use(), g_vertex_pool_in_use(), g_bbox_pool_in_use(),
            g_solid_pool_in_use(), face_pair_pool_in_use()};
}

std::string carve_check(const g_solid* solid) {
    std::string out;
    std::istringstream lines(geom_check(solid, true));
    std::string line;
    while (std::getline(lines, line)) {
        void* where = nullptr;
        size_t open = line.rfind('(');
        if (open != std::string::npos) std::sscanf(line.c_str() + open + 1, "%p", &where);
        bool excused = false;
        if (line.rfind("stored plane differs from Newell plane", 0) == 0) {
            const g_face* f = static_cast<const g_face*>(where);
            float worst = 0.0f;
            vector3 n = {0, 0, 0};
            const g_face_vertex* c = f->ring;
            do {
                const vector3& p = c->vertex->position;
                const vector3& q = c->next->vertex->position;
                n.x += (p.y - q.y) * (p.z + q.z);
                n.y += (p.z - q.z) * (p.x + q.x);
                n.z += (p.x - q.x) * (p.y + q.y);
                worst = std::fmax(worst, std::fabs(vector_dot(&f->plane.normal, &p) + f->plane.d));
                c = c->next;
            } while (c != f->ring);
            vector_normalize_safe(&n);
            excused = worst < 0.001f && g_face_area(f) > 0.0f && vector_dot(&n, &f->plane.normal) > 0.0f;
        }
        if (!excused) out += line + "\n";
    }
    return out;
}
