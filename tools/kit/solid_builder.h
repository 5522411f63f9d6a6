// In-memory level geometry for tests and benchmarks: faces, tessellated walls and carvable slabs
// built straight into a solid through the world records. The level compiler writes files; these
// serve the fixtures that need only geometry, with no file in between.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector.h"

struct g_face;
struct g_room;
struct g_solid;

// A face over `count` corners, welded into the solid's vertices; its plane looks toward `toward`
// (kept as built when null). Added to `room` unless it is null.
g_face* kit_solid_face(g_solid* solid, g_room* room, const vector3* corners, int count, const vector3* toward);

// The rectangle of [lo, hi] at axis `axis` = value, cut into cells_b x cells_c quads over the
// two following axes, every quad looking toward `toward`.
void kit_solid_grid_wall(g_solid* solid, g_room* room, int axis, float value, const vector3& lo, const vector3& hi,
                         int cells_b, int cells_c, const vector3& toward);

// A carvable block [lo, hi] as a detail room of `solid`, faces looking out of it; the front face
// (z = lo.z) is cut into gx x gy quads and the sides are fanned to the front's vertices, so the
// block stays closed however finely the front is cut.
g_room* kit_carvable_slab(g_solid* solid, const vector3& lo, const vector3& hi, int gx, int gy);

// A welded polygon mesh: corners index `vertices`; polygon i has `counts[i]` corners.
struct kit_polygon_mesh {
    std::vector<vector3> vertices;
    std::vector<int32_t> corners;
    std::vector<int32_t> counts;
};

// A closed box room of 16 x 12 x 4 with `pillars` closed 0.8 x 0.8 x 3 pillars standing on its
// floor on a regular grid; every side is a grid of equal cells fitted so the face count comes
// near `faces` (counted as triangles). Room faces look inward, pillar faces outward, and with
// `quads` each cell stays one quad instead of two triangles. The same room the collision
// comparison benchmarks build for other libraries.
kit_polygon_mesh kit_box_room_mesh(int32_t faces, int32_t pillars, bool quads);

// One room holding the mesh's faces (planes from the winding), its box and its tree built.
// Vertices are taken as welded: no search for coincident ones.
g_room* kit_solid_add_mesh(g_solid* solid, const kit_polygon_mesh& mesh);
// An n x n grid of box rooms of `size` (y from 0 to `size`) starting at the origin, each joined
// to its +x and +z neighbours by a portal: a thin box `opening` wide on the shared wall, from
// the floor up. Rooms are regular, created in row order (x fastest); no faces. A comb joins +x
// neighbours only along the first row, so that a 16 x 16 grid fits the 256 portals a level has.
void kit_room_grid(g_solid* solid, int n, float size, float opening, bool comb = false);
