// Geometry built in memory for fixtures.
#include "tools/kit/solid_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

// Builds level geometry directly into a solid, from single faces up to whole rooms. The wall and
// slab builders make their faces through kit_solid_face, which welds corners and turns a face
// toward a given point. The box-room path works in two stages: kit_box_room_mesh produces plain
// indexed polygons, and kit_solid_add_mesh turns them into a room, taking the facing from the
// winding. Slabs and meshes update the solid's box and build the room's tree after their last
// face; kit_solid_face and kit_solid_grid_wall do neither. kit_room_grid creates rooms and portals
// without faces.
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
    // The two grid directions follow the axis cyclically, so a wall at constant y (axis 1) has
    // cells_b counting along z and cells_c along x.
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
            // Walks round the cell, so consecutive corners share an edge. The winding need not
            // suit the wanted side, since kit_solid_face flips the quad if it looks away from
            // `toward`.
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
    // Mirrors `inside` through the face's centre: with the centre at z = 0 and `inside` at z = 1,
    // the target is z = -1. That point lies on the opposite side of the plane, so the face turns
    // away from `inside`.
    vector3 toward = {centre.x + dir.x, centre.y + dir.y, centre.z + dir.z};
    kit_solid_face(solid, room, corners, count, &toward);
}

g_room* kit_carvable_slab(g_solid* solid, const vector3& lo, const vector3& hi, int gx, int gy)
{
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    g_room_set_detail(room, solid, true);
    room->flags |= G_ROOM_CARVABLE;
    // The block's centre lies inside it, so one reference point orients the front, back and side
    // faces.
    vector3 c = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    for (int i = 0; i < gx; ++i) {
        for (int k = 0; k < gy; ++k) {
            float x0 = gridline(lo.x, hi.x, gx, i), x1 = gridline(lo.x, hi.x, gx, i + 1);
            float y0 = gridline(lo.y, hi.y, gy, k), y1 = gridline(lo.y, hi.y, gy, k + 1);
            vector3 q[4] = {{x0, y0, lo.z}, {x1, y0, lo.z}, {x1, y1, lo.z}, {x0, y1, lo.z}};
            outward_face(solid, room, q, 4, c);
        }
    }
    // The back can stay a single quad because the side fans touch it at its four corners and
    // nowhere between.
    vector3 back[4] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    outward_face(solid, room, back, 4, c);
    auto side = [&](vector3 a, vector3 b, int n, bool along_x) {
        vector3 back_a = {a.x, a.y, hi.z}, back_b = {b.x, b.y, hi.z};
        // Uses gridline with the same ends and count as the front grid, so these points have the
        // very coordinates of the front's edge vertices and weld to them.
        auto front = [&](int i) {
            vector3 p = {a.x, a.y, lo.z};
            if (along_x)
                p.x = gridline(a.x, b.x, n, i);
            else
                p.y = gridline(a.y, b.y, n, i);
            return p;
        };
        // A side is one triangle on the whole back edge plus a fan from back_a over the n front
        // segments, n + 1 in all. Every front vertex on the edge is then a corner of the side,
        // leaving no gap. A 4 x 2 front gives 8 quads, 1 back and 5 + 5 + 3 + 3 side triangles.
        vector3 t0[3] = {back_a, back_b, front(n)};
        outward_face(solid, room, t0, 3, c);
        for (int i = n; i > 0; --i) {
            vector3 t[3] = {back_a, front(i), front(i - 1)};
            outward_face(solid, room, t, 3, c);
        }
    };
    // The z of these corners is ignored; side puts in lo.z for the front and hi.z for the back.
    side({lo.x, lo.y, 0}, {hi.x, lo.y, 0}, gx, true);
    side({lo.x, hi.y, 0}, {hi.x, hi.y, 0}, gx, true);
    side({lo.x, lo.y, 0}, {lo.x, hi.y, 0}, gy, false);
    side({hi.x, lo.y, 0}, {hi.x, hi.y, 0}, gy, false);
    g_solid_update_box(solid);
    g_room_build_bbox_tree(room);
    return room;
}

