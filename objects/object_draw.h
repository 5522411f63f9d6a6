// Object drawing passes: the objects of the visible rooms are handed to the portal renderer once
// their pose for the frame is final: early (before the physics sub-steps) the ones that did not
// move, late (after them) the ones whose room cannot change, and per entity after its room update.
// Also the per-type draw callback and the line-of-sight cache of glares. Main thread only.
#pragma once

#include <cstdint>

struct game_object;
struct g_solid;
struct entity;
struct glare;
struct vector3;

// Queues one object with the portal renderer; false when it was not queued.
bool obj_render_by_type(game_object* obj);
// The draw callback given to the portal renderer.
void obj_draw_handle(int32_t handle, g_solid* level);
void obj_draw_by_type(game_object* obj);
bool obj_entity_add_to_render(entity* e);
bool obj_entity_visible(entity* e);

void obj_draw_pass_early();
void obj_draw_pass_late();
void obj_draw_pass_entity(game_object* obj);

// Whether the glare at the position is seen from the eye, tested at most every few moments.
bool glare_visible_cached(glare* g, const vector3* eye, const vector3* position);
