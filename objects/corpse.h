// Corpses: the corpse record begins with its object head and the corpse list links.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

struct corpse_object {
    game_object head;
    corpse_object* next;
    corpse_object* prev;
};
OBJ_KIND_RECORD(corpse_object);

void corpse_init();
void corpse_destroy(corpse_object* corpse);

void corpse_do_frame(corpse_object* corpse);
int32_t corpse_contact_response(corpse_object* corpse);
// Where attached objects hang, from the corpse's physics position.
void corpse_offset(const corpse_object* corpse, vector3* out);

// The damage hook; a corpse in a closing door's way starts fading.
void corpse_damage(corpse_object* corpse, float damage, object_handle source, int32_t type);
void corpse_start_fade(corpse_object* corpse);
