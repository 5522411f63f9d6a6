// Consistency checker for level geometry built in tests: ring links, use lists, membership and
// counts, bounds, stored planes against Newell planes, bounding-box trees and (on request)
// closure of every room. Returns a description of the first problems found, "" when sound.
#pragma once

#include "tools/kit/solid_builder.h"

#include <string>

#include "core/vector.h"

struct g_solid;
struct g_room;
struct g_face;
struct g_vertex;

// With closed_rooms every room must be closed, except those that may_be_open accepts.
std::string geom_check(const g_solid* solid, bool closed_rooms, bool (*may_be_open)(const g_room*) = nullptr);

// Fixture helpers: welded vertices (faces come from kit_solid_face).
g_vertex* geom_vertex(g_solid* solid, float x, float y, float z);
// A closed box room whose faces look into the box; the tree is built.
g_room* geom_box_room(g_solid* solid, const vector3& min, const vector3& max);
