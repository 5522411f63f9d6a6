// Carve fixtures: cube and prism cutters (faces looking into the hole) beside the kit's carvable
// slab (kit_carvable_slab), and the measurements the carve tests compare.
#pragma once

#include <cstdint>
#include <string>

#include "core/matrix.h"
#include "core/vector.h"
#include "tools/kit/solid_builder.h"

struct g_solid;
struct g_room;

// A closed cutter in its own solid: the cube [-0.5, 0.5]^3, or an n-sided prism of radius 0.5
// and height 1 along z.
g_solid* carve_cube_cutter();
g_solid* carve_prism_cutter(int sides);
// A closed 16 x 0.3 x 4 wall whose six sides are grids of equal cells (one quad or two triangles
// each), and an icosahedron of circumradius 0.19 about the origin, faces looking into it.
kit_polygon_mesh gridded_wall(float cell, bool quads);
g_solid* icosahedron_cutter();
// Runs a whole carve; false when it did not start.
bool carve_run(g_solid* target, g_room* room, const g_solid* cutter, const vector3& at, float scale,
               int16_t texture, const matrix3* orientation = nullptr);
// Volume enclosed by a room's faces (faces looking out of the material).
double carve_room_volume(const g_room* room);

struct carve_pools {
    int32_t faces, corners, vertices, nodes, solids, pairs;
    bool operator==(const carve_pools&) const = default;
};
carve_pools carve_pools_now();

// geom_check with closure, where a face may differ from its Newell plane as long as every
// corner lies within 0.001 of the stored plane and the ring still turns the same way: cut
// pieces keep the exact plane of the face they came from, while the Newell sum of a small piece
// far from the origin, or of a sliver with a corner 0.0001 off, is mostly rounding.
std::string carve_check(const g_solid* solid);
