// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/persona.h"

void entity_sounds_load() {}
void entity_system_init() {}
void personas_load() {}
void movemodes_load() {}

#include "entities/entity.h"

entity* entity_from_handle(int32_t handle)
{
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_ENTITY ? reinterpret_cast<entity*>(obj) : nullptr;
}
entity* entity_from_uid(int32_t) { return nullptr; }

void entity_destroy(entity*) {}
bool entity_is_player(const entity*) { return false; }
bool entity_is_in_vehicle(const entity*) { return false; }
void entity_get_eye_position(const entity* e, vector3* out) { *out = e->head.position; }
float entity_max_life(const entity*) { return 100.0f; }
void entity_set_target(entity*, object_handle) {}
void entity_update_positions(entity*) {}
void entity_hide_effects(entity*) {}
void entity_unhide_effects(entity*) {}
void entity_clear_attached(entity*) {}

void blood_decal_render_room(g_room*) {}
