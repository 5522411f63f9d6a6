// Leaving the normal fight: flight (mode 6) from an entity or a point, searching (mode 18) around
// a heard noise, and berserk (mode 17), a weaponless panicked run.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "objects/object.h"

struct entity;

void ai_flee_from(entity* e, object_handle threat, float seconds);
bool ai_flee_from_point(entity* e, const vector3* point, float seconds);
void ai_panic_flee(entity* e);
void ai_flee_think(entity* e);
void ai_flee_arrived(entity* e);
bool ai_flee_route(entity* e, const vector3* point);
void ai_start_search(entity* e);
void ai_search_think(entity* e);
bool ai_search_route(entity* e);
void ai_search_route_done(entity* e);
void ai_go_berserk(entity* e, float seconds, int32_t force, int32_t value);
void ai_berserk_think(entity* e);
bool ai_wander_route(entity* e);
