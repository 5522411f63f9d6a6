// Geometry built in memory for fixtures.
#include "tools/kit/solid_builder.h"

#include <cstddef>
#include <vector>

#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

g_face* kit_solid_face(g_solid* solid, g_room* room, const vector3* corners, int count, const vector3* toward)
{
    g_face attributes = {};
    attributes.texture = -1;
    g_face* f = g_solid_add_face(solid, &attributes);
    for (int i = 0; i < count; ++i) {
        g_vertex* v = g_solid_find_or_add_vertex(solid, &corners[i], nullptr);
        g_face_add_vertex(f, v, static_cast<float>(i), 0.0f, 200, 100, 50, 255);
    }
    g_face_compute_plane(f, nullptr);
    if (toward != nullptr && vector_dot(&f->plane.normal, toward) + f->plane.d < 0.0f)
        g_face_flip(f);
    if (room != nullptr)
        g_room_add_face(room, solid, f);
    return f;
}

// The last grid line lands exactly on the far edge, so neighbouring walls share their corners.
static float gridline(float a, float b, int n, int i) { return i == n ? b : a + (b - a) / n * i; }

void kit_solid_grid_wall(g_solid* solid, g_room* room, int axis, float value, const vector3& lo, const vector3& hi,
                         int cells_b, int cells_c, const vector3& toward)
{
    int b = (axis + 1) % 3, c = (axis + 2) % 3;
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    auto point = [&](int i, int k) {
        float p[3];
        p[axis] = value;
        p[b] = gridline(l[b], h[b], cells_b, i);
        p[c] = gridline(l[c], h[c], cells_c, k);
        return vector3{p[0], p[1], p[2]};
    };
    for (int i = 0; i < cells_b; ++i) {
        for (int k = 0; k < cells_c; ++k) {
            vector3 q[4] = {point(i, k), point(i + 1, k), point(i + 1, k + 1), point(i, k + 1)};
            kit_solid_face(solid, room, q, 4, &toward);
        }
    }
}

// A face whose plane looks away from `inside`: toward the point as far beyond its centre.
static void outward_face(g_solid* solid, g_room* room, const vector3* corners, int count, const vector3& inside)
{
    vector3 centre = {0, 0, 0};
    for (int i = 0; i < count; ++i)
        vector_add_in_place(&centre, &corners[i]);
    centre = {centre.x / count, centre.y / count, centre.z / count};
    vector3 dir;
    vector_sub(&dir, &centre, &inside);
    vector3 toward = {centre.x + dir.x, centre.y + dir.y, centre.z + dir.z};
    kit_solid_face(solid, room, corners, count, &toward);
}

g_room* kit_carvable_slab(g_solid* solid, const vector3& lo, const vector3& hi, int gx, int gy)
{
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    g_room_set_detail(room, solid, true);
    room->flags |= G_ROOM_CARVABLE;
    vector3 c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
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
    auto side = [&](vector3 a, vector3 b, int n, bool along_x) {
        vector3 back_a = {a.x, a.y, hi.z}, back_b = {b.x, b.y, hi.z};
        auto front = [&](int i) {
            vector3 p = {a.x, a.y, lo.z};
            if (along_x)
                p.x = gridline(a.x, b.x, n, i);
            else
                p.y = gridline(a.y, b.y, n, i);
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

void kit_room_grid(g_solid* solid, int n, float size, float opening, bool comb) {
    std::vector<g_room*> rooms(static_cast<std::size_t>(n) * n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            vector3 lo = {x * size, 0.0f, z * size};
            vector3 hi = {lo.x + size, size, lo.z + size};
            rooms[z * n + x] = g_room_alloc_box(solid, &lo, &hi);
        }
    const float half = opening * 0.5f, t = 0.05f;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float cx = (x + 0.5f) * size, cz = (z + 0.5f) * size;
            if (x + 1 < n && (!comb || z == 0)) {
                g_portal* p = g_portal_alloc(solid, rooms[z * n + x], rooms[z * n + x + 1]);
                p->bbox_min = {(x + 1) * size - t, 0.0f, cz - half};
                p->bbox_max = {(x + 1) * size + t, opening, cz + half};
            }
            if (z + 1 < n) {
                g_portal* p = g_portal_alloc(solid, rooms[z * n + x], rooms[(z + 1) * n + x]);
                p->bbox_min = {cx - half, 0.0f, (z + 1) * size - t};
                p->bbox_max = {cx + half, opening, (z + 1) * size + t};
            }
        }
}
