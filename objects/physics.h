// Physics bodies: set-up of the body inside every object head from its creation record.
// Main thread only.
#pragma once

struct game_object;
struct obj_create_info;

void physics_init_body(game_object* obj, obj_create_info* info);
