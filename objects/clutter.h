// Clutter objects (clutter.tbl): the clutter record begins with its object head and the clutter
// list links. Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

struct clutter_object {
    game_object head;
    clutter_object* next;
    clutter_object* prev;
};
OBJ_KIND_RECORD(clutter_object);

void clutter_init();
void clutter_destroy(clutter_object* clutter);
// The life of the clutter's class: the cap of obj_add_life.
float clutter_max_life(const clutter_object* clutter);

void clutter_do_frame(clutter_object* clutter);
int32_t clutter_contact_response(clutter_object* clutter);

// The damage hook and the class's use: kind, radius, use sound (-1 none) and whether the object's
// own sound is playing.
struct collide_hit;
void clutter_damage(clutter_object* clutter, float damage, object_handle source, int32_t type, const collide_hit* hit);
int32_t clutter_use_kind(const clutter_object* clutter);
float clutter_use_radius(const clutter_object* clutter);
int32_t clutter_use_sound(const clutter_object* clutter);
bool clutter_use_sound_playing(const clutter_object* clutter);
