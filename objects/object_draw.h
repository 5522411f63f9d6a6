// Object drawing passes: the objects of the visible rooms handed to the renderer, early (before
// the physics sub-steps), late (after them) and per entity (after its room update).
// Main thread only.
#pragma once

struct game_object;

void obj_draw_pass_early();
void obj_draw_pass_late();
void obj_draw_pass_entity(game_object* obj);
