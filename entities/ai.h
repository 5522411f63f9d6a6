// The AI's view of entity damage and targeting: hit locations, hostility, target search,
// visibility, aim points and turning.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct entity;
struct collide_hit;

// Damage: the hit location (0 legs, 1 body, 2 head) and its factor.
int32_t entity_hit_location(const entity* e, const collide_hit* hit);
float entity_location_factor(const entity* e, int32_t location);