namespace {

constexpr double ROOM_SIZE[3] = {16.0, 12.0, 4.0};
constexpr double PILLAR_SIDE = 0.8, PILLAR_HEIGHT = 3.0;

struct mesh_box {
    double lo[3], hi[3];
};

int cells_on(const mesh_box& b, double cell, int axis) {
    // Rounds to the nearest whole number of cells, but at least one, so a 0.8 pillar keeps its
    // sides when the cell is 2 wide.
    return std::max(1, static_cast<int>(std::lround((b.hi[axis] - b.lo[axis]) / cell)));
}

std::vector<mesh_box> pillar_boxes(int32_t count) {
    std::vector<mesh_box> out;
    int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Rounds up so that a partly filled last row counts. Five pillars give 3 columns and 2 rows,
    // and the last stands at (8, 9). With no pillars cols is 0, and the test avoids dividing by
    // it.
    int rows = cols ? (count + cols - 1) / cols : 0;
    for (int k = 0; k < count; ++k) {
        double cx = ROOM_SIZE[0] * ((k % cols) + 0.5) / cols, cy = ROOM_SIZE[1] * ((k / cols) + 0.5) / rows;
        double h = PILLAR_SIDE / 2;
        out.push_back({{cx - h, cy - h, 0.0}, {cx + h, cy + h, PILLAR_HEIGHT}});
    }
    return out;
}

// The cell that brings the triangle count nearest the target; the count steps with the cell,
// so a range around the area estimate is scanned.
double fit_cell(const std::vector<mesh_box>& boxes, int32_t tris) {
    double area = 0;
    for (const mesh_box& b : boxes) {
        double x = b.hi[0] - b.lo[0], y = b.hi[1] - b.lo[1], z = b.hi[2] - b.lo[2];
        area += 2 * (x * y + y * z + z * x);
    }
    // A square cell of side c holds two triangles, so tris is about 2 * area / c². The empty room
    // has area 608; for 1216 triangles the guess is 1, which gives exactly 4 * (192 + 48 + 64) =
    // 1216.
    double guess = std::sqrt(2 * area / tris), best = guess;
    long best_err = -1;
    for (int i = -1000; i <= 1000; ++i) {
        // Tries 2001 sizes from half the guess to twice it, in equal ratios.
        double cell = guess * std::pow(2.0, i / 1000.0);
        long count = 0;
        for (const mesh_box& b : boxes) {
            int n[3] = {cells_on(b, cell, 0), cells_on(b, cell, 1), cells_on(b, cell, 2)};
            // The factor 4 is two opposite sides times two triangles per cell.
            count += 4L * (n[0] * n[1] + n[1] * n[2] + n[2] * n[0]);
        }
        // -1 means nothing has been measured yet. The strict comparison keeps the first, and so
        // the smallest, cell among equally good ones.
        if (best_err < 0 || std::labs(count - tris) < best_err) best_err = std::labs(count - tris), best = cell;
    }
    return best;
}

// Grid points on shared edges are computed alike on both sides, so an exact-coordinate weld
// closes the mesh.
void add_box(kit_polygon_mesh* m, std::map<std::array<double, 3>, int32_t>* weld, const mesh_box& b, double cell,
             bool inward, bool quads) {
    auto vertex = [&](const std::array<double, 3>& p) {
        // The map offers the next free index; if the point is already known, emplace leaves the
        // stored index alone and nothing is appended. The key is the double coordinate, before
        // rounding to float.
        auto [it, fresh] = weld->emplace(p, static_cast<int32_t>(m->vertices.size()));
        if (fresh) m->vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
        return it->second;
    };
    int n[3];
    for (int a = 0; a < 3; ++a) n[a] = cells_on(b, cell, a);
    auto at = [&](int a, int k) { return b.lo[a] + (b.hi[a] - b.lo[a]) * k / n[a]; };
    for (int a = 0; a < 3; ++a) {
        for (int side = 0; side < 2; ++side) {
            int u = (a + 1) % 3, w = (a + 2) % 3;
            // For an outward box the low side is flipped and the high side kept; for the inward
            // room it is the other way round.
            bool flip = (side == 0) != inward;  // (u, w) winds counter-clockwise about +a
            for (int i = 0; i < n[u]; ++i) {
                for (int j = 0; j < n[w]; ++j) {
                    int32_t q[4];
                    const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
                    for (int c = 0; c < 4; ++c) {
                        std::array<double, 3> p;
                        p[a] = side ? b.hi[a] : b.lo[a];
                        p[u] = at(u, i + di[c]);
                        p[w] = at(w, j + dj[c]);
                        q[c] = vertex(p);
                    }
                    // Exchanging the second and fourth corners reverses the winding while q[0] and
                    // q[2] stay put, so the triangle split below uses the same diagonal either
                    // way.
                    if (flip) std::swap(q[1], q[3]);
                    if (quads) {
                        m->corners.insert(m->corners.end(), {q[0], q[1], q[2], q[3]});
                        m->counts.push_back(4);
                    } else {
                        m->corners.insert(m->corners.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
                        m->counts.insert(m->counts.end(), {3, 3});
                    }
                }
            }
        }
    }
}

}  // namespace

kit_polygon_mesh kit_box_room_mesh(int32_t faces, int32_t pillars, bool quads)
{
    kit_polygon_mesh m;
    std::map<std::array<double, 3>, int32_t> weld;
    std::vector<mesh_box> all = {{{0, 0, 0}, {ROOM_SIZE[0], ROOM_SIZE[1], ROOM_SIZE[2]}}};
    std::vector<mesh_box> posts = pillar_boxes(pillars);
    all.insert(all.end(), posts.begin(), posts.end());
    double cell = fit_cell(all, faces);
    // The room is entry 0 and the one box wound inward. All boxes share one cell size and one weld
    // map, so indices run on across the whole mesh.
    for (size_t i = 0; i < all.size(); ++i) add_box(&m, &weld, all[i], cell, i == 0, quads);
    return m;
}

g_room* kit_solid_add_mesh(g_solid* solid, const kit_polygon_mesh& mesh)
{
    // Starting from the first vertex rather than the origin keeps the box tight for a mesh far
    // from zero. An empty mesh gets a zero-sized box at the origin.
    vector3 lo = mesh.vertices.empty() ? vector3{0, 0, 0} : mesh.vertices[0], hi = lo;
    std::vector<g_vertex*> vertices;
    for (const vector3& p : mesh.vertices) {
        vertices.push_back(g_solid_add_vertex(solid, &p));
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    // Running start of the current polygon in `corners`: counts of 4 and 3 put the second polygon
    // at 4. The counts must not add up to more corners than there are, and each index must name an
    // existing vertex, as neither is checked.
    size_t at = 0;
    for (int32_t count : mesh.counts) {
        g_face attributes = {};
        attributes.texture = -1;
        g_face* f = g_solid_add_face(solid, &attributes);
        for (int32_t i = 0; i < count; ++i)
            g_face_add_vertex(f, vertices[size_t(mesh.corners[at + size_t(i)])], float(i), 0.0f, 200, 100, 50, 255);
        at += size_t(count);
        g_face_compute_plane(f, nullptr);
        g_room_add_face(room, solid, f);
    }
    g_solid_update_box(solid);
    g_room_build_bbox_tree(room);
    return room;
}

void kit_room_grid(g_solid* solid, int n, float size, float opening, bool comb) {
    // All rooms are created before the first portal, because a portal needs the room in the next
    // column or row as well.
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
            // The last column has no +x neighbour. Joining everything takes 2 * n * (n - 1)
            // portals, 480 for n = 16; the comb needs n * (n - 1) + (n - 1), which is 255.
            if (x + 1 < n && (!comb || z == 0)) {
                g_portal* p = g_portal_alloc(solid, rooms[z * n + x], rooms[z * n + x + 1]);
                // With size 10 and opening 4, the first portal spans x 9.95 to 10.05, y 0 to 4 and
                // z 3 to 7: centred on the shared wall and reaching slightly into both rooms.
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
