/*
 * Builds the closed shapes that carve tests cut with and cut into, runs a carve to its end, and
 * measures what it leaves. Cutters are solids of their own whose faces look at their centre; the
 * caller frees them. The wall is plain mesh data with faces looking outward, which the caller
 * still has to add to a solid. The volume, pool and geometry checks only read, so they can be
 * taken before and after a carve and compared.
 */
#include "carve_fixture.h"

#include <algorithm>
#include <array>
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

// Takes 3 to 32 sides, since the corner arrays hold 32. The result has sides + 2 faces: two caps
// and one quad per side.
g_solid* carve_prism_cutter(int sides) {
    g_solid* cutter = g_solid_alloc();
    vector3 centre = {0, 0, 0};
    vector3 bottom[32], top[32];
    for (int i = 0; i < sides; ++i) {
        // Turned off the axes so that no cut lands on a slab's grid line by accident.
        float a = 6.2831853f * (i + 0.37f) / sides;
        // With four sides the first corner sits at 33.3 degrees, at about (0.418, 0.275).
        bottom[i] = {0.5f * std::cos(a), 0.5f * std::sin(a), -0.5f};
        top[i] = {bottom[i].x, bottom[i].y, 0.5f};
    }
    // Both caps list their corners in the same turning order; the centre point decides which way
    // each one looks.
    kit_solid_face(cutter, nullptr, bottom, sides, &centre);
    kit_solid_face(cutter, nullptr, top, sides, &centre);
    for (int i = 0; i < sides; ++i) {
        // Wraps round so that the last quad closes against the first. The quads reuse the caps'
        // exact corner values, which lets the shared corners weld.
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

// Runs the carve in one go, with no turn when `orientation` is null. On a refused start it returns
// before any step. The fixed radii bracket the unit cube, whose faces lie 0.5 from the centre and
// whose corners lie 0.866 from it.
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

// Sums signed pyramids from the origin to each face. A plane satisfies n.p + d = 0, so -d is its
// distance along the normal, and a third of distance times area is the pyramid's volume. For a
// slab from the origin to (8, 4, 1) the three far sides give 32 each and the near ones 0: 96 / 3 =
// 32. The faces must close, or the sum depends on where the origin lies.
double carve_room_volume(const g_room* room) {
    double v = 0.0;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) v -= double(f->plane.d) * g_face_area(f);
    return v / 3.0;
}

// The values are matched to the struct's fields by position, and all share one type, so the order
// here must follow the declaration. The counts cover whole pools, not one solid.
carve_pools carve_pools_now() {
    return {g_face_pool_in_use(), g_face_vertex_pool_in_use(), g_vertex_pool_in_use(), g_bbox_pool_in_use(),
            g_solid_pool_in_use(), face_pair_pool_in_use()};
}

// Filters the report of geom_check line by line and returns what is left, so an empty string means
// nothing beyond the excused plane differences was found.
std::string carve_check(const g_solid* solid) {
    std::string out;
    std::istringstream lines(geom_check(solid, true));
    std::string line;
    while (std::getline(lines, line)) {
        void* where = nullptr;
        // The face's address is read from the last parenthesis in the line. Plane messages must
        // carry it there, as the pointer is followed below.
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
                // Newell's sum takes in every edge of the ring, so the normal does not hang on
                // three corners that may be nearly in line.
                n.x += (p.y - q.y) * (p.z + q.z);
                n.y += (p.z - q.z) * (p.x + q.x);
                n.z += (p.x - q.x) * (p.y + q.y);
                worst = std::fmax(worst, std::fabs(vector_dot(&f->plane.normal, &p) + f->plane.d));
                c = c->next;
            } while (c != f->ring);
            vector_normalize_safe(&n);
            // Excuses a face with its worst corner 0.0004 off the stored plane but not one 0.002
            // off. A face without area, or one whose ring turns against the stored normal, stays
            // in the report.
            excused = worst < 0.001f && g_face_area(f) > 0.0f && vector_dot(&n, &f->plane.normal) > 0.0f;
        }
        if (!excused) out += line + "\n";
    }
    return out;
}

// A closed 16 x 0.3 x 4 wall whose six sides are grids of equal cells, each cell one quad or two
// triangles, faces looking out of the wall.
kit_polygon_mesh gridded_wall(float cell, bool quads) {
    const float lo[3] = {0, 0, 0}, hi[3] = {16, 0.3f, 4};
    int n[3];
    // Cells stretch to fit a whole number per axis, at least one. A cell of 0.53 gives 30 x 1 x 8;
    // a cell of 2 gives 8 x 1 x 2, where the thin axis would otherwise round to 0.
    for (int a = 0; a < 3; ++a) n[a] = std::max(1, int(std::lround((hi[a] - lo[a]) / cell)));
    kit_polygon_mesh m;
    // Grid points welded by their indices, so neighbouring sides share their edge vertices.
    std::map<std::array<int, 3>, int32_t> index;
    auto vertex = [&](const std::array<int, 3>& g) {
        // Offers the next free index; if the grid point is already known, the old index stays and
        // no vertex is added.
        auto [it, added] = index.emplace(g, int32_t(m.vertices.size()));
        if (added) {
            float p[3];
            for (int a = 0; a < 3; ++a) p[a] = lo[a] + (hi[a] - lo[a]) * float(g[a]) / float(n[a]);
            m.vertices.push_back({p[0], p[1], p[2]});
        }
        return it->second;
    };
    for (int a = 0; a < 3; ++a) {
        int u = (a + 1) % 3, w = (a + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            auto at = [&](int i, int k) {
                std::array<int, 3> g;
                g[a] = side ? n[a] : 0;
                g[u] = i;
                g[w] = k;
                return vertex(g);
            };
            for (int i = 0; i < n[u]; ++i) {
                for (int k = 0; k < n[w]; ++k) {
                    // (u, w) order winds counter-clockwise about +a: outward on the high side.
                    int32_t q[4] = {at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1)};
                    // Swapping the second and fourth corners reverses the winding yet keeps the
                    // diagonal from q[0] to q[2], along which both sides are split into triangles.
                    if (!side) std::swap(q[1], q[3]);
                    if (quads) {
                        m.corners.insert(m.corners.end(), q, q + 4);
                        m.counts.push_back(4);
                    } else {
                        m.corners.insert(m.corners.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
                        m.counts.insert(m.counts.end(), {3, 3});
                    }
                }
            }
        }
    }
    return m;
}

// An icosahedron of circumradius 0.19 about the origin, faces looking into it.
g_solid* icosahedron_cutter() {
    // The raw corners lie sqrt(1 + t * t), about 1.902, from the origin, so k is about 0.0999 and
    // brings them to 0.19.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f, k = 0.19f / std::sqrt(1.0f + t * t);
    const float ico[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    g_solid* cutter = g_solid_alloc();
    vector3 inside = {0, 0, 0};
    for (const auto& f : faces) {
        vector3 corners[3];
        for (int i = 0; i < 3; ++i) corners[i] = {ico[f[i]][0] * k, ico[f[i]][1] * k, ico[f[i]][2] * k};
        kit_solid_face(cutter, nullptr, corners, 3, &inside);
    }
    g_solid_update_box(cutter);
    return cutter;
}
