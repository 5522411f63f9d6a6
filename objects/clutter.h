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
