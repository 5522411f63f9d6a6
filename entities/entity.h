// Entity records and classes: the entity ring, entity.tbl and entity_sounds.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

struct g_room;
// The blood decals of a room, drawn through the portal renderer's sorted list.
void blood_decal_render_room(g_room* room);

#include <cstdint>

void entity_sounds_load();
void entity_system_init();

#include "objects/object.h"

// The entity record: its object head first.
struct entity {
    game_object head;
};
OBJ_KIND_RECORD(entity);

// The entity a handle names; null when it does not resolve or is not an entity.
entity* entity_from_handle(int32_t handle);
// The entity whose level uid is the value; null when none.
entity* entity_from_uid(int32_t uid);

// The entity kind's hooks of the object core.
void entity_destroy(entity* e);
bool entity_is_player(const entity* e);
bool entity_is_in_vehicle(const entity* e);
void entity_get_eye_position(const entity* e, vector3* out);
float entity_max_life(const entity* e);
// The current target handle (-1 none).
void entity_set_target(entity* e, object_handle target);
// The positions derived from the object's position (eye, feet), after it was placed.
void entity_update_positions(entity* e);
// The entity's part of hiding and showing: glares, looping emitter, gun triggers, the attached
// and class effects, idle timers.
void entity_hide_effects(entity* e);
void entity_unhide_effects(entity* e);
// A kept entity forgets the objects attached to it (level unload).
void entity_clear_attached(entity* e);
