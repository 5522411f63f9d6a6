// The earlier level walk, kept in the tests as the yardstick of the current one.
#pragma once

#include "world/collide.h"

void collide_reference_sphere_level(const g_solid* solid, collide_query* query, collide_result* result, bool reset);
void collide_reference_sphere_room_tree(const g_solid* solid, collide_query* query, collide_result* result,
                                        const g_room* room);
