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

// What the physics, the contact tests and the object frame ask of an entity.
#include "core/matrix.h"
bool entity_is_dead(const entity* e) { return e->head.life <= 0.0f; }
bool entity_is_burning(const entity*) { return false; }
bool entity_is_vehicle(const entity*) { return false; }
bool entity_is_humanoid(const entity*) { return true; }
bool entity_is_submarine(const entity*) { return false; }
uint32_t entity_class_flags(const entity*) { return 0; }
uint32_t entity_flags(const entity*) { return 0; }
uint32_t entity_flags2(const entity*) { return 0; }
int32_t entity_ai_mode(const entity*) { return 0; }
int32_t entity_route_length(const entity*) { return 0; }
int32_t entity_movemode(const entity*) { return 1; }
bool entity_is_falling(const entity*) { return false; }
bool entity_is_walking(const entity*) { return true; }
void entity_start_falling(entity*, bool) {}
float entity_max_speed(const entity*) { return 0.0f; }
void entity_set_launch_speed(entity*, float) {}
bool entity_powerup_active(const entity*, int32_t) { return false; }
object_handle entity_get_target(const entity*) { return OBJ_HANDLE_NONE; }
vector3* entity_external_velocity(entity* e)
{
    static vector3 by_slot[OBJ_MAX_OBJECTS];
    return &by_slot[e->head.handle & 0xffff & (OBJ_MAX_OBJECTS - 1)];
}
void entity_eye_offset(const entity*, vector3* out) { *out = {0, 0, 0}; }
void entity_lower_eye(entity*, float) {}
void entity_set_body_inertia(entity*, const matrix3*, const vector3*) {}
void entity_update_world_inertia(entity*) {}
void entity_set_angle_rates(entity*, const vector3*) {}
void entity_clear_angular_momentum(entity*) {}
void entity_clear_motion_rates(entity* e) { *entity_external_velocity(e) = {0, 0, 0}; }
void entity_stop_firing(entity*) {}
void entity_stance_box(const entity* e, vector3* min, vector3* max)
{
    *min = e->head.physics.box_min;
    *max = e->head.physics.box_max;
}
void entity_ride_animate(entity*, float) {}

void entity_type_frame(entity*) {}
#include "objects/physics.h"
void entity_move_step(entity* e) { physics_integrate(&e->head); }
void physics_do_frame(entity* e) { physics_advance_to_contact(&e->head); }
int32_t entity_contact_response(entity*) { return 2; }
void entity_frame_all() {}
void entity_frame(entity*) {}
void entity_reset_frame_stats() {}
void entity_ground_probe(entity*) {}
void entity_post_move(entity*) {}
void entity_update_stance_spheres(entity*) {}
namespace {
entity* next_entity(game_object* o)
{
    while (o != nullptr && o->type != OBJ_ENTITY) o = obj_list_next(o);
    return reinterpret_cast<entity*>(o);
}
}  // namespace
entity* entity_ring_first() { return next_entity(obj_list_first()); }
entity* entity_ring_next(const entity* e) { return next_entity(obj_list_next(&e->head)); }
void blood_decal_render_room(g_room*) {}
