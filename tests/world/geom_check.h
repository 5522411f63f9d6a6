// Consistency checker for level geometry built in tests: ring links, use lists, membership and
// counts, bounds, stored planes against Newell planes, bounding-box trees and (on request)
// closure of every room. Returns a description of the first problems found, "" when sound.
#pragma once

#include <string>

#include "core/vector.h"

struct g_solid;
struct g_room;
struct g_face;
struct g_vertex;

std::string geom_check(const g_solid* solid, bool closed_rooms);

// Fixture helpers: welded vertices, a face from a corner list facing toward a point.
g_vertex* geom_vertex(g_solid* solid, float x, float y, float z);
g_face* geom_face(g_solid* solid, g_room* room, const vector3* corners, int count, const vector3* toward);
// A closed box room whose faces look into the box; the tree is built.
g_room* geom_box_room(g_solid* solid, const vector3& min, const vector3& max);
