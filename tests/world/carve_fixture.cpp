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

namespace {

// A face whose plane looks away from `inside`.
void outward_face(g_solid* solid, g_room* room, const vector3* corners, int count, const vector3& inside) {
    vector3 away = {0, 0, 0};
    for (int i = 0; i < count; ++i) vector_add_in_place(&away, &corners[i]);
    away = {away.x / count, away.y / count, away.z / count};
    vector3 dir;
    vector_sub(&dir, &away, &inside);
    vector3 toward = {away.x + dir.x, away.y + dir.y, away.z + dir.z};
    geom_face(solid, room, corners, count, &toward);
}

}  // namespace

g_room* carve_slab(g_solid* solid, const vector3& lo, const vector3& hi, int gx, int gy) {
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    g_room_set_detail(room, solid, true);
    room->flags |= G_ROOM_CARVABLE;
    vector3 c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    auto gridline = [](float a, float b, int n, int i) { return i == n ? b : a + (b - a) / n * i; };
    for (int i = 0; i < gx; ++i) {
        for (int k = 0; k < gy; ++k) {
            float x0 = gridline(lo.x, hi.x, gx, i), x1 = gridline(lo.x, hi.x, gx, i + 1);
            float y0 = gridline(lo.y, hi.y, gy, k), y1 = gridline(lo.y, hi.y, gy, k + 1);
            vector3 q[4] = {{x0, y0, lo.z}, {x1, y0, lo.z}, {x1, y1, lo.z}, {x0, y1, lo.z}};
            outward_face(solid, room, q, 4, c);
        }
    }
    vector3 back[4] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    outward_face(solid, room, back, 4, c);
    // Each side is a fan from one back corner over the front edge's grid vertices, so the
    // slab stays closed however finely the front is cut.
    auto side = [&](vector3 a, vector3 b, int n, bool along_x) {
        vector3 back_a = {a.x, a.y, hi.z}, back_b = {b.x, b.y, hi.z};
        auto front = [&](int i) {
            vector3 p = {a.x, a.y, lo.z};
            if (along_x) p.x = gridline(a.x, b.x, n, i);
            else p.y = gridline(a.y, b.y, n, i);
            return p;
        };
        vector3 t0[3] = {back_a, back_b, front(n)};
        outward_face(solid, room, t0, 3, c);
        for (int i = n; i > 0; --i) {
            vector3 t[3] = {back_a, front(i), front(i - 1)};
            outward_face(solid, room, t, 3, c);
        }
    };
    side({lo.x, lo.y, 0}, {hi.x, lo.y, 0}, gx, true);
    side({lo.x, hi.y, 0}, {hi.x, hi.y, 0}, gx, true);
    side({lo.x, lo.y, 0}, {lo.x, hi.y, 0}, gy, false);
    side({hi.x, lo.y, 0}, {hi.x, hi.y, 0}, gy, false);
    g_solid_update_box(solid);
    g_room_build_bbox_tree(room);
    return room;
}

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
    geom_face(cutter, nullptr, bottom, sides, &centre);
    geom_face(cutter, nullptr, top, sides, &centre);
    for (int i = 0; i < sides; ++i) {
        int k = (i + 1) % sides;
        vector3 q[4] = {bottom[i], bottom[k], top[k], top[i]};
        geom_face(cutter, nullptr, q, 4, &centre);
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
    for (const auto& q : quads) geom_face(cutter, nullptr, q, 4, &centre);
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
